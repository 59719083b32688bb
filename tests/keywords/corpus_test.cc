// Differential tests on real articles: every article of the corpus goes
// through the real preparation stages up to the keyword stage, then the
// engine's keyword extraction and the literal one in tests/oracle must leave
// the same KeywordTable, WorkText, CharArray and labels.
//
// The oracle is quadratic, sixteen passes over for Chinese: articles whose
// keyword text is longer than kMaxOracleChars characters (Chinese) or
// kMaxOracleWords words (English) are skipped, so that the whole program
// stays within a few seconds. The skipped articles are listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/keywords/chinese_keywords.h"
#include "engine/keywords/english_keywords.h"
#include "engine/run/chinese_text.h"
#include "engine/run/english_text.h"
#include "engine/run/sentence_table.h"
#include "tests/keywords/keywords_testing.h"
#include "tests/oracle/oracle.h"

namespace qilvo {
namespace {

namespace fs = std::filesystem;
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

// The articles of one language, sorted by name; references and headlines
// (*.ref.txt, *.title.txt) are not articles.
std::vector<fs::path> Articles(const char* language) {
  std::vector<fs::path> paths;
  const fs::path dir = fs::path(QILVO_CORPUS_DIR) / language;
  if (!fs::is_directory(dir)) return paths;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".txt" || name.ends_with(".ref.txt") || name.ends_with(".title.txt")) continue;
    paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

Text ReadArticle(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  Text text;
  const BoundaryError e = FromUtf8(bytes.str(), &text);
  EXPECT_TRUE(e.ok()) << path << ": not UTF-8 at byte " << e.offset;
  return text;
}

// WorkText as the keyword stage finds it in a Chinese run.
Text ChineseKeywordText(const Text& article) {
  Harness h;
  h.s.WorkText = article;
  MarkChineseSentences(h.s);
  BuildSentenceTable(h.s);
  TrimSentenceRows(h.s, Language::kChinese);
  RejoinSentences(h.s);
  NormaliseChineseKeywordText(h.s);
  return h.s.WorkText;
}

Text EnglishKeywordText(const Text& article) {
  Harness h;
  h.s.WorkText = article;
  MarkEnglishSentences(h.s);
  BuildSentenceTable(h.s);
  TrimSentenceRows(h.s, Language::kEnglish);
  RejoinSentences(h.s);
  NormaliseEnglishKeywordText(h.s);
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
  const std::vector<fs::path> articles = Articles("zh");
  ASSERT_FALSE(articles.empty()) << "no articles under " << QILVO_CORPUS_DIR << "/zh";
  int compared = 0;
  for (const fs::path& path : articles) {
    SCOPED_TRACE(path.filename().string());
    const Text keyword_text = ChineseKeywordText(ReadArticle(path));
    Harness probe;
    probe.s.WorkText = keyword_text;
    BuildCharArray(probe.s);
    if (probe.s.CharArray.size() > kMaxOracleChars) {
      std::cout << "skipped (too long for the oracle): " << path.filename() << "\n";
      continue;
    }
    const Outcome want = RunExtraction(OracleExtractChineseKeywords, keyword_text, true);
    const Outcome got = RunExtraction(ExtractChineseKeywords, keyword_text, true);
    EXPECT_TRUE(want == got) << Difference(want, got);
    EXPECT_FALSE(want.rows.empty()) << "an article without keywords proves little";
    ++compared;
  }
  std::cout << compared << " of " << articles.size() << " Chinese articles compared\n";
}

TEST(KeywordsCorpusTest, EnglishArticles) {
  const std::vector<fs::path> articles = Articles("en");
  ASSERT_FALSE(articles.empty()) << "no articles under " << QILVO_CORPUS_DIR << "/en";
  int compared = 0;
  for (const fs::path& path : articles) {
    SCOPED_TRACE(path.filename().string());
    const Text keyword_text = EnglishKeywordText(ReadArticle(path));
    if (SplitOn(keyword_text, " ").size() > kMaxOracleWords) {
      std::cout << "skipped (too long for the oracle): " << path.filename() << "\n";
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
}  // namespace qilvo
