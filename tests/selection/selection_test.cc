// Chinese and English sentence selection: scores from the top six keywords
// and the penalties, ranking by the integer part of the stored score, taking
// within the length bound, article order and the summary's clean-up.
#include "engine/selection/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/number_text.h"
#include "engine/text/scan.h"
#include "tests/keywords/keywords_testing.h"

namespace qilvo::engine {
namespace {

using testing::Gbk;
using testing::Harness;
using testing::KeywordRow;
using testing::Show;

using Select = void (*)(Session&);

// SentenceTable as the sentence stage leaves it: score "1", ordinals 1, 2, ...
void Load(Harness& h, const std::vector<Text>& sentences, const std::vector<KeywordRow>& keywords,
          int length_index = 0) {
  ClearRows(h.s.SentenceTable);
  for (const Text& sentence : sentences) {
    const int64_t row = AppendRow(h.s.SentenceTable, sentence);
    SetCell(h.s.SentenceTable, row, 1, "1");
    SetCell(h.s.SentenceTable, row, 2, NumberToText(static_cast<long long>(row + 1)));
  }
  ClearRows(h.s.KeywordTable);
  for (const KeywordRow& k : keywords) SetCell(h.s.KeywordTable, AppendRow(h.s.KeywordTable, k[0]), 1, k[1]);
  h.fields.LengthSelector = length_index;
}

// The stored score of a lone sentence after the stage.
Text ScoreOf(Select select, const Text& sentence, const std::vector<KeywordRow>& keywords) {
  Harness h;
  Load(h, {sentence}, keywords);
  select(h.s);
  return Text(GetCell(h.s.SentenceTable, 0, 1));
}

// Ordinals (column 2) of SentenceTable in its order after the stage.
std::vector<Text> RankedOrdinals(const Harness& h) {
  std::vector<Text> ordinals;
  for (int64_t r = 0; r < RowCount(h.s.SentenceTable); ++r) ordinals.emplace_back(GetCell(h.s.SentenceTable, r, 2));
  return ordinals;
}

// Seven keywords whose weights are powers of two, so every sum names the
// keywords that made it. Row 5 is in lower-case ASCII letters; row 7 lies
// beyond the six that score.
std::vector<KeywordRow> ChineseKeywords() {
  return {{Gbk("中国"), "64"}, {Gbk("经济"), "32"}, {Gbk("发展"), "16"}, {Gbk("改革"), "8"},
          {"gdp", "4"},        {Gbk("企业"), "2"},  {Gbk("银行"), "1000"}};
}

TEST(SelectChineseSentencesTest, Scores) {
  struct Case {
    const char* why;
    const char* sentence;  // UTF-8
    Text want;
  };
  const Case kCases[] = {
      // Keywords.
      {"the first keyword three times counts once", "中国中国中国人口很多。", "65"},
      {"keywords 1 and 3 add up", "中国要发展。", "81"},
      {"keyword 7 adds nothing", "银行的利率上升了。", "1"},
      {"lower-case keyword, upper-case in the sentence", "GDP增长很快。", "5"},
      {"a keyword inside another counts as well", "中国经济。", "97"},
      // Penalties on the first four bytes.
      {"十 and 一 open the sentence: divided by 3 twice", "十一月经济增长。", "3.666666666667"},
      {"一 at bytes 5 and 6 lies outside the first four", "今年一月经济增长。", "33"},
      {"the digit 1 and 、: 、 lies within the first four bytes", "1、经济增长。", "11"},
      {"： within the first four bytes: divided by 2", "注：经济数据。", "16.5"},
      // Penalties on the whole sentence.
      {"会不会 anywhere: divided by 2", "经济今年会不会增长。", "16.5"},
      {"是否 and a final ？: divided by 10", "经济是否增长？", "3.3"},
      {"如何: divided by 2", "经济如何增长。", "16.5"},
      {"？ followed by ” is no final question mark", "他问：“经济会增长吗？”", "33"},
      {"no keyword, one penalty: below 1", "一个人。", "0.3333333333333"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ScoreOf(SelectChineseSentences, Gbk(c.sentence), ChineseKeywords()), c.want) << c.why;
  }
}

TEST(SelectChineseSentencesTest, FewerThanSixKeywords) {
  // Two rows: only they count; the missing rows add nothing.
  EXPECT_EQ(ScoreOf(SelectChineseSentences, Gbk("中国经济改革。"), {{Gbk("中国"), "3"}, {Gbk("改革"), "2"}}),
            "6");
  // None: every score is still 1 when the penalties come.
  EXPECT_EQ(ScoreOf(SelectChineseSentences, Gbk("中国经济。"), {}), "1");
  EXPECT_EQ(ScoreOf(SelectChineseSentences, Gbk("三个中国。"), {}), "0.3333333333333");
}

// All sentences are searched at once, yet each scores what it holds by
// itself: no keyword is found across two sentences ("发展中" then "国银行"),
// a sentence's characters are its own after one that ends in a lone lead
// byte or begins with one, and a NUL byte in a sentence changes nothing.
TEST(SelectChineseSentencesTest, SentencesScoredTogetherScoreAsAlone) {
  const std::vector<KeywordRow> keywords = ChineseKeywords();
  const std::vector<Text> plain = {Gbk("发展中"),  Gbk("国银行"),          "ab\xB5", Gbk("经济") + "GDP",
                                   "\xD6" + Gbk("中国"), Gbk("企业改革发展")};
  std::vector<Text> with_nul = plain;
  with_nul.push_back(Text("x\0y", 3) + Gbk("企业"));
  for (const std::vector<Text>& sentences : {plain, with_nul}) {
    Harness h;
    Load(h, sentences, keywords);
    SelectChineseSentences(h.s);
    ASSERT_EQ(RowCount(h.s.SentenceTable), static_cast<int64_t>(sentences.size()));
    for (int64_t r = 0; r < RowCount(h.s.SentenceTable); ++r) {
      const Text& sentence = sentences[static_cast<std::size_t>(ParseInt(GetCell(h.s.SentenceTable, r, 2)) - 1)];
      SCOPED_TRACE(Show(sentence));
      double want = 1;
      for (std::size_t j = 0; j < 6; ++j) {
        if (FindFirst(sentence, keywords[j][0]) != -1) want += ParseNumber(keywords[j][1]);
      }
      EXPECT_EQ(GetCell(h.s.SentenceTable, r, 1), NumberToText(want));
    }
  }
}

TEST(SelectChineseSentencesTest, RanksByTheIntegerPartOfTheStoredScore) {
  Harness h;
  Load(h,
       {
           Gbk("企业的事情很多。"),  // 1 + 1 = 2
           Gbk("一个人。"),          // 1/3: key 0, below every undivided sentence
           Gbk("三个经济问题。"),    // (1 + 6) / 3, stored as 2.333333333333: ties with 2
           Gbk("没有关键词的句子。"),  // 1
       },
       {{Gbk("经济"), "6"}, {Gbk("企业"), "1"}});
  SelectChineseSentences(h.s);
  EXPECT_EQ(RankedOrdinals(h), (std::vector<Text>{"1", "3", "4", "2"}));
  EXPECT_EQ(GetCell(h.s.SentenceTable, 1, 1), "2.333333333333");
  EXPECT_EQ(ParseNumber(GetCell(h.s.SentenceTable, 1, 1)), 2.333333333333) << "the score passed through its text";
}

// Sentences of plain letters, each its own letter, so the summary shows which
// were taken; lengths in bytes.
std::vector<Text> Sentences(const std::vector<int>& lengths) {
  std::vector<Text> sentences;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    sentences.push_back(Text(static_cast<std::size_t>(lengths[i]), static_cast<char>('a' + i)));
  }
  return sentences;
}

TEST(SelectSentencesTest, TakingWithinTheBound) {
  struct Case {
    const char* why;
    Select select;
    int length_index;
    std::vector<int> lengths;  // all of score 1: ranked in article order
    std::vector<int> taken;    // indices into lengths
  };
  const Select zh = SelectChineseSentences, en = SelectEnglishSentences;
  const Case kCases[] = {
      {"Chinese 0: exactly 400 bytes is accepted", zh, 0, {200, 200, 1}, {0, 1}},
      {"Chinese 0: the scan stops at the first that passes, though a later one fits", zh, 0, {300, 200, 50}, {0}},
      {"Chinese 0: a first sentence of 700 bytes is taken alone", zh, 0, {700, 10}, {0}},
      {"Chinese 0: a blanked row adds no bytes", zh, 0, {0, 400, 1}, {0, 1}},
      {"Chinese 1: 600 bytes", zh, 1, {300, 300, 1}, {0, 1}},
      {"Chinese 2: 800 bytes", zh, 2, {400, 400, 1}, {0, 1}},
      {"Chinese 3: 1000 bytes", zh, 3, {500, 500, 1}, {0, 1}},
      {"Chinese, nothing selected: 600 bytes", zh, -1, {300, 300, 1}, {0, 1}},
      {"Chinese, an index out of range: 600 bytes", zh, 7, {300, 301}, {0}},
      {"English 0: exactly 400 bytes is accepted, shown as 401 with the space", en, 0, {200, 200, 1}, {0, 1}},
      {"English 0: the scan stops at the first that passes", en, 0, {300, 200, 50}, {0}},
      {"English 1: 600 bytes", en, 1, {300, 300, 1}, {0, 1}},
      {"English 2: 800 bytes", en, 2, {400, 400, 1}, {0, 1}},
      {"English 3: a first sentence of 1200 bytes is taken alone", en, 3, {1200, 10}, {0}},
      {"English, nothing selected: 400 bytes", en, -1, {200, 200, 1}, {0, 1}},
      {"English, an index out of range: 400 bytes", en, 4, {200, 201}, {0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Harness h;
    const std::vector<Text> sentences = Sentences(c.lengths);
    Load(h, sentences, {}, c.length_index);
    c.select(h.s);
    // English sentences of letters touch: a space joins them.
    Text want;
    for (int i : c.taken) {
      if (c.select == en && !want.empty()) want += ' ';
      want += sentences[static_cast<std::size_t>(i)];
    }
    EXPECT_EQ(h.fields.SummaryBox, want);
    EXPECT_EQ(RowCount(h.s.PickTable), static_cast<int64_t>(c.taken.size()));
  }
}

TEST(SelectSentencesTest, ArticleOrderByOrdinal) {
  for (const Select select : {SelectChineseSentences, SelectEnglishSentences}) {
    Harness h;
    AppendRow(h.s.PickTable, "stale");  // left by an earlier run
    // Ordinal 5 ranks first, ordinal 2 second; ordinal 1 is too long to follow.
    Load(h, {Text(500, 'a'), "the second one. ", "c", "d", "the fifth rate. "},
         {{"rate", "9"}, {"second", "5"}});
    select(h.s);
    EXPECT_EQ(RankedOrdinals(h).front(), "5");
    EXPECT_EQ(h.fields.SummaryBox, "the second one. the fifth rate. ");
    EXPECT_EQ(testing::KeywordRows(h.s.PickTable),
              (std::vector<KeywordRow>{{"the second one. ", "999997"}, {"the fifth rate. ", "999994"}}));
  }
}

TEST(SelectSentencesTest, SummaryLosesQuotesAndSemicolons) {
  struct Case {
    const char* why;
    Select select;
    const char* want;
  };
  const Case kCases[] = {
      {"Chinese: sentences joined as they are", SelectChineseSentences, "他说：经济。增长。好。对。"},
      {"English: a space at the join, the quotes gone after it", SelectEnglishSentences, "他说：经济。增长。 好。对。"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Harness h;
    Load(h, {Gbk("他说：“经济；增长”。"), Gbk("\"好\"；对。")}, {});
    c.select(h.s);
    EXPECT_EQ(h.fields.SummaryBox, Gbk(c.want)) << Show(h.fields.SummaryBox);
  }
}

TEST(SelectSentencesTest, EmptySentenceTable) {
  for (const Select select : {SelectChineseSentences, SelectEnglishSentences}) {
    Harness h;
    Load(h, {}, {{"rate", "3"}});
    h.fields.SummaryBox = "old summary";
    AppendRow(h.s.PickTable, "stale");
    select(h.s);
    EXPECT_EQ(h.fields.SummaryBox, "");
    EXPECT_EQ(testing::KeywordRows(h.s.PickTable), (std::vector<KeywordRow>{{"", "999999"}}));
  }
}

TEST(SelectEnglishSentencesTest, Scores) {
  const std::vector<KeywordRow> kKeywords = {{"rate", "64"}, {"bank", "32"}, {"loan", "16"}, {"debt", "8"},
                                             {"fund", "4"},  {"cash", "2"},  {"gold", "1000"}};
  struct Case {
    const char* why;
    const char* sentence;
    const char* want;
  };
  const Case kCases[] = {
      {"the first keyword twice counts once", "The rate, the rate.", "65"},
      {"keywords 2 and 5 add up", "The bank has a fund.", "37"},
      {"keyword 7 adds nothing", "Gold is up.", "1"},
      {"letter case and word boundaries do not matter", "Rates separate.", "65"},
      {"a final ? divides by 5", "Is the rate up?", "13"},
      {"a quotation mark after the ? is no final ?", "He asked, \"is the rate up?\"", "65"},
      {"a full-width ？ is no English question mark", "Is the rate up\xA3\xBF", "65"},
      {"no keyword and a question: 0.2", "Why?", "0.2"},
      {"no Chinese penalty in English", "1, 2, 3 ... debt.", "9"},
  };
  for (const Case& c : kCases) EXPECT_EQ(ScoreOf(SelectEnglishSentences, c.sentence, kKeywords), c.want) << c.why;
}

// Taken English sentences that would touch get one space between them; the
// taking still measures the sentences alone.
TEST(SelectEnglishSentencesTest, JoinsSentencesWithASpace) {
  struct Case {
    const char* why;
    std::vector<Text> sentences;  // all of score 1: taken in article order
    Text want;
  };
  const Case kCases[] = {
      {"a sentence that opened a paragraph", {"The council met on Monday.", "Critics said the plan was late."},
       "The council met on Monday. Critics said the plan was late."},
      {"already a space before the second", {"The council met.", " Critics said so."},
       "The council met. Critics said so."},
      {"already a space after the first", {"The council met. ", "Critics said so."},
       "The council met. Critics said so."},
      {"a tab is white space too", {"The council met.\t", "Critics said so."}, "The council met.\tCritics said so."},
      {"the first ends in a closing quote", {"He said, \"we are ready.\"", "Critics disagreed."},
       "He said, we are ready. Critics disagreed."},
      {"the second opens with a quote", {"The council met.", "\"We are ready,\" he said."},
       "The council met. We are ready, he said."},
      {"a blanked repeat between them adds nothing", {"The council met.", "", "Critics said so."},
       "The council met. Critics said so."},
      {"one sentence alone", {"The council met."}, "The council met."},
      {"a decimal point cut as a sentence end stays whole", {"The contract is worth $4.", "5 million in all."},
       "The contract is worth $4.5 million in all."},
      {"a number's end and a number's start that stood apart", {"The bridge opened in 2025.", "", "5 lanes were shut."},
       "The bridge opened in 2025. 5 lanes were shut."},
      {"a full stop after a digit, then a word", {"The vote was 7-2.", "Critics said so."},
       "The vote was 7-2. Critics said so."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Harness h;
    Load(h, c.sentences, {});
    SelectEnglishSentences(h.s);
    EXPECT_EQ(h.fields.SummaryBox, c.want);
  }
}

TEST(SelectEnglishSentencesTest, QuestionRanksByItsIntegerPart) {
  Harness h;
  Load(h, {"Is the rate up?", "The bank is open.", "The rate rose.", "Why?"}, {{"rate", "11"}, {"bank", "1"}},
       3);
  SelectEnglishSentences(h.s);
  // 12 / 5 = 2.4 ranks with key 2, tied with the bank's 2 and ahead of it in
  // the article; 1 / 5 = 0.2 ranks last.
  EXPECT_EQ(RankedOrdinals(h), (std::vector<Text>{"3", "1", "2", "4"}));
  EXPECT_EQ(GetCell(h.s.SentenceTable, 1, 1), "2.4");
  EXPECT_EQ(GetCell(h.s.SentenceTable, 3, 1), "0.2");
}

}  // namespace
}  // namespace qilvo::engine
