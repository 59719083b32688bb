// app/utf8_text.h: UTF-8 as Qt text, character for character.
//
// QString::fromUtf8 drops a U+FEFF at the start as a byte-order mark. The
// window's texts have had theirs dropped already where they were read from
// a file (ReadTextFile), so a U+FEFF still at the start is text, and stays.
// Input is valid UTF-8 (what the engine and DecodeText give). No state; any
// thread.
#ifndef QILVO_APP_UTF8_TEXT_H_
#define QILVO_APP_UTF8_TEXT_H_

#include <QString>
#include <QStringDecoder>
#include <string_view>

namespace qilvo::app {

inline QString Utf8Text(std::string_view utf8) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
  return decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

}  // namespace qilvo::app

#endif  // QILVO_APP_UTF8_TEXT_H_
