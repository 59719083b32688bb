// Tests for the sentence table: cutting the marked article into rows,
// trimming the rows, and joining them back into one text.
#include "engine/prepare/sentence_table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/keywords/chinese_keywords.h"
#include "engine/session/fields.h"
#include "engine/session/session.h"
#include "engine/text/number_text.h"

namespace qilvo::engine {
namespace {

// This is the cut mark BuildSentenceTable splits the marked article on; only copies that start at
// a character start count, as kMarkAcross tests.
constexpr std::string_view kMark = "\xA1\xFE";     // 〓
constexpr std::string_view kStop = "\xA1\xA3";     // 。
constexpr std::string_view kComma = "\xA3\xAC";    // ，
constexpr std::string_view kOpen = "\xA3\xA8";     // （
constexpr std::string_view kClose = "\xA3\xA9";    // ）
constexpr std::string_view kDe = "\xB5\xC4";       // 的
constexpr std::string_view kToday = "\xBD\xF1\xCC\xEC";   // 今天
constexpr std::string_view kWe = "\xCE\xD2\xC3\xC7";      // 我们
constexpr std::string_view kGrow = "\xB7\xA2\xD5\xB9";    // 发展
constexpr std::string_view kMarket = "\xCA\xD0\xB3\xA1";  // 市场
constexpr std::string_view kNote = "\xCB\xB5\xC3\xF7";    // 说明
// 今天市场增长: six characters, twelve bytes.
constexpr std::string_view kSixChars = "\xBD\xF1\xCC\xEC\xCA\xD0\xB3\xA1\xD4\xF6\xB3\xA4";
// 啊 (B0 A1) then ⺁ (FE 50, a GB18030 character): the bytes A1 FE of the
// mark stand across the two characters.
constexpr std::string_view kMarkAcross = "\xB0\xA1\xFE\x50";

// Joins the parts in order, each viewed as a string_view, into one string.
template <typename... Parts>
std::string J(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

// Copies columns 0 to 2 of every row into plain strings, so a whole table compares with one
// EXPECT_EQ and a failure prints sentence, score and ordinal together.
Rows RowsOf(const Table& t) {
  Rows out;
  for (int64_t i = 0; i < RowCount(t); ++i) {
    out.push_back({std::string(GetCell(t, i, 0)), std::string(GetCell(t, i, 1)), std::string(GetCell(t, i, 2))});
  }
  return out;
}

class SentenceTableTest : public ::testing::Test {
 protected:
  // This member must be declared before fields_ is used: members are initialised in declaration
  // order, and s_ is built from fields_, so fields_ is constructed first.
  StringFields fields_;
  Session s_{fields_};
};

// ---------------------------------------------------------------------------
// BuildSentenceTable

TEST_F(SentenceTableTest, BuildCases) {
  // The 13- and 14-byte pieces sit on either side of the row length rule, which counts bytes: six
  // Chinese characters plus 。 are 14 bytes and make a row, while a plus the six characters are 13
  // bytes and make none.
  const std::string p13 = "abcdefghijklm", p14 = "abcdefghijklmn", q14 = "opqrstuvwxyzAB";
  struct Case {
    const char* why;
    std::string text;
    Rows want;  // sentence, score, ordinal
  };
  // Every row gets score 1. Ordinals count only the pieces that make rows, so empty or short
  // pieces take none, and the text after the last mark is dropped. A repeat keeps its row and its
  // ordinal with column 0 blanked, and the comparison is case-sensitive.
  const Case kCases[] = {
      {"13 bytes make no row, 14 do", J(p13, kMark, p14, kMark), {{p14, "1", "1"}}},
      {"14 bytes of Chinese", J(kSixChars, kStop, kMark), {{J(kSixChars, kStop), "1", "1"}}},
      {"13 bytes with Chinese", J("a", kSixChars, kMark), {}},
      {"empty pieces take no ordinal", J(kMark, kMark, p14, kMark, kMark, q14, kMark),
       {{p14, "1", "1"}, {q14, "1", "2"}}},
      {"the tail makes no row", J(p14, kMark, q14, q14, q14), {{p14, "1", "1"}}},
      {"no mark at all", J(p14, q14), {}},
      {"empty text", "", {}},
      {"repeats are blanked and keep their ordinals",
       J(p14, kMark, p14, kMark, p14, kMark, q14, kMark),
       {{p14, "1", "1"}, {"", "1", "2"}, {"", "1", "3"}, {q14, "1", "4"}}},
      {"a repeat further on", J(p14, kMark, q14, kMark, p14, kMark),
       {{p14, "1", "1"}, {q14, "1", "2"}, {"", "1", "3"}}},
      {"repeats compare letter case", J(p14, kMark, "ABCDEFGHIJKLMN", kMark),
       {{p14, "1", "1"}, {"ABCDEFGHIJKLMN", "1", "2"}}},
      // Former bugs.
      {"mark bytes across two characters do not cut",
       J(p14, kMarkAcross, q14, kMark), {{J(p14, kMarkAcross, q14), "1", "1"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    s_.WorkText = c.text;
    BuildSentenceTable(s_);
    EXPECT_EQ(RowsOf(s_.SentenceTable), c.want);
    // The stage consumes WorkText, leaving it empty in every case, even when no row is made.
    EXPECT_EQ(s_.WorkText, "") << "taken over by the table";
  }
}

TEST_F(SentenceTableTest, BuildEmptiesTheTableFirst) {
  // A stale row with an ordinal set checks that a build with no mark still clears what an earlier
  // run left.
  AppendRow(s_.SentenceTable, "a row of an earlier run");
  SetCell(s_.SentenceTable, 0, 2, "9");
  s_.WorkText = "no mark in this text at all";
  BuildSentenceTable(s_);
  EXPECT_EQ(RowCount(s_.SentenceTable), 0);
}

// ---------------------------------------------------------------------------
// TrimSentenceRows

struct TrimCase {
  const char* why;
  std::string row, want;
};

// Fills the table with one row per case, with score 1 and ordinals 1 to n, trims once, then checks
// each row in place: trimming changes only column 0 and never removes a row, even one it empties.
void ExpectTrims(Session& s, Language language, const std::vector<TrimCase>& cases) {
  ClearRows(s.SentenceTable);
  for (const TrimCase& c : cases) {
    const int64_t row = AppendRow(s.SentenceTable, c.row);
    SetCell(s.SentenceTable, row, 1, "1");
    // The ordinal is the new row's index plus one, so the first case gets 1.
    SetCell(s.SentenceTable, row, 2, NumberToText(static_cast<int>(row) + 1));
  }
  TrimSentenceRows(s, language);
  ASSERT_EQ(RowCount(s.SentenceTable), static_cast<int64_t>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].why);
    EXPECT_EQ(GetCell(s.SentenceTable, static_cast<int64_t>(i), 0), cases[i].want);
    EXPECT_EQ(GetCell(s.SentenceTable, static_cast<int64_t>(i), 1), "1");
    EXPECT_EQ(GetCell(s.SentenceTable, static_cast<int64_t>(i), 2), NumberToText(static_cast<int>(i) + 1));
  }
}

TEST_F(SentenceTableTest, TrimChinese) {
  // For full-width asides, the first two go, each from an opening bracket to the first closing one
  // after it, so a nested aside leaves e）. Four half-width asides go and the fifth stays. Then the
  // first ， is cut with everything before it if it starts within bytes 1 to 9: 今天我们 is 8 bytes, so
  // its comma at byte 9 goes, while one more byte in front keeps it. Removing an aside first can
  // bring a comma into reach.
  const std::vector<TrimCase> kCases = {
      {"one full-width aside", J("ab", kOpen, "cd", kClose, "efghijklmnop"), "abefghijklmnop"},
      {"two asides, both lost",
       J("ab", kOpen, "c", kClose, "de", kOpen, "f", kClose, "ghijklmnop"), "abdeghijklmnop"},
      {"a third aside stays",
       J("ab", kOpen, "c", kClose, "de", kOpen, "f", kClose, "gh", kOpen, "i", kClose, "jklmnop"),
       J("abdegh", kOpen, "i", kClose, "jklmnop")},
      {"nested asides lose up to the first closing bracket",
       J("ab", kOpen, "c", kOpen, "d", kClose, "e", kClose, "fghijklmnop"),
       J("abe", kClose, "fghijklmnop")},
      {"four half-width asides lost, the fifth stays", "a(1)b(2)c(3)d(4)e(5)fghijklmn",
       "abcde(5)fghijklmn"},
      {"comma at bytes 9-10 is cut", J(kToday, kWe, kComma, kGrow, kMarket), J(kGrow, kMarket)},
      {"comma at bytes 10-11 stays", J("a", kToday, kWe, kComma, kGrow, kMarket),
       J("a", kToday, kWe, kComma, kGrow, kMarket)},
      {"only the first comma", J(kToday, kComma, kWe, kComma, kGrow), J(kWe, kComma, kGrow)},
      {"comma at the head", J(kComma, "abcdefghijklmn"), "abcdefghijklmn"},
      {"the aside goes first, bringing the comma within reach",
       J(kOpen, kNote, kNote, kClose, kToday, kComma, kWe, kGrow), J(kWe, kGrow)},
      {"an ASCII comma is not cut", "ab,cdefghijklmnop", "ab,cdefghijklmnop"},
      // 埃珸: B0 A3 then AC 40, the bytes of ， across the two characters.
      {"comma bytes across two characters", J("ab", "\xB0\xA3\xAC\x40", "cdefghijklmn"),
       J("ab", "\xB0\xA3\xAC\x40", "cdefghijklmn")},
      {"a blanked repeat stays blank", "", ""},
      // Former bugs: an opening bracket without a closing one after it.
      {"（ without ）", J("ab", kOpen, "cdefghijklmnop"), J("ab", kOpen, "cdefghijklmnop")},
      {"） only before （", J("ab", kClose, "cd", kOpen, "efghijklmnop"),
       J("ab", kClose, "cd", kOpen, "efghijklmnop")},
      {"the second removal finds no ）",
       J("ab", kOpen, "c", kClose, "de", kOpen, "fghijklmnop"), J("abde", kOpen, "fghijklmnop")},
      {"( without )", "ab(cdefghijklmnop", "ab(cdefghijklmnop"},
      {") only before (", "ab)cd(efghijklmnop", "ab)cd(efghijklmnop"},
  };
  ExpectTrims(s_, Language::kChinese, kCases);
}

TEST_F(SentenceTableTest, TrimEnglish) {
  // In English, the first ASCII comma goes with everything before it and the byte after it, if the
  // comma is at byte 20 or earlier; a comma at byte 21 stays, and a comma as the last byte empties
  // the row. Half-width asides follow the Chinese count of four, while full-width brackets and
  // commas are left alone.
  const std::vector<TrimCase> kCases = {
      {"comma at byte 20 is cut with the byte after it", "abcdefghijklmnopqrs, the council met",
       "the council met"},
      {"comma at byte 21 stays", "abcdefghijklmnopqrst, the council met",
       "abcdefghijklmnopqrst, the council met"},
      {"the byte after the comma goes whatever it is", "In Rome,the council met",
       "he council met"},
      {"only the first comma", "Today, in Rome, the council met", "in Rome, the council met"},
      {"a comma as the last byte leaves nothing", "Rome,", ""},
      {"four half-width asides lost, the fifth stays", "a(1)b(2)c(3)d(4)e(5)fghijklmn",
       "abcde(5)fghijklmn"},
      {"the aside goes first, bringing the comma within reach",
       "(a long aside here) In Rome, the council met", "the council met"},
      {"full-width asides stay", J("ab", kOpen, "cd", kClose, "efghijklmnopqrstuvwxyz"),
       J("ab", kOpen, "cd", kClose, "efghijklmnopqrstuvwxyz")},
      {"a full-width comma is not cut", J("ab", kComma, "cdefghijklmnop"),
       J("ab", kComma, "cdefghijklmnop")},
      {"no comma", " The council met today.", " The council met today."},
      // Former bugs: an opening bracket without a closing one after it.
      {"( without )", "a(bcdefghijklmnop", "a(bcdefghijklmnop"},
      {") only before (", "a)b(cdefghijklmnop", "a)b(cdefghijklmnop"},
  };
  ExpectTrims(s_, Language::kEnglish, kCases);
}

// Blanking compares the rows as cut, before any trim.
TEST_F(SentenceTableTest, RowsEqualOnlyAfterTrimmingStay) {
  // The two rows differ only inside their asides, so the build keeps both; trimming then makes
  // them equal, and neither is blanked, since blanking has already run.
  s_.WorkText = J(kOpen, "x", kClose, "abcdefghijklmn", kMark, kOpen, "y", kClose,
                  "abcdefghijklmn", kMark);
  BuildSentenceTable(s_);
  TrimSentenceRows(s_, Language::kChinese);
  EXPECT_EQ(RowsOf(s_.SentenceTable),
            (Rows{{"abcdefghijklmn", "1", "1"}, {"abcdefghijklmn", "1", "2"}}));
}

// ---------------------------------------------------------------------------
// RejoinSentences

TEST_F(SentenceTableTest, RejoinCases) {
  struct Case {
    const char* why;
    std::vector<std::string> rows;
    std::string want;
  };
  // Rows are joined with nothing between them, and a blank row adds nothing; any mark left inside
  // a row is removed, but only where it starts a character.
  const Case kCases[] = {
      {"joined without spaces, blank rows add nothing",
       {J(kToday, kStop), "", J(kWe, kStop)}, J(kToday, kStop, kWe, kStop)},
      {"leftover marks removed", {J("abc", kMark, "def"), J(kMark, "gh")}, "abcdefgh"},
      {"no rows", {}, ""},
      {"mark bytes across two characters stay", {J("ab", kMarkAcross)}, J("ab", kMarkAcross)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ClearRows(s_.SentenceTable);
    for (const std::string& row : c.rows) AppendRow(s_.SentenceTable, row);
    // This stale text must be replaced, not appended to.
    s_.WorkText = "stale text of the stage before";
    RejoinSentences(s_);
    EXPECT_EQ(s_.WorkText, c.want);
  }
}

// ---------------------------------------------------------------------------
// CharArray, which the keyword passes read character by character.

TEST_F(SentenceTableTest, CharArrayCases) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::string> want;
  };
  // Each entry is one character: a byte of 0x80 or more takes the byte after it even when that
  // byte is ASCII, as 謙he shows, and a lead byte with nothing after it is an entry of its own.
  const Case kCases[] = {
      {"empty", "", {}},
      {"ASCII and Chinese", J("a", kDe), {"a", std::string(kDe)}},
      {"a trail byte in ASCII range (謙he)", "\xD6the", {"\xD6t", "h", "e"}},
      // Former bugs: nothing is read past the end.
      {"lone lead byte at the end", "ab\xB5", {"a", "b", "\xB5"}},
      {"lone lead byte alone", "\xB5", {"\xB5"}},
      {"lone lead byte after a character", J(kDe, "\xB5"), {std::string(kDe), "\xB5"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    s_.WorkText = c.text;
    BuildCharArray(s_);
    std::vector<std::string> got;
    // Copies each entry into a std::string so the whole array compares with one EXPECT_EQ.
    for (std::size_t i = 0; i < s_.CharArray.size(); ++i) got.emplace_back(s_.CharArray[i]);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace qilvo::engine
