// Differential tests: the engine's linear-time keyword counting and repeat
// blanking against the literal forms in tests/oracle, on random texts from
// fixed seeds. The alphabets are tiny so that repeats, overlaps and nesting
// are everywhere. A failure prints the seed, the text and, shrunk, the
// smallest text that still shows the disagreement.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/keywords/chinese_keywords.h"
#include "engine/keywords/english_keywords.h"
#include "engine/prepare/sentence_table.h"
#include "engine/text/number_text.h"
#include "tests/keywords/keywords_testing.h"
#include "tests/oracle/oracle.h"

namespace qilvo::engine {
namespace {

using testing::Difference;
using testing::Gbk;
using testing::Harness;
using testing::Outcome;
using testing::Rng;
using testing::Show;

using Extract = void (*)(Session&);

// The engine counting each pass in one sweep, as it does on news, and
// behind its repeat filter, as it does on huge texts.
void ExtractInOneSweep(Session& s) { ExtractChineseKeywords(s); }
// Behind the repeat filter, as huge texts count, and with the merge's index
// counted first and made in batches, as huge tables are: here batches of a
// few notes, so that most tables take several.
void ExtractBehindFilter(Session& s) { ExtractChineseKeywords(s, 0, 0, 3); }

Outcome RunChinese(Extract extract, const Text& text) {
  Harness h;
  AppendRow(h.s.KeywordTable, "stale");  // a row of an earlier run
  h.s.WorkText = text;
  BuildCharArray(h.s);
  extract(h.s);
  return testing::Snapshot(h);
}

Outcome RunEnglish(Extract extract, const Text& text) {
  Harness h;
  AppendRow(h.s.KeywordTable, "stale");
  h.s.WorkText = text;
  extract(h.s);
  return testing::Snapshot(h);
}

// Removes stretches of characters from `text` as long as `differs` still
// holds: chunks of halving size, down to single characters.
Text Shrink(Text text, const std::function<bool(const Text&)>& differs) {
  int budget = 3000;  // runs of both sides; a failure need not wait long
  for (std::size_t chunk = text.size() / 2; chunk >= 1 && budget > 0; chunk /= 2) {
    bool progress = true;
    while (progress && budget > 0) {
      progress = false;
      for (std::size_t p = 0; p < text.size() && budget > 0;) {
        // Cut at character starts only, so no lone byte is made.
        std::size_t end = p;
        for (std::size_t n = 0; n < chunk && end < text.size(); ++n) end += CharWidthAt(text, end);
        Text candidate = text.substr(0, p) + text.substr(end);
        --budget;
        if (differs(candidate)) {
          text = std::move(candidate);
          progress = true;
        } else {
          p += CharWidthAt(text, p);
        }
      }
    }
  }
  return text;
}

void ExpectAgree(Outcome (*run)(Extract, const Text&), Extract oracle, Extract product, uint64_t seed,
                 const Text& text) {
  const Outcome want = run(oracle, text);
  const Outcome got = run(product, text);
  if (want == got) return;
  const Text smallest = Shrink(text, [&](const Text& t) { return !(run(oracle, t) == run(product, t)); });
  ADD_FAILURE() << "seed " << seed << ", text " << Show(text) << "\n"
                << Difference(want, got) << "smallest text that disagrees: " << Show(smallest) << "\n"
                << Difference(run(oracle, smallest), run(product, smallest));
}

// ---------------------------------------------------------------------------
// Chinese keyword counting.

// Characters of 中国经济, 的, ASCII letters in both cases, spaces.
Text RandomCharacters(Rng& rng) {
  static const std::vector<Text> kAlphabet = {
      Gbk("中"), Gbk("国"), Gbk("经"), Gbk("济"), Gbk("的"), "a", "A", "b", "B", " "};
  Text text;
  const std::size_t chars = rng.Below(301);
  for (std::size_t i = 0; i < chars; ++i) text += rng.Pick(kAlphabet);
  return text;
}

// Words of a few characters glued together, so that long runs repeat and
// shorter keywords sit inside longer ones; with "、", "这个" and letter-case
// twins, which the nesting merge and the row removal treat specially.
Text RandomPhrases(Rng& rng) {
  static const std::vector<Text> kWords = {
      Gbk("中国"), Gbk("经济"), Gbk("中国经济"), Gbk("的"), Gbk("发展"), Gbk("中国经济的发展"),
      Gbk("增长"), Gbk("经济增长"), Gbk("这个"), Gbk("、"), "GDP", "gdp", "Gdp", "x", " ", "  "};
  Text text;
  const std::size_t words = rng.Below(90);
  for (std::size_t i = 0; i < words; ++i) text += rng.Pick(kWords);
  return text;
}

// Odd bytes: two-byte characters whose second byte is an ASCII letter (so
// case folding reaches into them), and now and then a lone lead byte at the
// very end, which a cut across a character can leave.
Text RandomOddBytes(Rng& rng) {
  static const std::vector<Text> kAlphabet = {"\x81\x41", "\x81\x61", "A", "a", Gbk("中"), " "};
  Text text;
  const std::size_t chars = rng.Below(200);
  for (std::size_t i = 0; i < chars; ++i) text += rng.Pick(kAlphabet);
  if (rng.Below(3) == 0) text += "\xD6";
  return text;
}

// Very short texts over three characters: here the gate row of the keyword
// line (two entries short of the text that the last pass starts from) lands
// inside the table.
Text RandomShortText(Rng& rng) {
  static const std::vector<Text> kAlphabet = {"a", "b", Gbk("中")};
  Text text;
  const std::size_t chars = rng.Below(24);
  for (std::size_t i = 0; i < chars; ++i) text += rng.Pick(kAlphabet);
  return text;
}

TEST(ChineseKeywordsDifferentialTest, RandomCharacters) {
  for (uint64_t seed = 1; seed <= 250; ++seed) {
    Rng rng(seed);
    const Text text = RandomCharacters(rng);
    ExpectAgree(RunChinese, OracleExtractChineseKeywords, ExtractInOneSweep, seed, text);
    ExpectAgree(RunChinese, OracleExtractChineseKeywords, ExtractBehindFilter, seed, text);
  }
}

TEST(ChineseKeywordsDifferentialTest, RandomPhrases) {
  for (uint64_t seed = 1001; seed <= 1250; ++seed) {
    Rng rng(seed);
    const Text text = RandomPhrases(rng);
    ExpectAgree(RunChinese, OracleExtractChineseKeywords, ExtractInOneSweep, seed, text);
    ExpectAgree(RunChinese, OracleExtractChineseKeywords, ExtractBehindFilter, seed, text);
  }
}

TEST(ChineseKeywordsDifferentialTest, RandomShortTexts) {
  for (uint64_t seed = 3001; seed <= 5000; ++seed) {
    Rng rng(seed);
    const Text text = RandomShortText(rng);
    ExpectAgree(RunChinese, OracleExtractChineseKeywords, ExtractInOneSweep, seed, text);
    ExpectAgree(RunChinese, OracleExtractChineseKeywords, ExtractBehindFilter, seed, text);
  }
}

TEST(ChineseKeywordsDifferentialTest, RandomOddBytes) {
  for (uint64_t seed = 2001; seed <= 2250; ++seed) {
    Rng rng(seed);
    const Text text = RandomOddBytes(rng);
    ExpectAgree(RunChinese, OracleExtractChineseKeywords, ExtractInOneSweep, seed, text);
    ExpectAgree(RunChinese, OracleExtractChineseKeywords, ExtractBehindFilter, seed, text);
  }
}

// ---------------------------------------------------------------------------
// English word counting.

// A small vocabulary of stems and suffix forms in mixed case, bare suffixes,
// short stems; words joined by one space and now and then two (an empty
// word), with stray spaces at either end.
Text RandomWords(Rng& rng) {
  static const std::vector<Text> kWords = {
      "report", "reports",  "reporting", "Report",  "REPORTS", "countries", "country", "news",
      "NEWS",   "business", "careless",  "quickly", "running", "endlessly", "less",    "ness",
      "ly",     "ing",      "s",         "its",     "it",      "abc",       "Abc",     "ab",
      "rate",   "rates",    Gbk("的"),   "\x81",  // a lead byte swallows the space after it
  };
  Text text;
  if (rng.Below(5) == 0) text += ' ';
  const std::size_t words = rng.Below(160);
  for (std::size_t i = 0; i < words; ++i) {
    if (i > 0) text += rng.Below(8) == 0 ? "  " : " ";
    text += rng.Pick(kWords);
  }
  if (rng.Below(5) == 0) text += ' ';
  return text;
}

TEST(EnglishKeywordsDifferentialTest, RandomWordLists) {
  for (uint64_t seed = 1; seed <= 1500; ++seed) {
    Rng rng(seed);
    ExpectAgree(RunEnglish, OracleExtractEnglishKeywords, ExtractEnglishKeywords, seed, RandomWords(rng));
  }
}

// ---------------------------------------------------------------------------
// Repeat blanking in the sentence table.

TEST(RepeatBlankingDifferentialTest, RandomSentenceLists) {
  constexpr std::string_view kMark = "\xA1\xFE";  // 〓
  // Pieces of 13 bytes (never rows), 14 bytes and more, letter-case twins,
  // Chinese ones, and the empty piece of two marks in a row.
  static const std::vector<Text> kPieces = {
      "thirteen byte",      "fourteen bytes",  "Fourteen bytes",      "a longer sentence.",
      Gbk("中国经济增长了。"), Gbk("中国经济增长了！"), Gbk("这个句子很短"), Gbk("这个句子很短吗"), ""};
  for (uint64_t seed = 1; seed <= 500; ++seed) {
    Rng rng(seed);
    std::vector<Text> pieces;
    Text marked;
    const std::size_t count = rng.Below(40);
    for (std::size_t i = 0; i < count; ++i) {
      pieces.push_back(rng.Pick(kPieces));
      marked += pieces.back();
      marked += kMark;
    }
    if (rng.Below(2) == 0) marked += rng.Pick(kPieces);  // a tail after the last mark makes no row

    // The rows the cut gives, before blanking: pieces of 14 bytes or more,
    // score "1", ordinal counting kept rows.
    Table want(3);
    for (const Text& piece : pieces) {
      if (ByteLength(piece) < 14) continue;
      const int64_t row = AppendRow(want, piece);
      SetCell(want, row, 1, "1");
      SetCell(want, row, 2, NumberToText(static_cast<long long>(row + 1)));
    }
    OracleBlankRepeats(want);

    Harness h;
    h.s.WorkText = marked;
    BuildSentenceTable(h.s);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", text " + Show(marked));
    ASSERT_EQ(RowCount(h.s.SentenceTable), RowCount(want));
    for (int64_t r = 0; r < RowCount(want); ++r) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(GetCell(h.s.SentenceTable, r, c), GetCell(want, r, c)) << "row " << r << " col " << c;
      }
    }
  }
}

}  // namespace
}  // namespace qilvo::engine
