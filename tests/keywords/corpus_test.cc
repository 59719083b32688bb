// Differential tests on real articles: every article of the corpus goes
// through the pipeline's own preparation up to the keyword stage, then the
// engine's keyword extraction and the literal one in tests/oracle must leave
// the same KeywordTable, WorkText, CharArray and labels.
//
// The oracle is quadratic, sixteen passes over for Chinese: articles whose
// keyword text is longer than kMaxOracleChars characters (Chinese) or
// kMaxOracleWords words (English) are skipped, so that the whole program
// stays within a few seconds. The skipped articles are listed.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "engine/keywords/chinese_keywords.h"
#include "engine/keywords/english_keywords.h"
#include "engine/run/run.h"
#include "tests/keywords/keywords_testing.h"
#include "tests/oracle/oracle.h"
#include "tests/testing/corpus.h"

namespace qilvo::engine {
namespace {

using testing::Difference;
using testing::Harness;
using testing::Outcome;

// Measured on the 2-core build machine (RelWithDebInfo): the Chinese oracle
// takes 0.13 s on 4,000 characters, 0.32 s on 8,000 and 1.2 s on 16,000.
// The corpus articles give keyword texts of at most about 5,000 characters
// and 3,000 words, so today none is skipped; the limits guard the run time
// against longer articles added later and against sanitizer builds.
constexpr std::size_t kMaxOracleChars = 8000;
constexpr std::size_t kMaxOracleWords = 20000;

// WorkText as the keyword stage finds it in a run of `language`.
Text KeywordText(const Text& article, Language language) {
  Harness h;
  h.s.WorkText = article;
  PrepareKeywordText(h.s, language);
  return h.s.WorkText;
}

Outcome RunExtraction(void (*extract)(Session&), const Text& keyword_text, bool chinese) {
  Harness h;
  h.s.WorkText = keyword_text;
  if (chinese) BuildCharArray(h.s);
  extract(h.s);
  return testing::Snapshot(h);
}

TEST(KeywordsCorpusTest, ChineseArticles) {
  const std::vector<testing::CorpusArticle> articles = testing::CorpusArticles(QILVO_CORPUS_DIR, "zh");
  ASSERT_FALSE(articles.empty()) << "no Chinese articles in the corpus";
  int compared = 0;
  for (const testing::CorpusArticle& article : articles) {
    SCOPED_TRACE(article.name);
    const Text keyword_text = KeywordText(article.text, Language::kChinese);
    Harness probe;
    probe.s.WorkText = keyword_text;
    BuildCharArray(probe.s);
    if (probe.s.CharArray.size() > kMaxOracleChars) {
      std::cout << "skipped (too long for the oracle): " << article.name << "\n";
      continue;
    }
    const Outcome want = RunExtraction(OracleExtractChineseKeywords, keyword_text, true);
    const Outcome got = RunExtraction([](Session& s) { ExtractChineseKeywords(s); }, keyword_text, true);
    EXPECT_TRUE(want == got) << Difference(want, got);
    const Outcome filtered = RunExtraction([](Session& s) { ExtractChineseKeywords(s, 0); }, keyword_text, true);
    EXPECT_TRUE(want == filtered) << Difference(want, filtered);
    EXPECT_FALSE(want.rows.empty()) << "an article without keywords proves little";
    ++compared;
  }
  std::cout << compared << " of " << articles.size() << " Chinese articles compared\n";
}

TEST(KeywordsCorpusTest, EnglishArticles) {
  const std::vector<testing::CorpusArticle> articles = testing::CorpusArticles(QILVO_CORPUS_DIR, "en");
  ASSERT_FALSE(articles.empty()) << "no English articles in the corpus";
  int compared = 0;
  for (const testing::CorpusArticle& article : articles) {
    SCOPED_TRACE(article.name);
    const Text keyword_text = KeywordText(article.text, Language::kEnglish);
    if (SplitOn(keyword_text, " ").size() > kMaxOracleWords) {
      std::cout << "skipped (too long for the oracle): " << article.name << "\n";
      continue;
    }
    const Outcome want = RunExtraction(OracleExtractEnglishKeywords, keyword_text, false);
    const Outcome got = RunExtraction(ExtractEnglishKeywords, keyword_text, false);
    EXPECT_TRUE(want == got) << Difference(want, got);
    ++compared;
  }
  std::cout << compared << " of " << articles.size() << " English articles compared\n";
}

}  // namespace
}  // namespace qilvo::engine
