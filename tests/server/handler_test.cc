// Tests for the server's handler: requests in, responses out, no socket.
#include "server/handler.h"

#include <gtest/gtest.h>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/verb.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "server/embedded.h"
#include "tests/testing/articles.h"

namespace qilvo::server {
namespace {

namespace http = boost::beast::http;
using engine::testing::SampleUtf8;
using Json = nlohmann::json;

// Cases that pass this as the server's key make every guarded route demand it as a Bearer token.
constexpr std::string_view kKey = "s3cret";

struct Header {
  http::field field;
  std::string value;
};

// A request as a client sends it; Content-Length from the body unless the
// headers give one (or say chunked), and none at all when `length` is false.
Request Make(http::verb method, std::string target, std::string body = {}, std::vector<Header> headers = {},
             bool length = true) {
  // Version 11 is HTTP/1.1, which needs a Host header, so Make always sets one. The case without
  // Host builds its request by hand instead.
  Request r{method, target, 11};
  r.set(http::field::host, "127.0.0.1");
  for (const Header& h : headers) r.set(h.field, h.value);
  // Caller headers are set first so that a given Content-Length, or Transfer-Encoding: chunked,
  // stops the computed length from being added. This is what lets the cases send a length that
  // disagrees with the body.
  if (length && r.find(http::field::content_length) == r.end() && !r.chunked()) r.content_length(body.size());
  // The body is set after the length for the same reason: the header may state a size the body
  // does not have.
  r.body() = std::move(body);
  return r;
}

// The body is compact JSON from dump(), sent with Content-Type application/json.
Request PostJson(std::string target, const Json& body, std::vector<Header> headers = {}) {
  headers.push_back({http::field::content_type, "application/json"});
  return Make(http::verb::post, std::move(target), body.dump(), std::move(headers));
}

Request PostText(std::string target, std::string body, std::string content_type = "text/plain",
                 std::vector<Header> headers = {}) {
  headers.push_back({http::field::content_type, std::move(content_type)});
  return Make(http::verb::post, std::move(target), std::move(body), std::move(headers));
}

class HandlerTest : public ::testing::Test {
 protected:
  // The key is reset on every call, so a case that gives no key runs with an empty one even after
  // a case that gave a key.
  Response Send(Request request, std::string_view key = {}) {
    context_.api_key = std::string(key);
    // The method is read before the request is moved into Handle.
    const bool head = request.method() == http::verb::head;
    Response r = Handle(std::move(request), context_);
    // Every response says what it holds and how long it is (HEAD: the
    // length of what GET would give).
    EXPECT_NE(r.find(http::field::content_type), r.end());
    // A HEAD response has an empty body but carries GET's Content-Length, so the
    // length-matches-body check is skipped for it.
    if (!head) {
      EXPECT_EQ(r[http::field::content_length], std::to_string(r.body().size()));
    }
    return r;
  }

  // metrics_ is declared before context_ so that it is constructed before context_ stores its
  // address. The body cap here is 1 << 20, which is 1048576 bytes.
  Metrics metrics_{RouteLabels()};
  HandlerContext context_{std::string(), 1 << 20, &metrics_};
};

// Gbk turns a UTF-8 sample into GB18030 bytes, used as a body that is not UTF-8.
std::string Gbk(std::string_view utf8) { return EncodeGb18030(utf8); }

TEST_F(HandlerTest, BadRequestsGetTheirStatusAndKind) {
  const std::string gbk = Gbk(SampleUtf8("default_article"));
  const Header key{http::field::authorization, "Bearer " + std::string(kKey)};
  struct Case {
    const char* why;
    Request request;
    unsigned status;
    std::string_view kind;
    // Offsets are bytes into the text that failed. In "{\"text\": \"caf\xE9\"}" the bad byte sits
    // at index 13. In the JSON NUL case the offset is 3, counted in the decoded string and not in
    // the escaped body.
    std::optional<std::size_t> offset = std::nullopt;
    // A non-empty api_key makes Send configure the server with that key for this case.
    std::string_view api_key = {};
  };
  const Case kCases[] = {
      // The article
      {"GBK bytes said to be UTF-8", PostText("/v1/summarize", gbk, "text/plain; charset=utf-8"), 400, "invalid_utf8",
       0},
      {"bytes of no encoding", PostText("/v1/summarize", "abc\x80\xFF"), 400, "not_text", 3},
      {"NUL in a raw body", PostText("/v1/summarize", std::string("the\0end", 7)), 400, "nul_byte", 3},
      {"NUL in the JSON text", PostJson("/v1/summarize", {{"text", std::string("the\0end", 7)}}), 400, "nul_byte", 3},
      {"invalid UTF-8 in a JSON body",
       Make(http::verb::post, "/v1/summarize", "{\"text\": \"caf\xE9\"}", {{http::field::content_type, "application/json"}}),
       400, "invalid_utf8", 13},
      {"invalid UTF-8 in a query title", PostText("/v1/summarize?title=%C0", "the end"), 400, "invalid_utf8", 0},
      {"length not offered (JSON)", PostJson("/v1/summarize", {{"text", "the end"}, {"length", 250}}), 400,
       "invalid_length"},
      {"length not offered (query)", PostText("/v1/summarize?length=250", "the end"), 400, "invalid_length"},
      {"length not a number (query)", PostText("/v1/summarize?length=2x0", "the end"), 400, "bad_field"},
      // The JSON
      {"malformed JSON", Make(http::verb::post, "/v1/summarize", "{\"text\": ", {{http::field::content_type, "application/json"}}),
       400, "bad_json"},
      {"not an object", PostJson("/v1/summarize", Json::array({"the end"})), 400, "bad_json"},
      {"no text", PostJson("/v1/summarize", {{"title", "t"}}), 400, "bad_field"},
      {"text of the wrong type", PostJson("/v1/summarize", {{"text", 5}}), 400, "bad_field"},
      {"title of the wrong type", PostJson("/v1/summarize", {{"text", "the end"}, {"title", Json::array()}}), 400,
       "bad_field"},
      {"explain of the wrong type", PostJson("/v1/summarize", {{"text", "the end"}, {"explain", "yes"}}), 400,
       "bad_field"},
      {"query beside a JSON body", PostJson("/v1/summarize?length=300", {{"text", "the end"}}), 400, "bad_field"},
      {"unknown query parameter", PostText("/v1/summarize?lenght=300", "the end"), 400, "bad_field"},
      {"broken percent escape", PostText("/v1/summarize?title=%E6%9", "the end"), 400, "bad_field"},
      // The message
      {"huge Content-Length, tiny body",
       PostText("/v1/summarize", "the end", "text/plain", {{http::field::content_length, "999999999999"}}), 413,
       "body_too_large"},
      {"a body that stops early",
       PostText("/v1/summarize", "the end", "text/plain", {{http::field::content_length, "100"}}), 400,
       "incomplete_body"},
      {"Content-Length not a number", PostText("/v1/summarize", "x", "text/plain", {{http::field::content_length, "1e3"}}),
       400, "bad_request"},
      {"a coding other than chunked",
       PostText("/v1/summarize", "the end", "text/plain", {{http::field::transfer_encoding, "gzip"}}), 400,
       "bad_request"},
      {"chunked, then another coding",
       PostText("/v1/summarize", "the end", "text/plain", {{http::field::transfer_encoding, "chunked, identity"}}), 400,
       "bad_request"},
      {"chunks and a Content-Length",
       PostText("/v1/summarize", "the end", "text/plain",
                {{http::field::transfer_encoding, "chunked"}, {http::field::content_length, "7"}}),
       400, "bad_request"},
      {"HTTP/1.1 without Host", [] {
         // This request is built without Make, so it has no Host header.
         Request r{http::verb::get, "/healthz", 11};
         return r;
       }(), 400, "bad_request"},
      {"no length, no chunks", Make(http::verb::post, "/v1/summarize", "", {{http::field::content_type, "text/plain"}}, false),
       411, "length_required"},
      {"charset Qilvo does not read", PostText("/v1/summarize", "the end", "text/plain; charset=latin1"), 415,
       "unsupported_media_type"},
      {"media type not read", PostText("/v1/summarize", "<a/>", "application/xml"), 415, "unsupported_media_type"},
      {"no media type", Make(http::verb::post, "/v1/summarize", "the end"), 415, "unsupported_media_type"},
      {"JSON in another charset", PostText("/v1/summarize", "{}", "application/json; charset=gbk"), 415,
       "unsupported_media_type"},
      {"a GBK batch", PostText("/v1/summarize/batch", "{}", "application/x-ndjson; charset=gbk"), 415,
       "unsupported_media_type"},
      {"decode takes no JSON", PostText("/v1/decode", "{}", "application/json"), 415, "unsupported_media_type"},
      // Routes, methods, keys
      {"no such route", Make(http::verb::get, "/v2/summarize"), 404, "not_found"},
      {"a trailing slash is another path", Make(http::verb::get, "/healthz/"), 404, "not_found"},
      {"GET on a POST route", Make(http::verb::get, "/v1/summarize"), 405, "method_not_allowed"},
      {"POST on a GET route", PostText("/metrics", "x"), 405, "method_not_allowed"},
      {"no key", PostText("/v1/summarize", "the end"), 401, "unauthorized", std::nullopt, kKey},
      {"wrong key", PostText("/v1/summarize", "the end", "text/plain", {{http::field::authorization, "Bearer nope"}}),
       401, "unauthorized", std::nullopt, kKey},
      {"a key of the right length but wrong",
       PostText("/v1/summarize", "the end", "text/plain", {{http::field::authorization, "Bearer s3creT"}}), 401,
       "unauthorized", std::nullopt, kKey},
      {"metrics want the key", Make(http::verb::get, "/metrics"), 401, "unauthorized", std::nullopt, kKey},
      {"with the key, a wrong type is still wrong", PostJson("/v1/summarize", {{"text", 5}}, {key}), 400, "bad_field",
       std::nullopt, kKey},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Response r = Send(c.request, c.api_key);
    EXPECT_EQ(r.result_int(), c.status) << r.body();
    EXPECT_EQ(r[http::field::content_type], "application/json");
    // Parsing with exceptions off yields a discarded value on bad input. The ASSERT below then
    // fails and prints the body instead of throwing.
    const Json body = Json::parse(r.body(), nullptr, false);
    ASSERT_TRUE(body.contains("error")) << r.body();
    EXPECT_EQ(body["error"]["kind"], c.kind);
    EXPECT_FALSE(body["error"]["message"].get<std::string>().empty());
    // When a case gives no offset, the error object must not contain one at all.
    if (c.offset) {
      EXPECT_EQ(body["error"]["offset"], *c.offset);
    } else {
      EXPECT_FALSE(body["error"].contains("offset"));
    }
  }
}

TEST_F(HandlerTest, RefusalsCarryTheirHeaders) {
  // Refusals carry the headers that explain them: a 405 lists the methods the route allows, and a
  // 401 names the Bearer scheme.
  Response r = Send(Make(http::verb::put, "/v1/summarize/batch"));
  EXPECT_EQ(r[http::field::allow], "POST");
  r = Send(Make(http::verb::post, "/healthz"));
  EXPECT_EQ(r[http::field::allow], "GET, HEAD");
  r = Send(Make(http::verb::get, "/openapi.json"), kKey);
  EXPECT_EQ(r[http::field::www_authenticate], "Bearer");
}

TEST_F(HandlerTest, TheKeyOpensEveryRouteAndThePageNeedsNone) {
  // The lowercase scheme and the double space show that the scheme is matched without regard to
  // case and that extra spaces before the key are accepted.
  const Header key{http::field::authorization, "bearer  " + std::string(kKey)};
  // These routes answer 200 without any Authorization header, even though a key is configured.
  for (const char* target : {"/", "/page.css", "/page.js", "/healthz"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Send(Make(http::verb::get, target), kKey).result_int(), 200);
  }
  for (const char* target : {"/metrics", "/openapi.json"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Send(Make(http::verb::get, target, "", {key}), kKey).result_int(), 200);
  }
  EXPECT_EQ(Send(PostText("/v1/summarize", "the end", "text/plain", {key}), kKey).result_int(), 200);
}

TEST_F(HandlerTest, ASummaryIsTheLibrarysJson) {
  const std::string article = SampleUtf8("default_article");
  const std::string title = SampleUtf8("default_title");
  // The expected answer is the library's own JSON for the same options, plus a newline. The extra
  // "id" field in the request below does not change the single-article answer.
  const std::string want = ToJson(*Summarize(article, {.title = title, .length = 300, .explain = true})) + "\n";

  const Response json = Send(PostJson("/v1/summarize", {{"text", article}, {"title", title}, {"length", 300},
                                                        {"explain", true}, {"id", "ignored"}}));
  EXPECT_EQ(json.result_int(), 200);
  EXPECT_EQ(json[http::field::content_type], "application/json");
  EXPECT_EQ(json.body(), want);

  // The same article raw, as GBK bytes left to detection and as named
  // UTF-8, with the headline percent-encoded in the query.
  std::string query = "/v1/summarize?length=300&explain=true&title=";
  // Every byte of the title is percent-encoded from its two nibbles: c >> 4 gives the high digit
  // and c & 15 the low one, so byte 0xE6 becomes "%E6".
  for (const unsigned char c : title) {
    const char* hex = "0123456789ABCDEF";
    query += std::string{'%', hex[c >> 4], hex[c & 15]};
  }
  // No charset is given here, so the GBK bytes are left to detection. The next two requests name
  // the charset, once as UTF-8 in capitals and once as a quoted "gbk", and all three must give the
  // same answer.
  EXPECT_EQ(Send(PostText(query, Gbk(article))).body(), want);
  EXPECT_EQ(Send(PostText(query, article, "text/plain; charset=UTF-8")).body(), want);
  EXPECT_EQ(Send(PostText(query, Gbk(article), "text/plain; charset=\"gbk\"")).body(), want);

  // Defaults: length 200, no explain, no headline.
  EXPECT_EQ(Send(PostJson("/v1/summarize", {{"text", article}})).body(), ToJson(*Summarize(article)) + "\n");
  EXPECT_EQ(Send(PostText("/v1/summarize", article)).body(), ToJson(*Summarize(article)) + "\n");
}

TEST_F(HandlerTest, ABatchAnswersEveryLineInOrder) {
  const std::string article = SampleUtf8("sample3_article");
  const std::string body = Json({{"text", article}, {"id", 7}}).dump() + "\n" +  // a summary, id first
                           "not json\n" +                                        // an inline error
                           "\n" +                                                 // an empty line
                           Json({{"text", article}, {"length", 500}}).dump();     // no final line break
  // The query's length=300 applies to every line that names no length. The fourth line overrides
  // it with its own 500.
  const Response r = Send(PostText("/v1/summarize/batch?length=300", body, "application/x-ndjson"));
  EXPECT_EQ(r.result_int(), 200);
  EXPECT_EQ(r[http::field::content_type], "application/x-ndjson");
  std::vector<std::string> lines;
  // The response is split at each '\n'. A trailing piece with no newline would be dropped, so
  // getting 4 lines also proves that every answer line is terminated.
  for (std::size_t start = 0, end; (end = r.body().find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(r.body().substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 4u) << r.body();
  // A line's id is written first, followed by the summary's JSON without its opening brace.
  EXPECT_EQ(lines[0], "{\"id\":7," + ToJson(*Summarize(article, {.length = 300})).substr(1));
  // A bad line and an empty line each get an error line carrying their 1-based line number, in
  // place, without stopping the batch.
  EXPECT_EQ(Json::parse(lines[1])["line"], 2);
  EXPECT_EQ(Json::parse(lines[2])["line"], 3);
  EXPECT_EQ(lines[3], ToJson(*Summarize(article, {.length = 500})));
}

// An id nested 70,000 deep once overflowed the stack of the worker writing
// it back and ended the server: now it is bad JSON, at the bracket past 512
// levels, on the one-article route and as a line of a batch; 512 levels
// still run.
TEST_F(HandlerTest, NestingTooDeepIsBadJson) {
  const std::string head = R"({"text": "the x", "id": )";
  const auto nested = [&head](int levels) {
    return head + std::string(levels, '[') + std::string(levels, ']') + "}";
  };
  // The object is level 1, and the first '[' sits at index head.size() and opens level 2. The
  // bracket at head.size() + k opens level k + 2, so k = 511 opens level 513.
  const std::size_t past = head.size() + 511;  // the bracket that opens level 513
  const std::string message = "bad JSON: nesting deeper than 512 levels at byte offset " + std::to_string(past);

  const Header json_type{http::field::content_type, "application/json"};
  Response r = Send(Make(http::verb::post, "/v1/summarize", nested(70000), {json_type}));
  EXPECT_EQ(r.result_int(), 400);
  EXPECT_EQ(Json::parse(r.body()), Json({{"error", {{"kind", "bad_json"}, {"message", message}, {"offset", past}}}}));
  // 511 brackets inside the object make exactly 512 levels, which is still accepted.
  r = Send(Make(http::verb::post, "/v1/summarize", nested(511), {json_type}));
  EXPECT_EQ(r.result_int(), 200) << r.body();

  // The third line ends in CRLF and must give the same error as the second line.
  r = Send(PostText("/v1/summarize/batch", nested(511) + "\n" + nested(70000) + "\n" + nested(70000) + "\r\n",
                    "application/x-ndjson"));
  EXPECT_EQ(r.result_int(), 200);
  // The deep id is echoed in full ahead of the summary, whose first key is "language".
  const std::string deep_id = "{\"id\":" + std::string(511, '[') + std::string(511, ']') + ",";
  EXPECT_TRUE(r.body().starts_with(deep_id + "\"language\":\"english\",")) << r.body().substr(0, 1200);
  // In a batch, each error line holds the message string under "error", rather than the
  // kind/message/offset object the single route returns.
  const std::string errors = r.body().substr(r.body().find('\n') + 1);
  EXPECT_EQ(errors, "{\"line\":2,\"error\":" + Json(message).dump() + "}\n{\"line\":3,\"error\":" +
                        Json(message).dump() + "}\n");
}

TEST_F(HandlerTest, DecodeGivesTheTextAsTheWindowWouldOpenIt) {
  const std::string article = SampleUtf8("default_article");
  const Response r = Send(PostText("/v1/decode", Gbk(article)));
  EXPECT_EQ(r.result_int(), 200);
  // The decode route returns exactly what DecodeText makes of the same bytes.
  EXPECT_EQ(Json::parse(r.body())["text"], *DecodeText(Gbk(article)));
  EXPECT_EQ(Json::parse(Send(PostText("/v1/decode", std::string("a\0b", 3))).body())["error"]["kind"], "nul_byte");
}

TEST_F(HandlerTest, TheOtherRoutes) {
  Response r = Send(Make(http::verb::get, "/healthz"));
  EXPECT_EQ(Json::parse(r.body()), Json({{"status", "ok"}, {"version", Version()}, {"fetch", false}}));

  r = Send(Make(http::verb::get, "/"));
  EXPECT_EQ(r[http::field::content_type], "text/html; charset=utf-8");
  // The selector's entries come from the window's table, the first chosen.
  EXPECT_NE(r.body().find("<option value=\"200\" selected>&lt;200字 英文x2</option>"), std::string::npos);
  EXPECT_NE(r.body().find("<option value=\"500\">&lt;500字 英文x2</option>"), std::string::npos);
  EXPECT_EQ(r.body().find("<!--length-options-->"), std::string::npos);

  // HEAD: the same head, no body.
  const std::size_t page_size = r.body().size();
  r = Send(Make(http::verb::head, "/"));
  EXPECT_TRUE(r.body().empty());
  // HEAD gives the Content-Length of the GET page, with no body.
  EXPECT_EQ(r[http::field::content_length], std::to_string(page_size));

  r = Send(Make(http::verb::get, "/metrics"));
  // This is the Prometheus text exposition type, version 0.0.4.
  EXPECT_EQ(r[http::field::content_type], "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_NE(r.body().find("# TYPE qilvo_http_requests_total counter"), std::string::npos);

  // The query string is ignored on this route.
  r = Send(Make(http::verb::get, "/openapi.json?x=1"));
  EXPECT_EQ(r.body(), embedded::kOpenApiJson);
}

TEST_F(HandlerTest, TheOpenApiDocumentNamesEveryRouteAndErrorKind) {
  const Json doc = Json::parse(embedded::kOpenApiJson);
  EXPECT_TRUE(doc["openapi"].get<std::string>().starts_with("3."));
  for (const RouteInfo& route : Routes()) {
    SCOPED_TRACE(route.path);
    ASSERT_TRUE(doc["paths"].contains(route.path));
    const Json& item = doc["paths"][std::string(route.path)];
    // POST-only routes need a post operation. Every other route needs both get and head.
    if (route.methods == "POST") {
      EXPECT_TRUE(item.contains("post"));
    } else {
      EXPECT_TRUE(item.contains("get") && item.contains("head"));
    }
  }
  // Every status the server gives has its response described.
  for (const ErrorKindInfo& k : ErrorKinds()) {
    SCOPED_TRACE(k.name);
    const std::string status = std::to_string(static_cast<unsigned>(k.status));
    bool described = false;
    for (const auto& [path, item] : doc["paths"].items()) {
      // A status counts as described once any operation on any path lists it among its responses.
      for (const auto& [method, operation] : item.items()) described = described || operation["responses"].contains(status);
    }
    // 404 is exempt here because unknown paths appear under no path. It is covered instead by the
    // NotFound component checked below.
    EXPECT_TRUE(described || status == "404") << status;
  }
  EXPECT_TRUE(doc["components"]["responses"].contains("NotFound"));
  std::vector<std::string> kinds;
  for (const ErrorKindInfo& k : ErrorKinds()) kinds.emplace_back(k.name);
  // The enum must match the error kind names exactly and in the same order.
  EXPECT_EQ(doc["components"]["schemas"]["Error"]["properties"]["error"]["properties"]["kind"]["enum"], Json(kinds));
}

TEST_F(HandlerTest, SummariesCountInTheMetrics) {
  Send(PostText("/v1/summarize", "the end"));
  Send(PostText("/v1/summarize/batch", "{\"text\": \"the\"}\n{\"text\": \"the end\"}\nbad\n", "application/x-ndjson"));
  const std::string text = metrics_.Text();
  EXPECT_NE(text.find("qilvo_articles_summarized_total 3\n"), std::string::npos) << text;
  // Article bytes count what arrived for each article. That is the raw 7-byte body on the single
  // route, and each whole JSON line in the batch: 15 bytes and 19 bytes. The "bad" line counts
  // toward neither total, which is why the article count is 3.
  EXPECT_NE(text.find("qilvo_article_bytes_total " + std::to_string(7 + 15 + 19) + "\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace qilvo::server
