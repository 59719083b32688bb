// Tests for the JSON-lines item handler: the request a front end reads from
// one object, and the line it answers with. qilvo-cli's tests run the same
// handler over whole batches (tests/cli).
#include "api/json_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace qilvo::json_lines {
namespace {

constexpr std::string_view kChinese = "新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n";
constexpr std::string_view kPage =
    "<!doctype html><title>新桥通车 - 示例网</title><article><h1>新桥通车</h1>"
    "<p>新桥今天的通车仪式吸引了许多市民，两岸居民早早来到桥头等候。</p>"
    "<p>市长表示，这座桥将缩短两岸的通勤时间，并带动沿岸商业的发展。</p>"
    "<p>新桥全长一千二百米，历时三年建成，是本市跨度最大的桥梁。</p></article>";
// The same page saying it is GBK, though a JSON string holds it as UTF-8.
const std::string kGbkLabelledPage = "<meta charset=gbk>" + std::string(kPage.substr(15));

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
      // A web page in place of the text
      {"a page", R"({"html":"<p>the</p>","title":"t"})", "", std::nullopt, "<p>the</p>", "t"},
      {"a page and a text", R"({"text":"the","html":"<p>the</p>"})", "give only one of \"text\", \"html\" and \"url\""},
      {"a page not a string", R"({"html":1})", "\"html\" is not a string"},
      // A link to a page
      {"a link", R"({"url":"https://example.com/a","length":200})", "", std::nullopt, "https://example.com/a", "",
       200},
      {"a link and a page", R"({"url":"https://example.com/a","html":"<p>the</p>"})",
       "give only one of \"text\", \"html\" and \"url\""},
      {"a link not a string", R"({"url":null})", "\"url\" is not a string"},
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
    EXPECT_EQ(r.source, c.json.find("\"url\"") != std::string::npos    ? Source::kLink
                        : c.json.find("\"html\"") != std::string::npos ? Source::kPage
                                                                       : Source::kText);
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

// `levels` levels of nesting: `head`, then `levels` copies of `open`, then
// `inner`, then `levels` copies of `close`, then `tail`.
std::string Nested(std::string_view head, int levels, std::string_view open, std::string_view inner,
                   std::string_view close, std::string_view tail) {
  std::string json(head);
  for (int i = 0; i < levels; ++i) json += open;
  json += inner;
  for (int i = 0; i < levels; ++i) json += close;
  return json += tail;
}

// Nesting is bounded: kMaxJsonDepth levels (the request object being the
// first) read as before, one more is bad JSON naming the bracket that went
// past, wherever the nesting is. A fault nlohmann meets before that bracket
// keeps its own message.
TEST(ParseRequestTest, NestingIsBounded) {
  constexpr int kAtLimit = kMaxJsonDepth - 1;  // inside the request object
  const std::string kPast = "bad JSON: nesting deeper than 512 levels at byte offset ";
  const std::string kIdHead = R"({"text":"the","id":)";
  const std::string kObjectHead = R"({"x":)";
  struct Case {
    const char* why;
    std::string json;
    std::string error;  // "" for a request that runs
    std::optional<std::size_t> offset = std::nullopt;
    std::optional<std::string> id = std::nullopt;
  };
  const Case kCases[] = {
      {"id at the limit, written back compact", Nested(kIdHead, kAtLimit, "[ ", "1", " ]", "}"), "", std::nullopt,
       Nested("", kAtLimit, "[", "1", "]", "")},
      {"id one past", Nested(kIdHead, kAtLimit + 1, "[", "1", "]", "}"), kPast + "530", 530},
      {"id 70,000 deep", Nested(kIdHead, 70000, "[", "", "]", "}"), kPast + "530", 530},
      {"object id one past", Nested(R"({"text":"the","id":)", kAtLimit + 1, R"({"a":)", "1", "}", "}"),
       kPast + "2574", 2574},
      {"another member at the limit", Nested(R"({"text":"the","x":)", kAtLimit, R"({"a":)", "1", "}", "}"), ""},
      {"another member one past, before the text",
       Nested(R"({"x":)", kAtLimit + 1, "[", "", "]", R"(,"text":"the"})"), kPast + "516", 516},
      {"no text, at the limit", Nested(kObjectHead, kAtLimit, "[", "", "]", "}"), "missing \"text\""},
      {"no text, one past", Nested(kObjectHead, kAtLimit + 1, "[", "", "]", "}"), kPast + "516", 516},
      {"not an object, at the limit", Nested("", kMaxJsonDepth, "[", "", "]", ""), "not a JSON object"},
      {"not an object, one past and never closed", std::string(100000, '['), kPast + "512", 512},
      {"brackets in strings do not count",
       Nested(R"({"text":"the","x":")", 600, "[\\\"{", "", "", R"("})"), ""},
      {"a string closed after escaped backslashes",
       Nested(R"({"text":"the","x":["\\\\",)", kAtLimit, "[", "", "]", "]}"), kPast + "536", 536},
      {"an earlier fault keeps nlohmann's message", Nested(R"({"text":tru,"x":)", 100000, "[", "", "]", "}"),
       ParseRequest(R"({"text":tru,"x":[]})", {}).error},
      {"an earlier number too large", Nested(R"({"text":"the","n":1e400,"x":)", 100000, "[", "", "]", "}"),
       "bad JSON: number overflow parsing '1e400'"},
      {"a fault at the bracket that goes past", R"({"x":)" + std::string(kAtLimit - 1, '[') + "{[",
       "bad JSON: parse error at line 1, column 517: syntax error while parsing object key - unexpected '['; "
       "expected string literal"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Request r = ParseRequest(c.json, {});
    ExpectMatches(r.error, c.error);
    if (c.offset) {
      EXPECT_EQ(r.fault, Fault::kBadJson);
    }
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_EQ(r.id, c.id);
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
      {"an id nested to the limit", Nested(R"({"text":"the","id":)", kMaxJsonDepth - 1, "[", "1", "]", "}"), true,
       R"({"id":)" + Nested("", kMaxJsonDepth - 1, "[", "1", "]", "") + R"(,"language":"english",...)"},
      {"an id nested 70,000 deep", Nested(R"({"text":"the","id":)", 70000, "[", "1", "]", "}"), false,
       R"({"line":8,"error":"bad JSON: nesting deeper than 512 levels at byte offset 530"})"},
      {"a page: its article under its headline", R"({"id":9,"html":)" + JsonString(kPage) + "}", true,
       R"({"id":9,)" + ToJson(*SummarizePage(kPage, {}, {.length = 300, .explain = true})).substr(1)},
      {"a page's meta charset is not read: the string is text", R"({"html":)" + JsonString(kGbkLabelledPage) + "}",
       true, ToJson(*SummarizePage(kGbkLabelledPage, {.charset = "utf-8"}, {.length = 300, .explain = true}))},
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

// A "url" is fetched by the front end's fetcher, and its page summarised
// as the fetch names it; without a fetcher, the line says so.
TEST(SummariseJsonLineTest, FetchesALinkThroughTheFrontEnd) {
  // The page in GBK, as a server would send it: the fetched charset decodes it.
  const std::string gbk = EncodeGb18030(kPage);
  const LinkFetcher fetcher = [&](std::string_view url) -> std::variant<LinkedPage, std::string> {
    if (url == "https://example.com/gbk") return LinkedPage{gbk, "gbk", "https://example.com/final"};
    return std::string("HTTP status 404 Not Found");
  };
  const std::string page_summary = ToJson(*SummarizePage(kPage, {.charset = "utf-8"}, {.length = 200}));
  struct Case {
    const char* why;
    LinkFetcher fetch;
    std::string line;
    bool ran;
    std::string want;
  };
  const Case kCases[] = {
      {"fetched and read in its charset", fetcher, R"({"id":1,"url":"https://example.com/gbk","length":200})", true,
       R"({"id":1,)" + page_summary.substr(1)},
      {"the fetch's error, after the address", fetcher, R"({"id":2,"url":"https://example.com/gone"})", false,
       R"({"id":2,"line":1,"error":"https://example.com/gone: HTTP status 404 Not Found"})"},
      {"nothing fetches here", nullptr, R"({"url":"https://example.com/gbk"})", false,
       R"({"line":1,"error":"\"url\" is not fetched here: give the page as \"html\""})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string out;
    EXPECT_EQ(SummariseJsonLine(std::string(c.line), 1, {.length = 300, .fetch = c.fetch}, out), c.ran);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
}  // namespace qilvo::json_lines
