// app/text_file.cc: reads and decodes an article file through the public
// API's encoding detection, the same that qilvo-cli uses.
#include "app/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <string_view>
#include <utility>

#include "app/utf8_text.h"
#include "qilvo/qilvo.h"

namespace qilvo::app {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // U+FEFF, as DecodeText leaves a file's mark

TextFile Refused(const QString& problem) { return TextFile{QString(), problem}; }

// The bad byte as people count it: the file's first byte is 第 1 字节 (the
// library's offsets count from 0).
QString AtByte(const Error& error) {
  return error.offset ? QStringLiteral("第 %1 字节").arg(static_cast<qulonglong>(*error.offset) + 1) : QString();
}

QString Reason(const Error& error, const QByteArray& bytes) {
  switch (error.kind) {
    case Error::Kind::kNulByte:
      return QStringLiteral("不是文本文件：%1是 NUL，像是二进制数据").arg(AtByte(error));
    case Error::Kind::kNotText:
      return QStringLiteral("不是文本文件：既不是 UTF-8 也不是 GB18030（%1无法读取）").arg(AtByte(error));
    case Error::Kind::kInvalidUtf8: {
      // A byte-order mark named the encoding, and the text breaks it.
      const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
      return QStringLiteral("文本编码有误：%1不是有效的 %2")
          .arg(AtByte(error), utf16 ? QStringLiteral("UTF-16") : QStringLiteral("UTF-8"));
    }
    case Error::Kind::kOutOfMemory:
      return QStringLiteral("文件太大，内存不足");
    default:
      return QString::fromStdString(error.message);
  }
}

}  // namespace

QString ReadFileBytes(const QString& path, qint64 cap, QByteArray* bytes) {
  bytes->clear();
  const QFileInfo info(path);
  if (!info.exists()) return QStringLiteral("文件不存在");
  if (info.isDir()) return QStringLiteral("这是文件夹，不是文件");
  // A device or a pipe may never end.
  if (!info.isFile()) return QStringLiteral("不是普通文件");
  if (info.size() > cap) {
    return QStringLiteral("文件太大（%1 MB，最多 %2 MB）")
        .arg(QString::number(static_cast<double>(info.size()) / (1 << 20), 'f', 1))
        .arg(cap >> 20);
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (file.error() == QFileDevice::PermissionsError) return QStringLiteral("没有读取权限");
    return QStringLiteral("无法读取：%1").arg(file.errorString());
  }
  // Read no more than the limit, in case the file grew since it was measured.
  QByteArray read = file.read(cap + 1);
  if (file.error() != QFileDevice::NoError) return QStringLiteral("无法读取：%1").arg(file.errorString());
  if (read.size() > cap) return QStringLiteral("文件太大（最多 %1 MB）").arg(cap >> 20);
  *bytes = std::move(read);
  return QString();
}

TextFile DecodeTextBytes(const QByteArray& bytes) {
  const Result<std::string> text =
      DecodeText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), Encoding::kAuto);
  if (!text) return Refused(Reason(text.error(), bytes));
  // The file's byte-order mark goes here, once; a U+FEFF after it is text.
  std::string_view utf8 = *text;
  if (utf8.starts_with(kByteOrderMark)) utf8.remove_prefix(kByteOrderMark.size());
  return TextFile{Utf8Text(utf8), QString()};
}

TextFile ReadTextFile(const QString& path) {
  QByteArray bytes;
  if (QString problem = ReadFileBytes(path, kMaxArticleFileBytes, &bytes); !problem.isEmpty()) return Refused(problem);
  return DecodeTextBytes(bytes);
}

}  // namespace qilvo::app
