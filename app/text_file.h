// app/text_file.h: reading an article from a file, for the window.
#ifndef QILVO_APP_TEXT_FILE_H_
#define QILVO_APP_TEXT_FILE_H_

#include <QString>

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

}  // namespace qilvo::app

#endif  // QILVO_APP_TEXT_FILE_H_
