// Tests for the byte-text operations that every stage of a run uses.
//
// GBK bytes are written as hex escapes with the glyph in a comment. Besides
// the tables of cases, a literal, character-by-character reading of the
// scanning rules serves as an oracle for random texts and for every cut of a
// Chinese sample; the cuts are copied into buffers of exactly their size so
// that a build with AddressSanitizer catches any read past the end.
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <locale>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testing/testing.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kDe = "\xB5\xC4";           // 的
constexpr std::string_view kStop = "\xA1\xA3";         // 。
constexpr std::string_view kTwoStops = "\xA1\xA3\xA1\xA3";  // 。。
// "〉摹": the bytes of 的 (B5 C4) stand across the two characters.
constexpr std::string_view kDeAcross = "\xA1\xB5\xC4\xA1";
// "謙he": 謙 is D6 74, so the bytes "the" start inside a character.
constexpr std::string_view kTheInsideChar = "\xD6the";

using testing::Hex;

// ---------------------------------------------------------------------------
// Oracle: the scanning rules read literally, slow and simple on purpose.

bool Lead(unsigned char c) { return c >= 0x80; }

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SpanEquals(std::string_view t, std::size_t p, std::string_view s, bool fold) {
  if (p + s.size() > t.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char a = t[p + i], b = s[i];
    if (fold ? Fold(a) != Fold(b) : a != b) return false;
  }
  return true;
}

// The candidate positions (0-based): byte 1, then past each character.
std::vector<std::size_t> Candidates(std::string_view t) {
  std::vector<std::size_t> out;
  for (std::size_t p = 0; p < t.size(); p += Lead(t[p]) ? 2 : 1) out.push_back(p);
  return out;
}

int64_t OracleFind(std::string_view t, std::string_view s, bool first, bool fold) {
  if (s.empty()) return t.empty() ? -1 : 1;
  int64_t found = -1;
  for (std::size_t p : Candidates(t)) {
    if (!SpanEquals(t, p, s, fold)) continue;
    found = static_cast<int64_t>(p) + 1;
    if (first) break;
  }
  return found;
}

std::string OracleReplaceAll(std::string_view t, std::string_view old_text,
                             std::string_view new_text) {
  if (t.empty() || old_text.empty()) return std::string(t);
  std::string out;
  std::size_t p = 0;
  while (p < t.size()) {
    if (SpanEquals(t, p, old_text, false)) {
      out += new_text;
      p += old_text.size();
    } else {
      const std::size_t width = Lead(t[p]) ? 2 : 1;
      out += t.substr(p, width);  // a lone final lead byte is kept
      p += width;
    }
  }
  return out;
}

// Checks every scanning operation on `t` against the oracle.
void ExpectScansAgree(std::string_view t, std::string_view sought, std::string_view repl) {
  SCOPED_TRACE("text [" + Hex(t) + "] sought [" + Hex(sought) + "]");
  EXPECT_EQ(FindFirst(t, sought), OracleFind(t, sought, true, true));
  EXPECT_EQ(FindLast(t, sought), OracleFind(t, sought, false, false));
  EXPECT_EQ(ReplaceAll(t, sought, repl), OracleReplaceAll(t, sought, repl));
}

// ---------------------------------------------------------------------------
// Lead bytes.

// A plain `char` is signed here: a test written as `c >= 0x80` on it is never
// true, and every Chinese character would be scanned as two one-byte ones.
TEST(IsLeadByteTest, SignedCharTrap) {
  EXPECT_TRUE(IsLeadByte('\x80'));
  EXPECT_TRUE(IsLeadByte('\xB5'));
  EXPECT_TRUE(IsLeadByte('\xFF'));
  EXPECT_FALSE(IsLeadByte('\x7F'));
  EXPECT_FALSE(IsLeadByte('a'));
  EXPECT_EQ(CharWidthAt("\xFF" "a", 0), 2u);
  EXPECT_EQ(CharWidthAt("\xFF", 0), 1u);  // a lone final lead byte
  // 0x80 and 0xFF take the next byte with them in every scan.
  EXPECT_EQ(FindFirst("\x80" "aa", "a"), 3);
  EXPECT_EQ(FindLast("a\xFF" "a", "a"), 1);
  EXPECT_EQ(ReplaceAll("\xFF" "aa", "a", "b"), "\xFF" "ab");
}

// ---------------------------------------------------------------------------
// Searching.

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
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FindFirst(c.text, c.sought), c.want);
  }
}

TEST(FindLastTest, Cases) {
  struct Case {
    const char* why;
    std::string_view text, sought;
    int64_t want;
  };
  const Case kCases[] = {
      {"last of several", "sings", "s", 5},
      {"overlaps count", "aaa", "aa", 2},
      {"no case folding", "NESS", "ness", -1},
      {"exact case", "ness NESS", "NESS", 6},
      {"empty sought in text", "abc", "", 1},
      {"empty sought in empty", "", "", -1},
      {"Chinese, last of two", "\xB5\xC4\xB5\xC4", kDe, 3},  // 的的
      {"的 only across a boundary", kDeAcross, kDe, -1},
      {"lone final lead byte is a character", "\xB5\xC4\xB5", "\xB5", 3},
      // B5 B5 is one character; the lone B5 after it has no second byte, and
      // the pair at byte 2 does not start a character.
      {"overlap blocked by a character", "\xB5\xB5\xB5", "\xB5\xB5", 1},
      {"ASCII bytes inside a character", kTheInsideChar, "t", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FindLast(c.text, c.sought), c.want);
  }
}

// ---------------------------------------------------------------------------
// Replacing and splitting.

TEST(ReplaceAllTest, Cases) {
  struct Case {
    const char* why;
    std::string_view text, old_text, new_text, want;
  };
  const std::string four_stops = std::string(kTwoStops) + std::string(kTwoStops);
  const std::string three_stops = std::string(kTwoStops) + std::string(kStop);
  const Case kCases[] = {
      {"no case folding", "abcABC", "a", "x", "xbcABC"},
      {"every occurrence", "a-b-c", "-", "+", "a+b+c"},
      {"empty new text deletes", "a-b-c", "-", "", "abc"},
      {"empty old text", "abc", "", "x", "abc"},
      {"empty text", "", "a", "x", ""},
      {"absent", "abc", "d", "x", "abc"},
      {"no overlaps", "aaa", "aa", "b", "ba"},
      {"new text not searched again", "aa", "a", "aa", "aaaa"},
      {"。。 over four leaves two", four_stops, kTwoStops, kStop, kTwoStops},
      {"。。 over three leaves two", three_stops, kTwoStops, kStop, kTwoStops},
      {"的 only across a boundary", kDeAcross, kDe, "x", kDeAcross},
      {"ASCII bytes inside a character", kTheInsideChar, "t", "T", kTheInsideChar},
      {"the rest after that character", kTheInsideChar, "h", "H", "\xD6tHe"},
      {"a match may end inside a character", "a\xB5\xC4" "b", "a\xB5", "", "\xC4" "b"},
      // A lone final lead byte.
      {"kept when a one-byte old text matches before it", "ab\xB5", "a", "x", "xb\xB5"},
      {"kept when it is too short for the old text", "ab\xB5", "\xB5\xC4", "x", "ab\xB5"},
      {"kept after a deletion", "ab\xB5", "b", "", "a\xB5"},
      {"replaced when it is the old text", "ab\xB5", "\xB5", "x", "abx"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReplaceAll(c.text, c.old_text, c.new_text), c.want);
  }
}

TEST(ReplaceAllTest, TwoPassesCollapseThreeStops) {
  const std::string three = std::string(kTwoStops) + std::string(kStop);  // 。。。
  EXPECT_EQ(ReplaceAll(ReplaceAll(three, kTwoStops, kStop), kTwoStops, kStop), kStop);
}

TEST(ApplyReplacementsTest, EachStepSeesThePreviousResult) {
  constexpr ReplacePair kSteps[] = {{"ab", "b"}, {"bb", "c"}, {"c", ""}};
  EXPECT_EQ(ApplyReplacements(Text("abb ab"), kSteps), " b");
}

// ---------------------------------------------------------------------------
// Cutting.

TEST(LeftRightBytesTest, Cases) {
  struct Case {
    const char* why;
    std::string_view text;
    int64_t n;
    std::string_view left, right;
  };
  const Case kCases[] = {
      {"zero", "abc", 0, "", ""},
      {"negative", "abc", -3, "", ""},
      {"part", "abc", 2, "ab", "bc"},
      {"all", "abc", 3, "abc", "abc"},
      {"beyond the end", "abc", 5, "abc", "abc"},
      {"far beyond the end", "abc", INT64_MAX, "abc", "abc"},
      {"empty text", "", 2, "", ""},
      {"cut inside a character", "\xB5\xC4" "a", 1, "\xB5", "a"},  // 的a
      {"cut inside a character from the right", "a\xB5\xC4", 1, "a", "\xC4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(LeftBytes(c.text, c.n), c.left);
    EXPECT_EQ(RightBytes(c.text, c.n), c.right);
  }
}

// ---------------------------------------------------------------------------
// Numbers.

TEST(ParseIntTest, Cases) {
  struct Case {
    const char* why;
    std::string_view text;
    int want;
  };
  const Case kCases[] = {
      {"digits then letters", " 12abc", 12},
      {"fraction cut off", "2.333333333333", 2},
      {"negative fraction", "-1.5", -1},
      {"negative fraction below one", "-0.5", 0},
      {"an exponent is not read", "1e+013", 1},
      {"tie partner 2.9", "2.9", 2},
      {"plus sign", "+7", 7},
      {"every blank skipped", " \t\n\v\f\r42", 42},
      {"ideographic space is no blank", "\xA1\xA1" "5", 0},  // 　5
      {"blank after the sign", "- 5", 0},
      {"empty", "", 0},
      {"no digits", "abc", 0},
      {"sign only", "-", 0},
      {"leading zeros", "007", 7},
      {"order key", "999998", 999998},
      {"largest", "2147483647", INT_MAX},
      {"smallest", "-2147483648", INT_MIN},
      // Beyond 32 bits the value saturates.
      {"one above the largest", "2147483648", INT_MAX},
      {"one below the smallest", "-2147483649", INT_MIN},
      {"many digits", "99999999999999999999999", INT_MAX},
      {"many negative digits", "-99999999999999999999999", INT_MIN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ParseInt(c.text), c.want);
  }
}

TEST(ParseNumberTest, Cases) {
  struct Case {
    const char* why;
    std::string_view text;
    double want;
  };
  const Case kCases[] = {
      {"stored third", "2.333333333333", 2.333333333333},
      {"integer", "17", 17.0},
      {"exponent form", "1e+013", 1e13},
      {"small exponent form", "1e-005", 1e-5},
      {"capital E", "1E2", 100.0},
      {"blanks and sign", " \t-0.75", -0.75},
      {"plus sign", "+3.5", 3.5},
      {"trailing point", "5.", 5.0},
      {"stops at a second point", "1.5.3", 1.5},
      {"stops at letters", "12abc", 12.0},
      {"exponent without digits is not read", "1e", 1.0},
      {"exponent with only a sign is not read", "1e+", 1.0},
      {"no number", "abc", 0.0},
      {"exponent alone", "e5", 0.0},
      {"empty", "", 0.0},
      {"point alone", ".", 0.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ParseNumber(c.text), c.want);
  }
  // The stored form of 7/3 reads back as what it shows, not as 7/3.
  EXPECT_NE(ParseNumber(NumberToText(7.0 / 3)), 7.0 / 3);
}

TEST(NumberToTextTest, Integers) {
  struct Case {
    int value;
    std::string_view want;
  };
  const Case kCases[] = {
      {0, "0"}, {7, "7"}, {-5, "-5"}, {999996, "999996"},
      {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(NumberToText(c.value), c.want);
  }
}

TEST(NumberToTextTest, Doubles) {
  struct Case {
    const char* why;
    double value;
    std::string_view want;
  };
  const Case kCases[] = {
      {"whole", 5.0, "5"},
      {"half", 2.5, "2.5"},
      {"a third", 1.0 / 3, "0.3333333333333"},
      {"two thirds, rounded", 2.0 / 3, "0.6666666666667"},
      {"seven thirds", 7.0 / 3, "2.333333333333"},
      {"negative", -0.75, "-0.75"},
      {"zero", 0.0, "0"},
      {"hundred", 100.0, "100"},
      {"order key", 999999.0 - 3, "999996"},
      {"0.1 + 0.2 at 13 digits", 0.1 + 0.2, "0.3"},
      {"exponent 12 is fixed", 1e12, "1000000000000"},
      {"13 digits, fixed", 1234567890123.4, "1234567890123"},
      {"exponent 13 is not", 1e13, "1e+013"},
      {"mantissa with digits", 12345678901234.0, "1.234567890123e+013"},
      {"rounding up to exponent 13", 9999999999999.7, "1e+013"},
      {"negative exponent form", -1e13, "-1e+013"},
      {"exponent -4 is fixed", 0.0001, "0.0001"},
      {"fraction digits kept", 0.00012345, "0.00012345"},
      {"exponent -5 is not", 0.00001, "1e-005"},
      {"rounding up to exponent -4", 0.000099999999999999, "0.0001"},
      {"three-digit exponent", 1e100, "1e+100"},
      {"three-digit negative exponent", 1.5e-300, "1.5e-300"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(NumberToText(c.value), c.want);
  }
}

// Every stored number has passed through its text form once; storing it again
// must change nothing, or scores would drift with each store.
TEST(NumberToTextTest, StoredFormIsStable) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 20);
  for (int i = 0; i < 20000; ++i) {
    const double value = mantissa(rng) * std::pow(10.0, exponent(rng));
    const Text once = NumberToText(value);
    SCOPED_TRACE(once);
    EXPECT_EQ(NumberToText(ParseNumber(once)), once);
  }
}

// A numeric comma for C++ streams, as some locales have.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(NumberToTextTest, IndependentOfLocale) {
  const std::locale saved_global;
  const std::string saved_c = std::setlocale(LC_ALL, nullptr);
  std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  // Also the C library's locale, where one with a decimal comma is installed.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
  }
  const Text half = NumberToText(2.5);
  const Text big = NumberToText(1234567);
  const Text exp = NumberToText(1e13);
  const double parsed = ParseNumber("2.5");
  std::setlocale(LC_ALL, saved_c.c_str());
  std::locale::global(saved_global);
  EXPECT_EQ(half, "2.5");
  EXPECT_EQ(big, "1234567");
  EXPECT_EQ(exp, "1e+013");
  EXPECT_EQ(parsed, 2.5);
}

TEST(IntFloorTest, Cases) {
  struct Case {
    const char* why;
    double value;
    int want;
  };
  const Case kCases[] = {
      {"100 times 0.29", 100 * 0.29, 29},
      {"half", 2.5, 2},
      {"whole", 7.0, 7},
      {"zero", 0.0, 0},
      {"below one", 0.5, 0},
      {"odd byte count halved", 4001 / 2.0, 2000},
      {"fraction at the threshold is not rounded", 0.999999999999, 0},
      {"fraction above the threshold is rounded", 0.9999999999995, 1},
      {"fraction above the threshold, larger value", 12.9999999999995, 13},
      {"fraction well below the threshold", 12.99999999999, 12},
  };
  EXPECT_LT(100 * 0.29, 29.0);  // why the rule exists
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IntFloor(c.value), c.want);
  }
}

// ---------------------------------------------------------------------------
// Joining, comparing.

TEST(ConcatenateTest, JoinsInOrder) {
  EXPECT_EQ(Concatenate(Text("a"), Text(), kDe, std::string_view("b")), "a\xB5\xC4" "b");
  EXPECT_EQ(Concatenate(Text(), Text()), "");
}

TEST(SameTextTest, ExactBytes) {
  EXPECT_TRUE(SameText("", ""));
  EXPECT_TRUE(SameText(kDe, "\xB5\xC4"));
  EXPECT_FALSE(SameText("The", "the"));
  EXPECT_FALSE(SameText("ab", "ab "));
}

// ---------------------------------------------------------------------------
// Sweeps against the oracle.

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

// Sequences of steps, many of them finding one character (which run as one
// pass where nothing a step writes is found by a later one), against the
// literal ReplaceAll step after step.
TEST(ScanOracleTest, RandomStepSequences) {
  const std::string_view kPieces[] = {"a", "b", "A", " ", "\xB5\xC4", "\xA1\xA3", "\xA1\xFE", "ab", "\xB5", ""};
  std::mt19937 rng(99);
  const auto pick = [&] { return kPieces[rng() % std::size(kPieces)]; };
  for (int i = 0; i < 3000; ++i) {
    std::vector<ReplacePair> steps;
    const int count = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < count; ++k) steps.push_back({pick(), pick()});
    std::string text;
    const int length = static_cast<int>(rng() % 24);
    for (int k = 0; k < length; ++k) text += pick();
    std::string want = text;
    for (const ReplacePair& step : steps) want = OracleReplaceAll(want, step.find, step.replace);
    ASSERT_EQ(ApplyReplacements(text, steps), want) << "text [" << Hex(text) << "]";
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
