// Tests for numbers as text and back, as the work tables store them: the
// forms written, what is read back, and that neither depends on the locale.
#include "engine/text/number_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <locale>
#include <random>
#include <string>
#include <string_view>

namespace qilvo::engine {
namespace {

// ParseInt reads an optional sign and the leading digits after C blanks, and stops at the first
// other byte. For example, "-0.5" reads as -0, which is 0. Values beyond int saturate at INT_MAX
// or INT_MIN instead of wrapping.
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
    // The trace names the case on failure, since the values alone do not say which rule broke.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ParseInt(c.text), c.want);
  }
}

// ParseNumber reads the longest leading decimal number. An exponent is taken only when digits
// follow "e" or "e" and a sign; otherwise reading stops before the "e".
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

// Per the cases, output has thirteen significant digits with trailing zeros dropped. Fixed form
// covers decimal exponents -4 through 12; outside that, exponents are written with a sign and at
// least three digits. The exponent is judged after rounding, so 9999999999999.7 becomes 1e+013.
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
  // The fixed seed makes the 20000 values the same on each run. Mantissas up to 10 times powers
  // from 1e-12 to 1e20 reach both the fixed and the exponent forms.
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 20);
  for (int i = 0; i < 20000; ++i) {
    const double value = mantissa(rng) * std::pow(10.0, exponent(rng));
    const Text once = NumberToText(value);
    SCOPED_TRACE(once);
    // The text must survive a second store unchanged, not just read back close to the value.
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
  // Both the C++ global locale and the C library's locale are saved, since number formatting could
  // follow either one.
  const std::string saved_c = std::setlocale(LC_ALL, nullptr);
  std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  // Also the C library's locale, where one with a decimal comma is installed.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
    // The first installed locale with a decimal comma is used. If none is installed, only the C++
    // locale is changed.
    if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
  }
  const Text half = NumberToText(2.5);
  const Text big = NumberToText(1234567);
  const Text exp = NumberToText(1e13);
  const double parsed = ParseNumber("2.5");
  // The locales are restored before any check, so a failed expectation never leaves later tests
  // under a comma locale.
  std::setlocale(LC_ALL, saved_c.c_str());
  std::locale::global(saved_global);
  EXPECT_EQ(half, "2.5");
  EXPECT_EQ(big, "1234567");
  EXPECT_EQ(exp, "1e+013");
  EXPECT_EQ(parsed, 2.5);
}

// IntFloor floors, except that a fraction close enough below the next integer rounds up. The cases
// place the threshold between 1e-12 and 5e-13 below it: 0.999999999999 gives 0, while
// 0.9999999999995 gives 1.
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
  // In doubles, 100 * 0.29 is slightly below 29, so a plain floor would give 28.
  EXPECT_LT(100 * 0.29, 29.0);  // why the rule exists
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IntFloor(c.value), c.want);
  }
}

}  // namespace
}  // namespace qilvo::engine
