// Tests for the scans: where characters start, the search and the splits
// that try only those starts.
//
// GBK bytes are written as hex escapes with the glyph in a comment. Besides
// the tables of cases, the literal forms in tests/oracle check the fast scans
// (and ReplaceAll, which scans the same way) on random texts and on every
// cut of a Chinese sample; the cuts are copied into buffers of exactly their
// size so that a build with AddressSanitizer catches any read past the end.
#include "engine/text/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text/number_text.h"
#include "engine/text/replace.h"
#include "tests/oracle/oracle.h"
#include "tests/testing/testing.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kDe = "\xB5\xC4";    // 的
constexpr std::string_view kStop = "\xA1\xA3";  // 。
// "〉摹": the bytes of 的 (B5 C4) stand across the two characters.
constexpr std::string_view kDeAcross = "\xA1\xB5\xC4\xA1";
// "謙he": 謙 is D6 74, so the bytes "the" start inside a character.
constexpr std::string_view kTheInsideChar = "\xD6the";

using testing::Hex;

// Checks every scanning operation on `t` against its literal form.
void ExpectScansAgree(std::string_view t, std::string_view sought, std::string_view repl) {
  SCOPED_TRACE("text [" + Hex(t) + "] sought [" + Hex(sought) + "]");
  EXPECT_EQ(FindFirst(t, sought), OracleFindFirst(t, sought));
  EXPECT_EQ(ReplaceAll(t, sought, repl), OracleReplaceAll(t, sought, repl));
  // The character starts, reckoned from byte 1.
  std::vector<bool> starts(t.size(), false);
  for (std::size_t p = 0; p < t.size(); p += CharWidthAt(t, p)) starts[p] = true;
  for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(IsCharStartAt(t, i), starts[i]) << "at " << i;
  // The split keeps an empty last piece, which SplitOn drops; it cuts only at
  // whole characters.
  if (IsWholeCharacters(sought)) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    SplitAtCharStarts(t, sought, &ranges);
    std::vector<Text> pieces;
    for (const auto& [begin, end] : ranges) pieces.emplace_back(t.substr(begin, end - begin));
    if (pieces.back().empty()) pieces.pop_back();
    EXPECT_EQ(pieces, SplitOn(t, sought));
  }
}

TEST(FindFirstTest, Cases) {
  struct Case {
    const char* why;
    std::string_view text, sought;
    int64_t want;
  };
  const Case kCases[] = {
      {"capitalised at the head", "The council", "the", 1},
      {"all capitals is the only match", "In 2024 THE end", "the", 9},
      {"sought in capitals", "other", "THE", 2},
      {"first of several", "the theme", "the", 1},
      {"absent", "a quick fox", "the", -1},
      {"longer than the text", "th", "the", -1},
      {"empty sought in text", "abc", "", 1},
      {"empty sought in empty", "", "", -1},
      {"anything in empty", "", "a", -1},
      {"Chinese", "\xCE\xD2\xB5\xC4\xCA\xE9", kDe, 3},  // 我的书
      {"的 only across a boundary", kDeAcross, kDe, -1},
      {"ASCII bytes inside a character", kTheInsideChar, "the", -1},
      {"the rest after that character", kTheInsideChar, "he", 3},
      {"the span may end inside a character", kDe, "\xB5", 1},
      {"a trail byte that starts the next character", "\xB5\xC4\xC4x", "\xC4", 3},
      {"lone final lead byte is a character", "ab\xB5", "\xB5", 3},
      // Folding: only A-Z, at every byte of the span, second bytes included.
      {"second byte folded (礎 vs 礱)", "\xB5" "a", "\xB5" "A", 1},
      {"full-width letters not folded (ａ vs Ａ)", "\xA3\xE1", "\xA3\xC1", -1},
      {"bytes above 0x7F not folded", "\xE1", "\xC1", -1},
      {"@ is not `", "`", "@", -1},
      {"[ is not {", "{", "[", -1},
      {"Z folds to z", "zz", "Z", 1},
      // Bytes 0x80 and 0xFF open characters too (the signed-char trap).
      {"0x80 takes the byte after it", "\x80" "aa", "a", 3},
      {"0xFF takes the byte after it", "\xFF" "aA", "A", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FindFirst(c.text, c.sought), c.want);
  }
}

TEST(SplitAtCharStartsTest, Cases) {
  using Pieces = std::vector<std::string_view>;
  struct Case {
    const char* why;
    std::string_view text, delimiter;
    Pieces want;
  };
  const Case kCases[] = {
      {"empty text: one empty piece", "", " ", {""}},
      {"no delimiter", "abc", " ", {"abc"}},
      {"empty pieces between and after", "a  b ", " ", {"a", "", "b", ""}},
      {"two-byte delimiter", "\xBC\xD7\xA1\xA3\xD2\xD2", kStop, {"\xBC\xD7", "\xD2\xD2"}},  // 甲。乙
      {"的 only across a boundary", kDeAcross, kDe, {kDeAcross}},
      {"a trail byte that looks like the delimiter", "\xD6 a b", " ", {"\xD6 a", "b"}},
      {"lone final lead byte", "a \xB5", " ", {"a", "\xB5"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::vector<std::pair<uint32_t, uint32_t>> ranges = {{7, 7}};  // stale: cleared first
    SplitAtCharStarts(c.text, c.delimiter, &ranges);
    Pieces pieces;
    for (const auto& [begin, end] : ranges) pieces.push_back(c.text.substr(begin, end - begin));
    EXPECT_EQ(pieces, c.want);
    // The cursor gives the same pieces, one at a time.
    PieceCursor cursor(c.text, c.delimiter);
    Pieces walked;
    for (std::string_view piece; cursor.Next(&piece);) walked.push_back(piece);
    EXPECT_EQ(walked, c.want);
  }
}

// ---------------------------------------------------------------------------
// Sweeps against the literal forms.

// Random texts over a small alphabet of ASCII letters in both cases, blanks,
// and lead bytes (some of which also serve as trail bytes), so that matches
// across characters, folding and lone final bytes are common.
// The second alphabet is mostly ASCII with a rare lead byte, in longer texts,
// so that the searches' eight-bytes-at-a-time skipping over one-byte
// characters meets matches and lead bytes at every offset of a block.
TEST(ScanOracleTest, RandomTexts) {
  struct Alphabet {
    std::string_view letters;
    int longest;
  };
  const Alphabet kAlphabets[] = {
      {"aAtThHeE ,\xB5\xC4\xA1\xA3\xD6\xFE", 16},
      {"aAtThHeE ,aAtThHeE ,aAtThHeE ,\xB5", 80},
  };
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string_view kAlphabet = kAlphabets[seed % 2].letters;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> text_length(0, kAlphabets[seed % 2].longest), sought_length(0, 4);
    const auto random_text = [&](int n) {
      std::string t;
      for (int i = 0; i < n; ++i) t += kAlphabet[pick(rng)];
      return t;
    };
    for (int i = 0; i < 3000; ++i) {
      const std::string text = random_text(text_length(rng));
      const std::string sought = random_text(sought_length(rng));
      const std::string repl = random_text(sought_length(rng));
      ExpectScansAgree(text, sought, repl);
      if (HasFailure()) return;
    }
  }
}

// Every cut of a Chinese sample, from the left and from the right, so that a
// text may end in a lone lead byte or start with a trail byte. Each cut sits
// in a buffer of exactly its size.
TEST(ScanOracleTest, TruncationSweep) {
  // 今天，中国的经济数据显示 GDP 增长 5.2%。“市场很好！”他说……
  const std::string sample =
      "\xBD\xF1\xCC\xEC\xA3\xAC\xD6\xD0\xB9\xFA\xB5\xC4\xBE\xAD\xBC\xC3\xCA\xFD"
      "\xBE\xDD\xCF\xD4\xCA\xBE GDP \xD4\xF6\xB3\xA4 5.2%\xA1\xA3\xA1\xB0\xCA\xD0"
      "\xB3\xA1\xBA\xDC\xBA\xC3\xA3\xA1\xA1\xB1\xCB\xFB\xCB\xB5\xA1\xAD\xA1\xAD";
  const std::string_view kSought[] = {kDe, kStop, "GDP", "gdp", " ", "5", "\xB5",
                                      "\xA1", "\xA1\xAD", ""};
  for (int64_t n = 0; n <= ByteLength(sample) + 1; ++n) {
    for (const bool from_left : {true, false}) {
      const Text cut = from_left ? LeftBytes(sample, n) : RightBytes(sample, n);
      std::unique_ptr<char[]> buffer(new char[cut.size()]);
      std::copy(cut.begin(), cut.end(), buffer.get());
      const std::string_view t(buffer.get(), cut.size());
      for (std::string_view sought : kSought) ExpectScansAgree(t, sought, "#");
      for (int64_t k = -1; k <= ByteLength(t) + 1; ++k) {
        EXPECT_EQ(LeftBytes(t, k) + RightBytes(t, ByteLength(t) - k), t);
      }
      // A cut from the left starts with 今, so no number; one from the right
      // may start inside "5.2%" and read a number, but always a finite one.
      if (from_left) {
        EXPECT_EQ(ParseInt(t), 0);
        EXPECT_EQ(ParseNumber(t), 0.0);
      }
      EXPECT_TRUE(std::isfinite(ParseNumber(t)));
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace qilvo::engine
