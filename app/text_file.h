// app/text_file.h: reading an article from a file, for the window.
#ifndef QILVO_APP_TEXT_FILE_H_
#define QILVO_APP_TEXT_FILE_H_

#include <QString>

#include "qilvo/qilvo.h"

namespace qilvo::app {

// Files larger than this are refused: no news article comes near it, and a
// box holding more grows slow to scroll and edit. Well below the library's
// own limit, kMaxArticleBytes.
inline constexpr qint64 kMaxArticleFileBytes = 32 << 20;

struct TextFile {
  QString text;     // the file's text; "\n", "\r\n" and "\r" as the file has them
  QString problem;  // why the file was refused, in Chinese; empty when read
  bool ok() const { return problem.isEmpty(); }
};

// Reads the file at `path` and decodes it as qilvo-cli --encoding auto does:
// a byte-order mark decides (UTF-8, UTF-16 LE or BE), and is dropped, once
// (a U+FEFF after it is text); else valid UTF-8 is UTF-8; else GB18030.
// Positions in the reasons count from 1 ("第 8 字节" is the eighth byte).
// Refuses (with a reason, and no text) a file that is
// missing, a folder or not a plain file, unreadable, larger than
// kMaxArticleFileBytes, holding a NUL byte (binary data), or valid in
// neither encoding.
TextFile ReadTextFile(const QString& path);

// ReadTextFile's two halves, for a reader that looks at the bytes before it
// decides how to read them (a web page is not decoded as text).
// ReadFileBytes puts the bytes of the file at `path` into *bytes and returns
// an empty string, or returns why it refused the file (missing, not a plain
// file, unreadable, larger than `cap` bytes) and leaves *bytes empty.
QString ReadFileBytes(const QString& path, qint64 cap, QByteArray* bytes);
// DecodeTextBytes decodes them as text, refusing binary data and text valid
// in neither encoding.
TextFile DecodeTextBytes(const QByteArray& bytes);

}  // namespace qilvo::app

#endif  // QILVO_APP_TEXT_FILE_H_
