// tests/app/big_article.h: a long Chinese article for the window's tests,
// built at run time from the shared corpus.
#ifndef QILVO_TESTS_APP_BIG_ARTICLE_H_
#define QILVO_TESTS_APP_BIG_ARTICLE_H_

#include <QString>
#include <cstddef>

#include "engine/encoding/encoding.h"
#include "tests/fixtures/fixtures.h"

namespace qilvo::app::testing {

// About `bytes` of GBK Chinese text, as the window holds it: the corpus's
// Chinese articles joined and cut at the first line break past `bytes`. The
// corpus is shorter than the largest sizes asked for and a run blanks
// repeated sentences, so plain repetition would leave the engine mostly
// blanks; a tag of four or more characters behind every "。" (its ordinal,
// written in the ten characters below) keeps each sentence distinct and the
// whole text in play.
inline QString BigChineseArticle(std::size_t bytes) {
  const QString joined = QString::fromStdString(ToUtf8(fixtures::JoinedCorpus("zh", bytes)));
  const QString digits = QStringLiteral("春夏秋冬梅兰竹菊松柏");
  QString article;
  article.reserve(joined.size());
  std::size_t gbkBytes = 0;  // the corpus's Chinese is all in GBK
  qint64 sentence = 0;
  for (const QChar c : joined) {
    if (c == QChar(u'\n') && gbkBytes >= bytes) break;
    article += c;
    gbkBytes += c.unicode() < 0x80 && c != QChar(u'\n') ? 1 : 2;  // a line break is CR LF
    if (c != QChar(u'。')) continue;
    for (qint64 rest = ++sentence + 1000; rest > 0; rest /= 10) {
      article += digits[static_cast<int>(rest % 10)];
      gbkBytes += 2;
    }
  }
  return article;
}

}  // namespace qilvo::app::testing

#endif  // QILVO_TESTS_APP_BIG_ARTICLE_H_
