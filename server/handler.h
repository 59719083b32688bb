// server/handler.h: what qilvo-server answers, request in, response out,
// without a socket.
//
// A request is answered in two steps, so that the connection can refuse one
// from its head alone, without reading a body it will not use, and can run
// the costly part on the worker pool:
//   1. Admit(head): the route, the method, the key, the body's framing, size
//      and media type, and the query. A refusal, or what the route needs.
//   2. Answer(admission, request): a cheap route's response at once, or a
//      Job (decode, parse, summarise) that makes it, for a worker to run.
//      A job whose request gives a "url" (with --fetch) makes no response:
//      it hands on a FetchJob (fetch, then extract and summarise) for the
//      fetch workers, so that a slow site holds no summary worker.
// Handle() does both on a whole request, running the jobs inline: the tests
// and the fuzzer call it, and the connection gives the same bytes (a batch
// it streams line by line, with the functions of batch.h that
// SummariseBatch uses too).
//
// Every response has its Content-Type and Content-Length. Nothing here
// throws, and no request yields a 5xx but 503 (a full queue, or a library
// that is not installed whole), and, for a "url", 502 and 504 (the site's
// failure). A response has the request's HTTP version;
// keep-alive is left to the caller. Functions are pure but for the article
// counters in Metrics; any thread.
#ifndef QILVO_SERVER_HANDLER_H_
#define QILVO_SERVER_HANDLER_H_

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "qilvo/qilvo.h"
#include "server/errors.h"
#include "server/link_fetch.h"
#include "server/metrics.h"
#include "server/options.h"

namespace qilvo::server {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using RequestHead = boost::beast::http::request_header<>;

enum class Route { kPage, kHealth, kMetrics, kOpenApi, kSummarize, kBatch, kDecode, kExtract };

struct RouteInfo {
  Route route;
  std::string_view path;     // the page's files share one entry, "/"
  std::string_view methods;  // as Allow lists them
  bool needs_key;            // with --api-key
};

// Every route, in the order of Route.
std::span<const RouteInfo> Routes();
// The routes' labels in /metrics, in the order of Route: their paths, then
// "other" for requests no route took.
std::span<const std::string_view> RouteLabels();

// What the requests share. Outlives every call.
struct HandlerContext {
  std::string api_key;                       // "" lets anyone in
  std::uint64_t max_body = kDefaultMaxBody;  // of one article, or of one batch line
  Metrics* metrics = nullptr;                // for /metrics and the article counters
  std::optional<LinkSettings> fetch = {};    // --fetch: how a "url" is fetched; none: it is refused
};

// How an admitted request's body is to be read.
enum class BodyForm { kNone, kJson, kText, kJsonLines, kHtml };

struct Admission {
  std::optional<Route> route;        // none: no route has the path
  std::optional<Response> refusal;   // answer this, and read no body
  BodyForm form = BodyForm::kNone;
  Encoding encoding = Encoding::kAuto;  // kText: the charset
  std::string charset;               // kHtml: the Content-Type's charset, as given ("" for none)
  std::string url;                   // kHtml: the page's address, from the query ("" for none)
  // From the query: a raw article's headline; the length and explain of a
  // raw article, or the defaults of a batch's lines.
  std::string title;
  int length = kDefaultLength;
  bool explain = false;
  bool head_only = false;            // HEAD: the GET response without its body
};

Admission Admit(const RequestHead& head, const HandlerContext& context);

// Fetches a link's page, then makes the response from it, on a fetch
// worker: never throws.
using FetchJob = std::function<Response()>;

// Makes a response on a worker, or hands on the fetch that makes it: never
// throws.
using Job = std::function<std::variant<Response, FetchJob>()>;

// `request` is the admitted one with its body. The response's version is
// the request's.
std::variant<Response, Job> Answer(const Admission& admission, Request&& request, const HandlerContext& context);

// Admit, then Answer, then the jobs if any.
Response Handle(Request request, const HandlerContext& context);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_HANDLER_H_
