// server/handler.cc: routes, admission, and the answers.
#include "server/handler.h"

#include <algorithm>
#include <array>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/verb.hpp>
#include <cctype>
#include <charconv>
#include <new>
#include <nlohmann/json.hpp>

#include "api/json_lines.h"
#include "api/length_list.h"
#include "server/batch.h"
#include "server/embedded.h"
#include "server/page.h"
#include "server/request_head.h"

namespace qilvo::server {
namespace {

namespace http = boost::beast::http;

// These strings double as the Allow header's value, and Admit tells a GET route from a POST route
// by comparing a route's methods with kGet.
constexpr std::string_view kGet = "GET, HEAD";
constexpr std::string_view kPost = "POST";

// The page route must stay first: FindRoute returns kRoutes[0] for any embedded page file. The
// last field says whether the route asks for the API key.
constexpr RouteInfo kRoutes[] = {
    {Route::kPage, "/", kGet, false},
    {Route::kHealth, "/healthz", kGet, false},
    {Route::kMetrics, "/metrics", kGet, true},
    {Route::kOpenApi, "/openapi.json", kGet, true},
    {Route::kSummarize, "/v1/summarize", kPost, true},
    {Route::kBatch, "/v1/summarize/batch", kPost, true},
    {Route::kDecode, "/v1/decode", kPost, true},
    {Route::kExtract, "/v1/extract", kPost, true},
};

// Label i names route i by its path, and one extra label, "other", sits last. With 8 routes there
// are 9 labels and "other" is at index 8, the index the connection records until a route is known.
constexpr std::array<std::string_view, std::size(kRoutes) + 1> kRouteLabels = [] {
  std::array<std::string_view, std::size(kRoutes) + 1> labels{};
  for (std::size_t i = 0; i < std::size(kRoutes); ++i) labels[i] = kRoutes[i].path;
  labels.back() = "other";
  return labels;
}();

constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kJsonLinesType = "application/x-ndjson";
// What the batch route reads as JSON lines, besides kJsonLinesType.
constexpr std::string_view kOtherJsonLinesTypes[] = {"application/jsonl", "application/json", "text/plain"};
// Web pages, as served or saved.
constexpr std::string_view kPageTypes[] = {"text/html", "application/xhtml+xml"};

// An exact match against the two page types; a charset is kept apart in MediaType and plays no
// part here.
bool IsPageType(std::string_view type) {
  return std::find(std::begin(kPageTypes), std::end(kPageTypes), type) != std::end(kPageTypes);
}

// Page files are tried first, so every path FindPageFile knows answers as the page route. Any
// other path must equal a route's path exactly; the caller passes the path without its query.
const RouteInfo* FindRoute(std::string_view path) {
  if (FindPageFile(path) != nullptr) return &kRoutes[0];
  for (const RouteInfo& r : kRoutes) {
    if (r.path == path) return &r;
  }
  return nullptr;
}

// Every success answer goes through here: status 200, the given type, and Content-Length set from
// the body.
Response Reply(std::string_view content_type, std::string body, unsigned version) {
  Response response{http::status::ok, version};
  response.set(http::field::content_type, content_type);
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

// "Authorization: Bearer KEY", compared in time that does not depend on
// where the bytes first differ.
bool KeyMatches(std::string_view authorization, std::string_view key) {
  // The scheme is matched without regard to case, so "Bearer ", "bearer " and "BEARER " all pass,
  // and the space after it is required.
  constexpr std::string_view kScheme = "bearer ";
  if (authorization.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (static_cast<char>(std::tolower(static_cast<unsigned char>(authorization[i]))) != kScheme[i]) return false;
  }
  // Spaces around the key are trimmed, so "Bearer   KEY " matches the key "KEY".
  std::string_view given = authorization.substr(kScheme.size());
  while (!given.empty() && given.front() == ' ') given.remove_prefix(1);
  while (!given.empty() && given.back() == ' ') given.remove_suffix(1);
  // The length check returns early, so timing depends on the given key's length but not on its
  // content.
  if (given.size() != key.size()) return false;
  // XOR of each byte pair is ORed in, so difference stays 0 only if every byte is equal, and the
  // loop always runs over the whole key.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  return difference == 0;
}

// The one Transfer-Encoding read here is "chunked" alone: a body in any
// other coding (or in chunked with another on top) cannot be read, and
// since its end cannot be found either, it is refused and the connection
// closed, so that none of its bytes is ever taken for a next request
// (RFC 9112, section 6.3).
bool OnlyChunked(const RequestHead& head) {
  // Two Transfer-Encoding header lines are refused, even if each says chunked.
  if (head.count(http::field::transfer_encoding) != 1) return false;
  const http::token_list codings{head[http::field::transfer_encoding]};
  // n counts the codings and chunked reflects only the last one: "gzip, chunked" gives n = 2 and
  // is refused, while "Chunked" alone passes through iequals.
  int n = 0;
  bool chunked = false;
  for (const auto& coding : codings) {
    ++n;
    chunked = boost::beast::iequals(coding, "chunked");
  }
  return n == 1 && chunked;
}

// Reads the query parameters a route takes into `a`: "title", "length" and
// "explain" as `allowed` says.
std::optional<Problem> ReadQuery(std::string_view query, bool title_allowed, bool length_allowed, Admission& a) {
  // A "url" in the query is read only for a web page body, which is why callers set a.form before
  // calling here.
  const bool url_allowed = a.form == BodyForm::kHtml;
  const std::optional<std::vector<QueryParameter>> params = ParseQuery(query);
  if (!params) return Problem{ErrorKind::kBadField, "the query holds a % not followed by two hex digits"};
  // Added to the unexpected-parameter message only for JSON bodies, whose options belong inside
  // the object.
  const std::string where = a.form == BodyForm::kJson ? " (with a JSON body, give it in the object)" : "";
  // A name given twice keeps its last value: "title=a&title=b" leaves "b".
  for (const QueryParameter& p : *params) {
    if (p.name == "title" && title_allowed) {
      a.title = p.value;
    } else if (p.name == "url" && url_allowed) {
      a.url = p.value;
    } else if (p.name == "length" && length_allowed) {
      int length = 0;
      const char* end = p.value.data() + p.value.size();
      // The whole value must parse: "12x" fails on ptr, "" on the empty check, "+5" on from_chars
      // itself, and a number too large for int fails with result_out_of_range.
      const std::from_chars_result r = std::from_chars(p.value.data(), end, length);
      if (p.value.empty() || r.ec != std::errc() || r.ptr != end) {
        return Problem{ErrorKind::kBadField, "length=" + p.value + " is not a whole number"};
      }
      // A whole number still has to be one of kLengths; otherwise the answer is invalid_length,
      // listing the lengths offered.
      if (std::find(std::begin(kLengths), std::end(kLengths), length) == std::end(kLengths)) {
        return Problem{ErrorKind::kInvalidLength, "length=" + p.value + " is not one of " + LengthList()};
      }
      a.length = length;
    } else if (p.name == "explain" && length_allowed) {
      // A bare "explain", with no value, counts as true.
      if (p.value == "true" || p.value == "1" || p.value.empty()) {
        a.explain = true;
      } else if (p.value == "false" || p.value == "0") {
        a.explain = false;
      } else {
        return Problem{ErrorKind::kBadField, "explain=" + p.value + " is not true or false"};
      }
    } else {
      // Any other name, or an allowed name on a route that does not take it, is refused rather
      // than ignored.
      return Problem{ErrorKind::kBadField, "unexpected query parameter \"" + p.name + "\"" + where};
    }
  }
  return std::nullopt;
}

// The body's form and the query, for a route that takes a body.
std::optional<Problem> ReadBodyForm(Route route, const MediaType& media, std::string_view query, Admission& a) {
  // Names what was sent in the 415 message, "(none)" when there was no Content-Type, and what to
  // send instead.
  const auto unsupported = [&](std::string_view wanted) {
    return Problem{ErrorKind::kUnsupportedMediaType,
                   "Content-Type " + (media.type.empty() ? std::string("(none)") : media.type) +
                       (media.charset.empty() ? "" : "; charset=" + media.charset) + " is not read here; send " +
                       std::string(wanted)};
  };
  switch (route) {
    case Route::kSummarize:
    case Route::kDecode: {
      // Only /v1/summarize takes JSON and web pages; /v1/decode takes text alone, or octet-stream.
      const bool json_allowed = route == Route::kSummarize;
      const std::string_view wanted = json_allowed ? "application/json, the article as text/plain with an optional "
                                                     "charset (utf-8, gbk, gb18030), or a web page as text/html"
                                                   : "the text as text/plain with an optional charset (utf-8, gbk, "
                                                     "gb18030)";
      // The order of tests matters: page types first, then JSON, then plain text with its charset.
      if (json_allowed && IsPageType(media.type)) {
        a.form = BodyForm::kHtml;
        a.charset = media.charset;
        return ReadQuery(query, true, true, a);
      }
      if (json_allowed && media.type == kJsonType) {
        // JSON is read only as UTF-8: a charset other than utf-8 or utf8 is refused, and none is
        // taken as UTF-8.
        if (!media.charset.empty() && media.charset != "utf-8" && media.charset != "utf8") return unsupported(wanted);
        a.form = BodyForm::kJson;
        return ReadQuery(query, false, false, a);
      }
      if (media.type != "text/plain" && !(route == Route::kDecode && media.type == "application/octet-stream")) {
        return unsupported(wanted);
      }
      a.form = BodyForm::kText;
      // Without a charset, a.encoding is left as Admission sets it; with one, the name must be an
      // encoding ParseEncodingName knows.
      if (!media.charset.empty()) {
        const std::optional<Encoding> encoding = ParseEncodingName(media.charset);
        if (!encoding) {
          return Problem{ErrorKind::kUnsupportedMediaType,
                         "charset " + media.charset + " is not one Qilvo reads: utf-8, gbk or gb18030, or none "
                                                      "to let Qilvo tell"};
        }
        a.encoding = *encoding;
      }
      // Title, length and explain are read only for summarize; for decode both flags are false, so
      // any query parameter there is refused.
      return ReadQuery(query, route == Route::kSummarize, route == Route::kSummarize, a);
    }
    case Route::kExtract: {
      // Extract takes JSON (whose "html" or "url" is read later) or the page itself; no query
      // parameter but a page's "url" is allowed.
      if (media.type == kJsonType) {
        if (!media.charset.empty() && media.charset != "utf-8" && media.charset != "utf8") {
          return unsupported("application/json in UTF-8");
        }
        a.form = BodyForm::kJson;
        return ReadQuery(query, false, false, a);
      }
      if (!IsPageType(media.type) && media.type != "application/octet-stream") {
        return unsupported("a web page as text/html, with its charset when known, or application/json with "
                           "\"html\" or \"url\"");
      }
      a.form = BodyForm::kHtml;
      a.charset = media.charset;
      return ReadQuery(query, false, false, a);
    }
    case Route::kBatch: {
      // The batch route takes several types as JSON lines, each only in UTF-8, with length and
      // explain in the query but no title.
      const bool lines = media.type == kJsonLinesType ||
                         std::find(std::begin(kOtherJsonLinesTypes), std::end(kOtherJsonLinesTypes), media.type) !=
                             std::end(kOtherJsonLinesTypes);
      if (!lines || (!media.charset.empty() && media.charset != "utf-8" && media.charset != "utf8")) {
        return unsupported("JSON lines in UTF-8 as application/x-ndjson");
      }
      a.form = BodyForm::kJsonLines;
      return ReadQuery(query, false, true, a);
    }
    // GET routes have no body; Admit returns before calling here for them.
    default:
      return std::nullopt;
  }
}

// A response for HEAD: the GET response's head, its Content-Length kept.
Response HeadOnly(Response response) {
  // The size is taken before the body is cleared, so a 120-byte GET body gives a HEAD answer with
  // Content-Length: 120 and no body.
  const std::size_t size = response.body().size();
  response.body().clear();
  response.content_length(size);
  return response;
}

// What a job gives: the response, or the fetch that makes it.
using Outcome = std::variant<Response, FetchJob>;

// A request read from a JSON body, or the response that refuses it.
std::variant<json_lines::Request, Response> ReadJsonRequest(std::string_view body, unsigned version) {
  // Each parse fault becomes its own error kind; a request without a fault is returned for the
  // route to use.
  json_lines::Request request = json_lines::ParseRequest(body, {});
  switch (request.fault) {
    case json_lines::Fault::kNone:
      return request;
    case json_lines::Fault::kBadJson: {
      // JSON is UTF-8: a body that is not says so, with the byte to blame.
      const Result<std::string> utf8 = DecodeText(body, Encoding::kUtf8);
      if (!utf8) return ErrorResponse(FromApiError(utf8.error()), version);
      return ErrorResponse({ErrorKind::kBadJson, request.error, request.offset}, version);
    }
    case json_lines::Fault::kBadField:
      return ErrorResponse({ErrorKind::kBadField, request.error}, version);
    case json_lines::Fault::kBadLength:
      return ErrorResponse({ErrorKind::kInvalidLength, request.error}, version);
  }
  // Reached only for a fault value the switch does not name.
  return ErrorResponse({ErrorKind::kBadJson, request.error}, version);
}

// Runs `make`, turning what it may throw into an error response.
template <typename Make>
auto Guarded(unsigned version, Make&& make) noexcept -> decltype(make()) {
  // Out of memory becomes 413 out_of_memory; any other std::exception becomes 503 internal, with
  // its what() as the message.
  try {
    return make();
  } catch (const std::bad_alloc&) {
    return ErrorResponse({ErrorKind::kOutOfMemory, "article too large for the memory available"}, version);
  } catch (const std::exception& e) {
    return ErrorResponse({ErrorKind::kInternal, e.what()}, version);
  }
}

// The fetch of a request's "url", then `answer` of the page it gives, or
// why there is none.
template <typename Answer>
Outcome AfterFetch(std::string url, const HandlerContext& context, unsigned version, Answer&& answer) {
  // Without fetch options the refusal comes at once, with no job to run.
  if (!context.fetch) {
    return ErrorResponse({ErrorKind::kFetchDisabled, "this server does not fetch links (it was not started with "
                                                     "--fetch): send the page itself, as \"html\" or as text/html"},
                         version);
  }
  // The fetch is deferred into a FetchJob. It holds `context` by reference, so the context must
  // outlive the job, and both the fetch and `answer` run inside Guarded.
  return FetchJob([url = std::move(url), &context, version, answer = std::forward<Answer>(answer)]() noexcept {
    return Guarded(version, [&] {
      std::variant<json_lines::LinkedPage, Problem> page = FetchLinkedPage(url, *context.fetch, context.metrics);
      // A fetch that fails or is refused answers with its own Problem, and `answer` is not called.
      if (const Problem* p = std::get_if<Problem>(&page)) return ErrorResponse(*p, version);
      return answer(std::get<json_lines::LinkedPage>(std::move(page)));
    });
  });
}

// The summary of an article, or of a web page's article, as qilvo-cli
// --format json writes it.
Outcome Summarise(const Admission& a, std::string&& body, unsigned version, const HandlerContext& context) {
  Metrics* metrics = context.metrics;
  // The answer for a run of `body_size` bytes sent: its summary's JSON,
  // counted, or its error.
  const auto reply = [version, metrics](const Result<Summary>& summary, std::size_t body_size) {
    if (!summary) return ErrorResponse(FromApiError(summary.error()), version);
    if (metrics != nullptr) metrics->AddArticle(body_size);
    std::string json;
    AppendJson(json, *summary);
    json += '\n';  // as qilvo-cli --format json ends it
    return Reply(kJsonType, std::move(json), version);
  };
  // Taken before the body is moved or cleared.
  const std::size_t body_size = body.size();
  // These options come from the query and serve the text and page forms; the JSON form uses the
  // options in its object.
  const Options options{.title = a.title, .length = a.length, .explain = a.explain};
  if (a.form == BodyForm::kJson) {
    std::variant<json_lines::Request, Response> read = ReadJsonRequest(body, version);
    if (Response* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
    json_lines::Request& request = std::get<json_lines::Request>(read);
    // The parsed request holds all it needs, so the body's memory is released before summarising.
    body = std::string();
    switch (request.source) {
      case json_lines::Source::kText:
        return reply(Summarize(std::move(request.text), request.options()), body_size);
      case json_lines::Source::kPage:
        return reply(SummarizePage(request.text, json_lines::kPageInJson, request.options()), body_size);
      case json_lines::Source::kLink:
        break;
    }
    // A link leaves the switch to be fetched. The url is moved out before `request` is moved into
    // the lambda, whose options it still needs.
    std::string url = std::move(request.text);
    return AfterFetch(std::move(url), context, version,
                      [request = std::move(request), reply, body_size](const json_lines::LinkedPage& page) {
                        return reply(SummarizePage(page.bytes, {.charset = page.charset, .url = page.url},
                                                   request.options()),
                                     body_size);
                      });
  }
  if (a.form == BodyForm::kHtml) {
    return reply(SummarizePage(body, {.charset = a.charset, .url = a.url}, options), body_size);
  }
  // A text body is decoded as a.encoding and then summarised.
  return reply(SummarizeBytes(std::move(body), a.encoding, options), body_size);
}

// The article on a web page, as qilvo-cli --extract --format json writes it.
Outcome Extract(const Admission& a, std::string&& body, unsigned version, const HandlerContext& context) {
  const auto reply = [version](const Result<ExtractedArticle>& article) {
    if (!article) return ErrorResponse(FromApiError(article.error()), version);
    return Reply(kJsonType, ToJson(*article) + "\n", version);
  };
  if (a.form == BodyForm::kJson) {
    std::variant<json_lines::Request, Response> read = ReadJsonRequest(body, version);
    if (Response* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
    json_lines::Request& request = std::get<json_lines::Request>(read);
    body = std::string();
    switch (request.source) {
      case json_lines::Source::kText:
        // Extract reads only pages, so a JSON body with "text" is refused as a bad field.
        return ErrorResponse({ErrorKind::kBadField, "/v1/extract reads a web page: give \"html\" or \"url\", "
                                                    "not \"text\""},
                             version);
      case json_lines::Source::kPage:
        return reply(ExtractArticle(request.text, json_lines::kPageInJson));
      case json_lines::Source::kLink:
        return AfterFetch(std::move(request.text), context, version, [reply](const json_lines::LinkedPage& page) {
          return reply(ExtractArticle(page.bytes, {.charset = page.charset, .url = page.url}));
        });
    }
  }
  // A page or octet-stream body; its memory is released as soon as the extraction ends, before the
  // JSON is built.
  const Result<ExtractedArticle> article = ExtractArticle(body, {.charset = a.charset, .url = a.url});
  body = std::string();
  return reply(article);
}

// The decoded text comes back as {"text": ...} and a newline; a decoding error uses the library's
// kind and offset.
Response Decode(Encoding encoding, std::string&& body, unsigned version) {
  const Result<std::string> text = DecodeText(body, encoding);
  body = std::string();
  if (!text) return ErrorResponse(FromApiError(text.error()), version);
  return Reply(kJsonType, nlohmann::json{{"text", *text}}.dump() + "\n", version);
}


}  // namespace

std::span<const RouteInfo> Routes() { return kRoutes; }
std::span<const std::string_view> RouteLabels() { return kRouteLabels; }

// Reads only the head, never the body. Checks run in a fixed order, and the first to fail sets
// a.refusal: Host, route, method, key, framing, Content-Length, size, then media type and query.
// Thus a wrong method is reported before a missing key.
Admission Admit(const RequestHead& head, const HandlerContext& context) {
  Admission a;
  const unsigned version = head.version();
  const auto refuse = [&](const Problem& p) {
    a.refusal = ErrorResponse(p, version);
    return a;
  };
  // HTTP/1.1 names its host, once (RFC 9112, section 3.2).
  if (version >= 11 && head.count(http::field::host) != 1) {
    return refuse({ErrorKind::kBadRequest, head.count(http::field::host) == 0
                                               ? "an HTTP/1.1 request needs a Host header"
                                               : "more than one Host header"});
  }
  const Target target = SplitTarget(head.target());
  const RouteInfo* info = FindRoute(target.path);
  if (info == nullptr) {
    return refuse({ErrorKind::kNotFound, "nothing at " + std::string(target.path) + " (see /openapi.json)"});
  }
  // The route is recorded before any later refusal, so a 405 or 401 still carries its route.
  a.route = info->route;

  const http::verb method = head.method();
  const bool get_route = info->methods == kGet;
  // GET routes take GET and HEAD, and the others take POST alone; a refusal carries Allow with the
  // route's methods.
  if (get_route ? method != http::verb::get && method != http::verb::head : method != http::verb::post) {
    refuse({ErrorKind::kMethodNotAllowed,
            std::string(head.method_string()) + " is not allowed on " + std::string(target.path)});
    a.refusal->set(http::field::allow, info->methods);
    return a;
  }
  a.head_only = method == http::verb::head;
  // An empty api_key turns the check off. A missing header and a wrong key get different messages.
  if (info->needs_key && !context.api_key.empty() &&
      !KeyMatches(head[http::field::authorization], context.api_key)) {
    return refuse({ErrorKind::kUnauthorized, head.find(http::field::authorization) == head.end()
                                                 ? "this server wants \"Authorization: Bearer KEY\""
                                                 : "wrong key"});
  }

  // The body's framing: Beast has checked its syntax on a real connection.
  const bool chunked = head.find(http::field::transfer_encoding) != head.end();
  if (chunked && !OnlyChunked(head)) {
    return refuse({ErrorKind::kBadRequest, "Transfer-Encoding " + std::string(head[http::field::transfer_encoding]) +
                                               " is not read here; send the body with a Content-Length, or chunked"});
  }
  if (chunked && head.find(http::field::content_length) != head.end()) {
    return refuse({ErrorKind::kBadRequest, "a body with both Transfer-Encoding and Content-Length"});
  }
  std::optional<std::uint64_t> length;
  if (const auto it = head.find(http::field::content_length); it != head.end()) {
    std::uint64_t n = 0;
    const std::string_view value = it->value();
    // Content-Length is parsed as an unsigned 64-bit number: "", "12abc" and "-1" are refused, and
    // so is a value past 2^64 - 1, which fails with out_of_range.
    const std::from_chars_result r = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || r.ec != std::errc() || r.ptr != value.data() + value.size()) {
      return refuse({ErrorKind::kBadRequest, "Content-Length is not a number"});
    }
    length = n;
  }
  // POST routes need a Content-Length or chunks; GET routes may have neither.
  if (!get_route && !chunked && !length) {
    return refuse({ErrorKind::kLengthRequired, "send a Content-Length, or the body in chunks"});
  }
  // A batch has no cap as a whole: its lines have one each.
  if (length && *length > context.max_body && info->route != Route::kBatch) {
    return refuse({ErrorKind::kBodyTooLarge, "a body of " + std::to_string(*length) +
                                                 " bytes is over this server's limit of " +
                                                 std::to_string(context.max_body) + " bytes"});
  }
  // GET routes have no body, so neither Content-Type nor query is read for them.
  if (get_route) return a;
  // ReadBodyForm fills a.form, encoding, charset and the query's options, or returns the problem
  // that refuses them.
  if (std::optional<Problem> p = ReadBodyForm(info->route, ParseMediaType(head[http::field::content_type]),
                                              target.query, a)) {
    return refuse(*p);
  }
  return a;
}

// Builds the answer once the body is read. A refusal from Admit is returned as it is, GET routes
// are answered here at once, and POST routes return a Job that owns the body.
std::variant<Response, Job> Answer(const Admission& a, Request&& request, const HandlerContext& context) {
  const unsigned version = request.version();
  if (a.refusal) return *a.refusal;
  if (!a.route) return ErrorResponse({ErrorKind::kNotFound, "no route"}, version);
  // The header's text is compared with the decimal size of the body received, so a body cut off at
  // 40 of 100 bytes gives "the body ended after 40 of 100 bytes".
  if (const auto it = request.find(http::field::content_length); it != request.end() && !request.chunked()) {
    const std::string_view value = it->value();
    if (value != std::to_string(request.body().size())) {
      return ErrorResponse({ErrorKind::kIncompleteBody, "the body ended after " +
                                                            std::to_string(request.body().size()) + " of " +
                                                            std::string(value) + " bytes"},
                           version);
    }
  }
  // Applied only to GET routes, so a HEAD request gets the same head with no body.
  const auto get = [&](Response response) { return a.head_only ? HeadOnly(std::move(response)) : response; };
  Metrics* metrics = context.metrics;
  switch (*a.route) {
    case Route::kPage: {
      // The file is looked up again from the target's path, since the route alone does not say
      // which page file was asked for.
      const PageFile* file = FindPageFile(SplitTarget(request.target()).path);
      if (file == nullptr) return ErrorResponse({ErrorKind::kNotFound, "no such file"}, version);
      return get(Reply(file->content_type, std::string(file->body), version));
    }
    case Route::kHealth: {
      // ordered_json keeps the keys in the order written: status, version, fetch.
      const nlohmann::ordered_json health = {
          {"status", "ok"}, {"version", Version()}, {"fetch", context.fetch.has_value()}};
      return get(Reply(kJsonType, health.dump() + "\n", version));
    }
    case Route::kMetrics:
      // Without a Metrics object, the answer is an empty text body.
      return get(Reply("text/plain; version=0.0.4; charset=utf-8", metrics != nullptr ? metrics->Text() : "",
                       version));
    case Route::kOpenApi:
      return get(Reply(kJsonType, std::string(embedded::kOpenApiJson), version));
    case Route::kSummarize:
      // The body is moved into the job and the Admission copied; `context` is held by reference
      // and must outlive the job.
      return Job([a, version, &context, body = std::move(request.body())]() mutable noexcept {
        return Guarded(version, [&] { return Summarise(a, std::move(body), version, context); });
      });
    case Route::kDecode:
      // Decode needs only the encoding, not the context.
      return Job([encoding = a.encoding, version, body = std::move(request.body())]() mutable noexcept -> Outcome {
        return Guarded(version, [&] { return Decode(encoding, std::move(body), version); });
      });
    case Route::kExtract:
      return Job([a, version, &context, body = std::move(request.body())]() mutable noexcept {
        return Guarded(version, [&] { return Extract(a, std::move(body), version, context); });
      });
    case Route::kBatch:
      // The batch is passed max_body, which caps each of its lines, and the length and explain
      // options, but no title.
      return Job([a, version, max = context.max_body, metrics, body = std::move(request.body())]() mutable noexcept
                 -> Outcome {
        return Guarded(version, [&] {
          return Reply(kJsonLinesType, SummariseBatch(body, max, {.length = a.length, .explain = a.explain}, metrics), version);
        });
      });
  }
  // Reached only for a route value the switch does not name.
  return ErrorResponse({ErrorKind::kNotFound, "no route"}, version);
}

// Runs the whole path on the calling thread: admission from the request's head, then the answer,
// then the job, then the fetch job if the job gives one.
Response Handle(Request request, const HandlerContext& context) {
  const Admission admission = Admit(request.base(), context);
  std::variant<Response, Job> answer = Answer(admission, std::move(request), context);
  if (Response* response = std::get_if<Response>(&answer)) return std::move(*response);
  // A job gives either the response or a FetchJob, which is run at once here to get the final
  // response.
  std::variant<Response, FetchJob> outcome = std::get<Job>(answer)();
  if (FetchJob* fetch = std::get_if<FetchJob>(&outcome)) return (*fetch)();
  return std::get<Response>(std::move(outcome));
}

}  // namespace qilvo::server
