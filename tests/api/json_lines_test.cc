// Tests for the JSON-lines item handler: the request a front end reads from
// one object, and the line it answers with. qilvo-cli's tests run the same
// handler over whole batches (tests/cli).
#include "api/json_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace qilvo::json_lines {
namespace {

constexpr std::string_view kChinese = "新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n";

// `got` is `want`, or starts with it when `want` ends in "...".
void ExpectMatches(const std::string& got, const std::string& want) {
  if (want.ends_with("...")) {
    EXPECT_TRUE(got.starts_with(want.substr(0, want.size() - 3))) << got;
  } else {
    EXPECT_EQ(got, want);
  }
}

TEST(ParseRequestTest, Cases) {
  struct Case {
    const char* why;
    std::string json;
    std::string error;  // "" for a request that runs; a trailing "..." matches the start
    std::optional<std::string> id = std::nullopt;
    std::string text = "the", title = "";
    int length = 300;      // the defaults below
    bool explain = true;
  };
  const Case kCases[] = {
      {"text only: the defaults", R"({"text":"the"})", ""},
      {"every member", R"({"id":"a","text":"t","title":"新桥","length":500,"explain":false})", "", "\"a\"", "t",
       "新桥", 500, false},
      {"null title", R"({"text":"the","title":null})", ""},
      {"id of any kind, compact", R"({"id": [1, {"k": null}], "text":"the"})", "", "[1,{\"k\":null}]"},
      {"bad JSON", R"({"text":)", "bad JSON: parse error at line 1, column 9: ..."},
      {"number too large", R"({"id":1e400,"text":"the"})", "bad JSON: number overflow parsing '1e400'"},
      {"not an object", "[1]", "not a JSON object"},
      {"id kept when the rest fails", R"({"id":4})", "missing \"text\"", "4"},
      {"text not a string", R"({"text":5})", "\"text\" is not a string"},
      {"title not a string", R"({"text":"the","title":[1]})", "\"title\" is not a string"},
      {"length not offered", R"({"text":"the","length":250})", "\"length\" is not one of 200, 300, 400, 500"},
      {"length as a string", R"({"text":"the","length":"200"})", "\"length\" is not one of 200, 300, 400, 500"},
      {"length not whole", R"({"text":"the","length":200.0})", "\"length\" is not one of 200, 300, 400, 500"},
      {"explain not a boolean", R"({"text":"the","explain":1})", "\"explain\" is not true or false"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Request r = ParseRequest(c.json, {.length = 300, .explain = true});
    EXPECT_EQ(r.id, c.id);
    ExpectMatches(r.error, c.error);
    if (!r.ok()) continue;
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.title, c.title);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(r.explain, c.explain);
    EXPECT_EQ(r.options().title, c.title);
  }
}

TEST(ParseRequestTest, FaultsSayWhatKind) {
  struct Case {
    std::string json;
    Fault fault;
  };
  const Case kCases[] = {
      {R"({"text":"the"})", Fault::kNone},
      {R"({"text":)", Fault::kBadJson},
      {"[1]", Fault::kBadJson},
      {R"({"title":"t"})", Fault::kBadField},
      {R"({"text":"the","explain":"yes"})", Fault::kBadField},
      {R"({"text":"the","length":250})", Fault::kBadLength},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ParseRequest(c.json, {}).fault, c.fault);
  }
}

// Each answer is appended after what the buffer holds: the summary's JSON
// with the id first, or the error line.
TEST(SummariseJsonLineTest, AppendsTheAnswer) {
  const std::string zh = JsonString(kChinese);
  const Defaults defaults{.length = 300, .explain = true};
  const std::string summary = ToJson(*Summarize(kChinese, {.title = "新桥", .length = 300, .explain = true}));
  const std::string untitled = ToJson(*Summarize(kChinese, {.length = 400, .explain = true}));
  struct Case {
    const char* why;
    std::string line;
    bool ran;
    std::string want;  // a trailing "..." matches the start
  };
  const Case kCases[] = {
      {"id first", R"({"text":)" + zh + R"(,"id":7,"title":"新桥"})", true, R"({"id":7,)" + summary.substr(1)},
      {"no id, CR LF end", R"({"text":)" + zh + R"(,"length":400})" "\r", true, untitled},
      {"neither language runs", R"({"text":"bonjour","explain":false})", true,
       R"({"language":"none","summary":"","keyword_line":"","status_line":"","keywords":[]})"},
      {"empty", " \t", false, R"({"line":4,"error":"empty line"})"},
      {"the run's own error", R"({"id":"x","text":"a\u0000"})", false, R"({"id":"x","line":5,"error":"NUL byte at byte offset 1"})"},
      {"bad JSON has no id", R"({"id":1,"text":)", false, R"({"line":6,"error":"bad JSON: ...)"},
  };
  std::string out = "before\n";
  std::size_t number = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::size_t start = out.size();
    EXPECT_EQ(SummariseJsonLine(std::string(c.line), ++number, defaults, out), c.ran);
    ExpectMatches(out.substr(start), c.want);
    out += '\n';
  }
  EXPECT_TRUE(out.starts_with("before\n{\"id\":7,"));
}

}  // namespace
}  // namespace qilvo::json_lines
