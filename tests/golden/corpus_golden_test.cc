// Whole runs over every real article of the corpus (with its headline where
// it has one) at every length entry, by fingerprint: the outputs stay what
// they were when the fingerprints were recorded.
#include <gtest/gtest.h>

#include "tests/golden/golden_run.h"
#include "tests/testing/corpus.h"

namespace qilvo::engine::testing {
namespace {

TEST(CorpusGoldenTest, EveryArticleAtEveryLength) {
  std::vector<GoldenArticle> articles;
  for (const std::string language : {"zh", "en"}) {
    for (CorpusArticle& a : CorpusArticles(QILVO_CORPUS_DIR, language)) {
      articles.push_back({language + "/" + a.name, std::move(a.utf8), std::move(a.title_utf8)});
    }
  }
  ASSERT_FALSE(articles.empty());
  ExpectGolden(articles, QILVO_SOURCE_DIR "/tests/golden/corpus.txt");
}

}  // namespace
}  // namespace qilvo::engine::testing
