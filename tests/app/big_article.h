// tests/app/big_article.h: a long Chinese article for the window's tests.
#ifndef QILVO_TESTS_APP_BIG_ARTICLE_H_
#define QILVO_TESTS_APP_BIG_ARTICLE_H_

#include <QString>
#include <cstddef>

#include "tests/testing/articles.h"

namespace qilvo::app::testing {

// About `bytes` of GBK Chinese text, as the window holds it: text generated
// from the built-in samples, whose sentences hardly ever repeat, so that a
// run has the whole of it to work through.
inline QString BigChineseArticle(std::size_t bytes) {
  return QString::fromStdString(qilvo::engine::testing::GeneratedUtf8(engine::Language::kChinese, bytes, 1));
}

}  // namespace qilvo::app::testing

#endif  // QILVO_TESTS_APP_BIG_ARTICLE_H_
