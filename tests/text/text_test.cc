// Tests for the basic byte-text operations: lead bytes, cutting, joining.
//
// GBK bytes are written as hex escapes with the glyph in a comment.
#include "engine/text/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace qilvo::engine {
namespace {

constexpr std::string_view kDe = "\xB5\xC4";  // 的

// A plain `char` is signed here: a test written as `c >= 0x80` on it is never
// true, and every Chinese character would be scanned as two one-byte ones.
// The scans' own tables hold rows for 0x80 and 0xFF as well.
TEST(IsLeadByteTest, SignedCharTrap) {
  EXPECT_TRUE(IsLeadByte('\x80'));
  EXPECT_TRUE(IsLeadByte('\xB5'));
  EXPECT_TRUE(IsLeadByte('\xFF'));
  EXPECT_FALSE(IsLeadByte('\x7F'));
  EXPECT_FALSE(IsLeadByte('a'));
  EXPECT_EQ(CharWidthAt("\xFF" "a", 0), 2u);
  EXPECT_EQ(CharWidthAt("\xFF", 0), 1u);  // a lone final lead byte
}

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

TEST(ConcatenateTest, JoinsInOrder) {
  EXPECT_EQ(Concatenate(Text("a"), Text(), kDe, std::string_view("b")), "a\xB5\xC4" "b");
  EXPECT_EQ(Concatenate(Text(), Text()), "");
}

}  // namespace
}  // namespace qilvo::engine
