// Tests for the boundary between UTF-8 and engine text.
#include "engine/encoding/encoding.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "tests/testing/testing.h"

namespace qilvo::engine {
namespace {

using Kind = BoundaryError::Kind;

// UTF-8 bytes of one scalar value.
std::string Utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Engine text from UTF-8 that must convert.
Text In(std::string_view utf8) {
  Text t = "stale";
  const BoundaryError e = FromUtf8(utf8, &t);
  EXPECT_TRUE(e.ok()) << "kind " << static_cast<int>(e.kind) << " at " << e.offset;
  return t;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

TEST(EncodingTest, RoundTrip) {
  struct Case {
    const char* why;
    std::string_view utf8;
    std::string_view gb18030;
  };
  const Case kCases[] = {
      {"empty", "", ""},
      {"ASCII as it is", "The council said, 62 million.", "The council said, 62 million."},
      {"Chinese as GBK", "中文的摘要", "\xD6\xD0\xCE\xC4\xB5\xC4\xD5\xAA\xD2\xAA"},
      {"full-width marks and quotes", "，。“”", "\xA3\xAC\xA1\xA3\xA1\xB0\xA1\xB1"},
      {"Chinese and English mixed", "the 的", "the \xB5\xC4"},
      // Characters GBK lacks keep their four-byte GB18030 codes.
      {"emoji outside the BMP", "😀", "\x94\x39\xFC\x36"},
      {"Hangul, in the BMP but not in GBK", "한", "\x83\x36\x84\x33"},
      {"Latin letter two bytes in UTF-8, four in GB18030", "ñ", "\x81\x30\x8A\x39"},
      {"CJK extension B", "𠀀", "\x95\x32\x82\x36"},
      {"U+FEFF is a character", "a\xEF\xBB\xBF", "a\x84\x31\x95\x33"},
      {"U+FEFF at the start too: a byte-order mark is the reader's to drop", "\xEF\xBB\xBF\xEF\xBB\xBF" "a",
       "\x84\x31\x95\x33\x84\x31\x95\x33" "a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(In(c.utf8), c.gb18030);
    EXPECT_EQ(ToUtf8(c.gb18030), c.utf8);
    EXPECT_EQ(ToGbkOutput(c.gb18030), c.gb18030);
  }
}

// Every scalar value but NUL and the two line-break bytes (which the line
// break rules rewrite) comes back as it went in, private-use ones included;
// in one text, so that the conversions also meet every kind of neighbour.
TEST(EncodingTest, EveryCharacterSurvivesTheRoundTrip) {
  std::string all;
  for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp == '\r' || cp == '\n' || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    all += Utf8Of(cp);
  }
  const std::string back = ToUtf8(In(all));
  ASSERT_EQ(back.size(), all.size());
  EXPECT_TRUE(back == all);  // not EXPECT_EQ: a diff of 4 MB helps nobody
}

// Private-use characters carry rare characters of names in many Chinese
// systems; each has a code of its own, and the codes of the table edition
// in use read back to the characters they stand for.
TEST(EncodingTest, PrivateUseAndRareCodesKeepTheirCharacters) {
  struct Case {
    const char* why;
    std::string_view utf8;
    std::string_view gb18030;
  };
  const Case kCases[] = {
      {"U+E864", "\uE864", "\xFE\xA0"},
      {"U+E78D", "\uE78D", "\xA6\xD9"},
      {"U+E796", "\uE796", "\xA6\xF3"},
      {"U+E816", "\uE816", "\xFE\x51"},
      {"vertical comma, a four-byte code", "\uFE10", "\x84\x31\x82\x36"},
      {"U+9FB4, a four-byte code", "\u9FB4", "\x82\x35\x90\x37"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(In(c.utf8), c.gb18030);
    EXPECT_EQ(ToUtf8(c.gb18030), c.utf8);
  }
  // Three different characters stay three different characters.
  EXPECT_EQ(ToUtf8(In("\uE78D\uE796\uE816城的？")), "\uE78D\uE796\uE816城的？");
}

TEST(EncodingTest, LineBreaksBecomeCrLfOnTheWayIn) {
  struct Case {
    const char* why;
    std::string_view in;
    std::string_view want;
  };
  const Case kCases[] = {
      {"CR LF stays", "a\r\nb", "a\r\nb"},
      {"lone LF", "a\nb", "a\r\nb"},
      {"lone CR", "a\rb", "a\r\nb"},
      {"blank line of LFs", "a\n\nb", "a\r\n\r\nb"},
      {"LF CR is two breaks", "a\n\rb", "a\r\n\r\nb"},
      {"CR CR LF is two breaks", "a\r\r\nb", "a\r\n\r\nb"},
      {"every form at once", "\r\n\n\r", "\r\n\r\n\r\n"},
      {"break first", "\na", "\r\na"},
      {"lone CR last", "a\r", "a\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(In(c.in), c.want);
  }
  EXPECT_EQ(In("中\r文"), "\xD6\xD0\r\n\xCE\xC4");
}

TEST(EncodingTest, CrLfBecomesLfOnTheWayOut) {
  struct Case {
    const char* why;
    std::string_view text;
    std::string_view want;
  };
  const Case kCases[] = {
      {"CR LF", "a\r\nb", "a\nb"},
      {"two in a row", "a\r\n\r\nb", "a\n\nb"},
      {"at both ends", "\r\na\r\n", "\na\n"},
      {"only the pair is a break", "a\rb\nc", "a\rb\nc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ToGbkOutput(c.text), c.want);
    EXPECT_EQ(ToUtf8(c.text), c.want);
  }
  EXPECT_EQ(ToGbkOutput("\xD6\xD0\r\n\xCE\xC4"), "\xD6\xD0\n\xCE\xC4");
  EXPECT_EQ(ToUtf8("\xD6\xD0\r\n\xCE\xC4"), "中\n文");
}

TEST(EncodingTest, InvalidUtf8IsReportedAtItsFirstByte) {
  struct Case {
    const char* why;
    std::string_view utf8;
    std::size_t offset;
  };
  const Case kCases[] = {
      {"stray continuation byte", "ab\x80", 2},
      {"after a Chinese character", "中\xBF", 3},
      {"two-byte overlong", "\xC0\xAF", 0},
      {"C1 overlong", "x\xC1\xBF", 1},
      {"three-byte overlong", "\xE0\x80\xAF", 0},
      {"four-byte overlong", "\xF0\x8F\xBF\xBF", 0},
      {"first surrogate", "\xED\xA0\x80", 0},
      {"last surrogate", "\xED\xBF\xBF", 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"F5 lead byte", "\xF5\x80\x80\x80", 0},
      {"FF byte", "ok\xFF", 2},
      {"cut by the end", "a\xE4\xB8", 1},
      {"cut by an ASCII byte",
       "\xE4\xB8"
       "a",
       0},
      {"cut by a new lead byte", "\xE4\xE4\xB8\xAD", 0},
      {"Latin-1 text", "caf\xE9 au lait", 3},
      {"GBK text", "\xD6\xD0\xCE\xC4", 0},
      {"offsets count the byte-order mark", "\xEF\xBB\xBF\x80", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Text out = "stale";
    const BoundaryError e = FromUtf8(c.utf8, &out);
    EXPECT_EQ(e.kind, Kind::kInvalidUtf8);
    EXPECT_EQ(e.offset, c.offset);
    EXPECT_EQ(out, "");
  }
}

// Every cut inside a character is refused at that character's first byte.
TEST(EncodingTest, EveryTruncatedCharacterIsRefused) {
  const std::string text = "a中ñ😀b";
  const std::size_t starts[] = {0, 1, 4, 6, 10};
  for (std::size_t k = 0; k + 1 < std::size(starts); ++k) {
    for (std::size_t cut = starts[k] + 1; cut < starts[k + 1]; ++cut) {
      SCOPED_TRACE(cut);
      Text out;
      const BoundaryError e = FromUtf8(std::string_view(text).substr(0, cut), &out);
      EXPECT_EQ(e.kind, Kind::kInvalidUtf8);
      EXPECT_EQ(e.offset, starts[k]);
    }
  }
}

TEST(EncodingTest, NulByteIsRefusedWithItsOffset) {
  using namespace std::string_view_literals;
  struct Case {
    const char* why;
    std::string_view bytes;
    Kind kind;
    std::size_t offset;
  };
  const Case kCases[] = {
      {"in the middle", "ab\0c"sv, Kind::kNulByte, 2},
      {"alone", "\0"sv, Kind::kNulByte, 0},
      {"NUL before a bad byte", "\0\xFF"sv, Kind::kNulByte, 0},
      {"bad byte before NUL", "\xFF\0"sv, Kind::kInvalidUtf8, 0},
      {"NUL inside a sequence", "\xE4\0\xAD"sv, Kind::kInvalidUtf8, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Text out = "stale";
    const BoundaryError e = FromUtf8(c.bytes, &out);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.offset, c.offset);
    EXPECT_EQ(out, "");
  }
}

TEST(EncodingTest, BytesThatAreNotGb18030ShowAsReplacement) {
  const std::string r(kReplacement);
  struct Case {
    const char* why;
    std::string_view text;
    std::string want;
  };
  const Case kCases[] = {
      {"lone lead byte at the end", "ab\xD6", "ab" + r},
      {"after a whole character", "\xD6\xD0\xD6", "中" + r},
      {"lead byte before a break", "\xD6\r\nx", r + "\nx"},
      {"lead byte before a space", "\x81 x", r + " x"},
      {"0x80", "\x80", r},
      {"0xFF",
       "a\xFF"
       "b",
       "a" + r + "b"},
      {"four-byte code cut after two", "\x81\x30", r + "0"},
      {"four-byte code cut after three", "\x81\x30\x81", r + "0" + r},
      {"a bad fourth byte does not take the character after it", "\x81\x30\x81\x41", r + "0丄"},
      {"a four-byte code beyond U+10FFFF", "\xFE\x39\xFE\x39" "a", r + "9" + r + "9a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ToUtf8(c.text), c.want);
  }
  // GBK output passes such bytes on; only the breaks change.
  EXPECT_EQ(ToGbkOutput("ab\xD6"), "ab\xD6");
  EXPECT_EQ(ToGbkOutput("\xD6\r\nx"), "\xD6\nx");
}

// ToUtf8 never fails: any one- or two-byte text gives UTF-8 that the way in
// accepts again.
TEST(EncodingTest, AnyBytesGiveValidUtf8) {
  for (int a = 1; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      std::string bytes(1, static_cast<char>(a));
      if (b != 0) bytes += static_cast<char>(b);
      Text back;
      const BoundaryError e = FromUtf8(ToUtf8(bytes), &back);
      ASSERT_TRUE(e.ok()) << std::hex << a << " " << b;
    }
  }
}

// Texts whose converted size differs most from the guess the converter
// starts with: the output buffer has to grow many times.
TEST(EncodingTest, LargeTextsConvertWhole) {
  std::string latin;
  for (int i = 0; i < 100000; ++i) latin += "ñ\n";  // 3 bytes in, 6 out
  const Text gb = In(latin);
  EXPECT_EQ(gb.size(), 600000u);
  std::string want_back;
  for (int i = 0; i < 100000; ++i) want_back += "ñ\n";
  EXPECT_TRUE(ToUtf8(gb) == want_back);

  const std::string junk(100000, '\xFF');  // each byte becomes 3
  const std::string shown = ToUtf8(junk);
  ASSERT_EQ(shown.size(), 300000u);
  EXPECT_EQ(shown.substr(shown.size() - 3), kReplacement);
}

// ---------------------------------------------------------------------------
// Against ICU's converter used whole, as a stream: the conversions ask ICU
// one character at a time and remember the answers, and must give exactly
// what the stream gives.

// GB18030 bytes through one ICU stream, a byte that starts no character
// becoming one U+FFFD with reading going on at the next byte.
std::string StreamDecode(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = ucnv_open("gb18030", &status);
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::u16string units;
  const char* source = bytes.data();
  const char* const limit = bytes.data() + bytes.size();
  while (source < limit) {
    UChar buffer[256];
    UChar* target = buffer;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(c, &target, buffer + 256, &source, limit, nullptr, true, &status);
    units.append(buffer, target);
    if (status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status)) continue;
    char invalid[32];
    int8_t length = sizeof invalid;
    UErrorCode e = U_ZERO_ERROR;
    ucnv_getInvalidChars(c, invalid, &length, &e);
    units += u'\uFFFD';
    source = std::max(source - length, bytes.data()) + 1;
    ucnv_reset(c);
  }
  ucnv_close(c);
  std::string utf8(units.size() * 3, '\0');
  int32_t written = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &written, units.data(),
              static_cast<int32_t>(units.size()), &status);
  utf8.resize(static_cast<std::size_t>(written));
  return utf8;
}

TEST(EncodingTest, DecodingAgreesWithTheIcuStream) {
  // Bytes over the ranges that matter: ASCII, the lead bytes' edges, the
  // digits of four-byte codes, and trail bytes of every kind.
  const unsigned char kBytes[] = {'a', ' ', '0', '9', 0x30, 0x39, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x84, 0x90,
                                  0xA1, 0xA3, 0xB5, 0xC4, 0xD6, 0xE3, 0xFE, 0xFF, 0x20};
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes;
    const int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) bytes += static_cast<char>(kBytes[rng() % std::size(kBytes)]);
    ASSERT_EQ(ToUtf8(bytes), StreamDecode(bytes)) << testing::Hex(bytes);
  }
}

// GB18030 bytes straight into engine text are what the way through UTF-8
// makes of them: on bytes over the ranges that matter (line breaks, every
// kind of lead and trail, four-byte codes, stray bytes), and on every
// two-byte pair.
TEST(EncodingTest, Gb18030StraightInIsTheWayThroughUtf8) {
  const auto through_utf8 = [](std::string_view bytes, std::size_t* first_bad) {
    Text text;
    EXPECT_TRUE(FromUtf8(DecodeGb18030(bytes, first_bad), &text).ok());
    return text;
  };
  const auto check = [&](const std::string& bytes) {
    std::size_t want_bad = 0, got_bad = 0;
    const Text want = through_utf8(bytes, &want_bad);
    Text got = "left over";
    FromGb18030(bytes, &got, &got_bad);
    ASSERT_EQ(got, want) << testing::Hex(bytes);
    ASSERT_EQ(got_bad, want_bad) << testing::Hex(bytes);
  };
  const unsigned char kBytes[] = {'a', ' ', '0', '9', '\r', '\n', 0x30, 0x39, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x82,
                                  0x84, 0x90, 0x95, 0xA1, 0xA3, 0xA4, 0xB5, 0xC4, 0xD6, 0xE3, 0xFE, 0xFF, 0x31, 0x33};
  std::mt19937 rng(11);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes;
    const int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) bytes += static_cast<char>(kBytes[rng() % std::size(kBytes)]);
    check(bytes);
  }
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) check({static_cast<char>(a), static_cast<char>(b), '\r'});
  }
  // Long runs of each kind, past any buffer's edge.
  check(std::string(100000, '\xFF'));
  check(testing::Gbk(std::string(30000, 'x') + "\n\r\n新闻\r"));
}

TEST(EncodingTest, EncodingAgreesWithTheIcuStream) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* c = ucnv_open("gb18030", &status);
  std::mt19937 rng(11);
  for (int i = 0; i < 2000; ++i) {
    std::u16string units;
    std::string utf8;
    for (int k = 0; k < 12; ++k) {
      uint32_t cp = rng() % 4 == 0 ? 0x10000 + rng() % 0x100000 : 0x80 + rng() % 0xFF80;
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0x4E2D;
      if (cp >= 0x10000) {
        units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        units += static_cast<char16_t>(cp);
      }
      utf8 += Utf8Of(cp);
    }
    std::string want(units.size() * 4, '\0');
    status = U_ZERO_ERROR;
    want.resize(static_cast<std::size_t>(
        ucnv_fromUChars(c, want.data(), static_cast<int32_t>(want.size()), units.data(),
                        static_cast<int32_t>(units.size()), &status)));
    ASSERT_TRUE(U_SUCCESS(status));
    ASSERT_EQ(In(utf8), want) << utf8;
  }
  ucnv_close(c);
}

}  // namespace
}  // namespace qilvo::engine
