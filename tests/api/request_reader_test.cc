// Tests for the fast reader of JSON-lines requests: it takes the plain good
// request and declines the rest, and what it takes it reads exactly as
// ParseRequest (nlohmann::json) does; whole answers are the same either way.
#include "api/request_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "api/json_lines.h"
#include "tests/testing/testing.h"

namespace qilvo::json_lines {
namespace {

// A line in a buffer of exactly its size and the padding, so that
// AddressSanitizer sees any read past the padding.
class PaddedLine {
 public:
  explicit PaddedLine(std::string_view line)
      : bytes_(std::make_unique<char[]>(line.size() + RequestReader::kPadding)), size_(line.size()) {
    std::memcpy(bytes_.get(), line.data(), line.size());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

const Defaults kDefaults{.length = 300, .explain = true};

// Reads `line` with the reader; when it takes it, checks it against
// ParseRequest. Returns whether it took it.
bool ReadAndCompare(std::string_view line) {
  const PaddedLine padded(line);
  thread_local RequestReader reader(std::size_t{1} << 20);
  RequestView fast{.length = kDefaults.length, .explain = kDefaults.explain};
  if (!reader.Read(padded.view(), &fast)) return false;
  const Request slow = ParseRequest(line, kDefaults);
  EXPECT_TRUE(slow.ok()) << slow.error;
  EXPECT_EQ(fast.text, slow.text);
  EXPECT_EQ(fast.title, slow.title);
  EXPECT_EQ(fast.length, slow.length);
  EXPECT_EQ(fast.explain, slow.explain);
  EXPECT_EQ(fast.id.has_value(), slow.id.has_value());
  if (fast.id && slow.id) {
    EXPECT_EQ(nlohmann::json::parse(*fast.id).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
              *slow.id);
  }
  return true;
}

TEST(RequestReaderTest, TakesPlainRequestsAndDeclinesTheRest) {
  struct Case {
    const char* why;
    std::string line;
    bool taken;
  };
  const Case kCases[] = {
      {"text only", R"({"text":"the bridge"})", true},
      {"every member", R"({"id":"a","text":"t","title":"新桥","length":500,"explain":false})", true},
      {"space everywhere", " { \"text\" : \"the\" , \"length\" :\t200 } \t", true},
      {"escapes in the text", R"({"text":"a\"b\\c\/d\n\r\t\b\f\u00e9\u6865\ud83d\ude00"})", true},
      {"escapes in the title", R"({"text":"the","title":"\u65b0桥"})", true},
      {"null title", R"({"text":"the","title":null})", true},
      {"an escaped member name", R"({"t\u0065xt":"the"})", true},
      {"ids of every scalar kind", R"({"id":-1.5e3,"text":"the"})", true},
      {"string id with escapes", R"({"id":"\u00e9\n","text":"the"})", true},
      {"id true", R"({"id":true,"text":"the"})", true},
      {"id null", R"({"id":null,"text":"the"})", true},
      {"nesting within bounds", R"({"text":"the","x":)" + std::string(60, '[') + std::string(60, ']') + "}", true},
      {"other members of every kind", R"({"text":"the","a":[1,{"b":[null,true,"\u0041"]}],"c":{},"d":-0.5e-3})", true},
      {"a raw DEL", "{\"text\":\"the\x7f\"}", true},

      {"array id: nlohmann writes it", R"({"id":[1],"text":"the"})", false},
      {"object id", R"({"id":{"b":1,"a":2},"text":"the"})", false},
      {"text named twice", R"({"text":"a","text":"the"})", false},
      {"id named twice", R"({"id":1,"id":2,"text":"the"})", false},
      {"length named twice", R"({"text":"the","length":200,"length":300})", false},
      {"a byte-order mark", "\xEF\xBB\xBF{\"text\":\"the\"}", false},
      {"length 200.0", R"({"text":"the","length":200.0})", false},
      {"length 2e2", R"({"text":"the","length":2e2})", false},
      {"length 250", R"({"text":"the","length":250})", false},
      {"length as a string", R"({"text":"the","length":"200"})", false},
      {"explain 1", R"({"text":"the","explain":1})", false},
      {"missing text", R"({"id":1})", false},
      {"text not a string", R"({"text":5})", false},
      {"title not a string", R"({"text":"the","title":[1]})", false},
      {"not an object", "[1]", false},
      {"trailing content", R"({"text":"the"}{"text":"the"})", false},
      {"trailing garbage", R"({"text":"the"} x)", false},
      {"truncated", R"({"text":"the)", false},
      {"a number too large, elsewhere", R"({"text":"the","x":1e400})", false},
      {"an integer too large for simdjson", R"({"text":"the","x":123456789012345678901234567890})", false},
      {"a bad literal, elsewhere", R"({"text":"the","x":tru})", false},
      {"a nested trailing comma", R"({"text":"the","x":[1,2,]})", false},
      {"nested values without a comma", R"({"text":"the","x":[1 2]})", false},
      {"a nested member without a colon", R"({"text":"the","x":{"a" 1}})", false},
      {"a lone surrogate", R"({"text":"\ud800"})", false},
      {"a bad escape, elsewhere", R"({"text":"the","x":"\q"})", false},
      {"a bad escape in a member name", R"({"\q":1,"text":"the"})", false},
      {"a raw tab in a string", "{\"text\":\"a\tb\"}", false},
      {"invalid UTF-8", "{\"text\":\"caf\xE9\"}", false},
      {"a raw NUL after the object", std::string("{\"text\":\"the\"}\0", 15), false},
      {"deep nesting: ParseRequest refuses it", R"({"text":"the","x":)" + std::string(2000, '[') + std::string(2000, ']') + "}", false},
      // Former bugs: a value read through its token alone was skipped by
      // On-Demand without a look at what followed it.
      {"a colon after the text", R"({"text":"a":[1]]})", false},
      {"a colon after the id", R"({"id":1:[2]],"text":"a"})", false},
      {"a colon after the length", R"({"length":200:[2]],"text":"a"})", false},
      {"a colon after explain", R"({"explain":true:[2]],"text":"a"})", false},
      {"a colon after a null title", R"({"title":null:[2]],"text":"a"})", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReadAndCompare(c.line), c.taken);
  }
}

TEST(RequestReaderTest, DeclinesLinesLongerThanItsBound) {
  const PaddedLine line(R"({"text":"the bridge"})");
  RequestReader small(line.view().size() - 1), enough(line.view().size());
  RequestView request;
  EXPECT_FALSE(small.Read(line.view(), &request));
  EXPECT_TRUE(enough.Read(line.view(), &request));
  EXPECT_EQ(request.text, "the bridge");
}

// nlohmann's answer to a line, built the way the handler answered before it
// had a fast path: the oracle for whole answers.
std::string Answer(std::string_view line, std::size_t number) {
  std::string out;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto error_line = [&](const std::optional<std::string>& id, std::string_view message) {
    out = "{" + (id ? "\"id\":" + *id + "," : std::string()) + "\"line\":" + std::to_string(number) +
          ",\"error\":" + JsonString(message) + "}";
    return out;
  };
  if (line.find_first_not_of(" \t") == std::string_view::npos) return error_line(std::nullopt, "empty line");
  Request request = ParseRequest(line, kDefaults);
  if (!request.ok()) return error_line(request.id, request.error);
  const Result<Summary> result = Summarize(request.text, request.options());
  if (!result) return error_line(request.id, result.error().message);
  AppendJson(out, *result, request.id ? "\"id\":" + *request.id : std::string());
  return out;
}

// Random edits of good lines: whatever they become, the answer is the one
// nlohmann gives, and what the reader takes it reads as nlohmann does.
TEST(RequestReaderTest, EditedLinesAnswerAsNlohmannDoes) {
  const std::string kSeeds[] = {
      R"({"id":7,"text":"The bridge opened.\nThe mayor said the bridge\u00e9 would open.","title":"the bridge","length":400,"explain":true})",
      R"({"text":"新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥的通车将缩短两岸的通勤时间。","id":"a\"b","other":[1,2.5,{"k":null}]})",
      R"({"id":-0.5,"title":null,"text":"the \ud83d\ude00 bridge\tis the bridge","explain":false})",
  };
  const std::string kAlphabet = "{}[]\":,\\ 0123456789.eE+-tfnulrsxa\n\r\t\x01\x7f\xC3\xA9\xE6\xA1\xA5\xF0";
  engine::testing::Rng rng(19);
  int taken = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string line = rng.Pick(kSeeds);
    for (std::size_t edits = 1 + rng.Below(3); edits > 0; --edits) {
      const std::size_t at = rng.Below(line.size() + 1);
      const char c = kAlphabet[rng.Below(kAlphabet.size())];
      switch (rng.Below(3)) {
        case 0: line.insert(at, 1, c); break;
        case 1: if (at < line.size()) line.erase(at, 1); break;
        default: if (at < line.size()) line[at] = c;
      }
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + line);
    taken += ReadAndCompare(line);
    std::string got;
    const PaddedLine padded(line);
    SummariseLineInPlace(padded.view(), 1, kDefaults, got);
    ASSERT_EQ(got, Answer(line, 1));
  }
  // Most edits break the line; enough of them keep it plain and good.
  EXPECT_GT(taken, 1000);
}

}  // namespace
}  // namespace qilvo::json_lines
