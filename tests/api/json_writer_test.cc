// Tests for Qilvo's JSON writer: the same string bytes as nlohmann::json's
// dump, numbers as the tables store them, commas placed by the object writer.
#include "api/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qilvo::json {
namespace {

// The front ends write some strings with nlohmann::json and the rest with
// this writer; on valid UTF-8 both must give the same bytes.
TEST(AppendStringTest, SameBytesAsNlohmannOnValidUtf8) {
  std::string every_ascii;
  for (int c = 1; c < 0x80; ++c) every_ascii += static_cast<char>(c);
  for (const std::string& s : {std::string(), every_ascii, std::string("新桥\"通车\"\\\n关键词： 𠮷\xEE\x80\x80")}) {
    SCOPED_TRACE(s);
    std::string out = "x";
    AppendString(out, s);
    EXPECT_EQ(out, "x" + nlohmann::json(s).dump());
  }
}

// Strings are scanned eight bytes at a time: every byte that needs an
// escape, at every place in and around a word, among plain ASCII and
// multi-byte characters (whose bytes are all 0x80 or more).
TEST(AppendStringTest, EscapesFoundWhereverTheyStand) {
  const std::string kNeedEscape[] = {"\"", "\\", "\n", "\x01", "\x1F", std::string(1, '\0')};
  for (const std::string filler : {"a", "\xE6\xA1\xA5", "\x7F", " "}) {
    for (const std::string& special : kNeedEscape) {
      for (std::size_t before = 0; before < 20; ++before) {
        std::string s;
        while (s.size() < before) s += filler;
        s += special;
        for (std::size_t after = 0; after < 10; ++after) s += filler;
        SCOPED_TRACE(s);
        std::string out;
        AppendString(out, s);
        EXPECT_EQ(out, nlohmann::json(s).dump());
      }
    }
  }
}

TEST(AppendNumberTest, Cases) {
  struct Case {
    const char* why;
    double x;
    std::string want;
  };
  const Case kCases[] = {
      {"whole", 18, "18"},
      {"negative whole", -3, "-3"},
      {"negative zero", -0.0, "0"},
      {"thirteen digits", 7.0 / 3, "2.333333333333"},
      {"short fraction", 0.5, "0.5"},
      {"largest written whole", 999999999999999, "999999999999999"},
      {"1e15 no longer whole", 1e15, "1e+15"},
      {"tiny", 1e-7, "1e-07"},
      {"NaN", std::nan(""), "null"},
      {"infinity", std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string out;
    AppendNumber(out, c.x);
    EXPECT_EQ(out, c.want);
  }
}

TEST(ObjectWriterTest, CommasBetweenMembersOnly) {
  std::string out;
  ObjectWriter(out).Close();
  EXPECT_EQ(out, "{}");

  out.clear();
  ObjectWriter(out).Members("").String("a", "x").Close();
  EXPECT_EQ(out, R"({"a":"x"})");

  out = "[";
  const std::vector<int> items = {1, 2};
  ObjectWriter(out)
      .Members(Member("id", "7"))
      .Number("n", 1.5)
      .Bool("b", false)
      .Raw("r", "null")
      .Array("e", std::vector<int>{}, [](std::string&, int) {})
      .Array("v", items, [](std::string& o, int i) { AppendNumber(o, i); })
      .Close();
  EXPECT_EQ(out, R"([{"id":7,"n":1.5,"b":false,"r":null,"e":[],"v":[1,2]})");
}

}  // namespace
}  // namespace qilvo::json
