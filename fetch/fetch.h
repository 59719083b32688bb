// fetch/fetch.h: a link -> the page's bytes, for the front ends that take
// links (qilvo-cli, qilvo-server --fetch, the window). Never used by the
// engine or the library: the bytes go on to ExtractArticle.
//
//   const qilvo::fetch::FetchResult r = qilvo::fetch::Fetch(url, {});
//   if (!r) {
//     std::cerr << "qilvo-cli: " << url << ": " << r.error().message << "\n";
//   } else {
//     // r->body, with r->charset and r->url, goes on to extraction.
//   }
//
// What a fetch does, over libcurl:
//   - http: and https: only; any other scheme, given or redirected to, is
//     refused before a connection is made.
//   - at most kMaxRedirects redirects; time-outs for connecting and for the
//     whole transfer; the body capped (counted after decompression) and the
//     transfer stopped as soon as the cap is passed, or at once when the
//     server announces a longer body.
//   - gzip, deflate and br accepted; no proxy from the environment, no
//     cookies; a User-Agent "Qilvo/<version>".
//   - every address a host name resolves to, at the start and after each
//     redirect, is checked by the address policy (address_policy.h) just
//     before the socket is opened, so no refused address is ever connected to,
//     whatever DNS answers the second time.
//   - a 2xx answer of an HTML or text type (or of none) is a page; any other
//     status, and a type such as a PDF or an image, is an error naming it.
//
// Errors are values, never exceptions. Thread-safe: many fetches may run at
// once on different threads (libcurl is loaded and set up once, on the first
// fetch; see curl_library.h), and one may be cancelled from another thread
// through FetchOptions::cancel.
#ifndef QILVO_FETCH_FETCH_H_
#define QILVO_FETCH_FETCH_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "qilvo/qilvo.h"

namespace qilvo::fetch {

// The most redirects one fetch follows: the sixth is an error.
inline constexpr int kMaxRedirects = 5;

struct FetchOptions {
  // Until the connection (TCP, and TLS for https) is made, per host tried.
  // Both time-outs count from 1 ms up: less is taken as 1 ms.
  std::chrono::milliseconds connect_timeout{10'000};
  // The whole fetch, redirects included.
  std::chrono::milliseconds timeout{30'000};
  // The largest body taken, in bytes after decompression: the largest
  // article Qilvo takes. A front end may set its own, smaller, cap.
  std::size_t max_bytes = kMaxArticleBytes;
  // Connect to loopback, private, link-local, unique-local and every other
  // non-public address too. Off: only public addresses.
  bool allow_private = false;
  // When set, a fetch in progress stops soon after *cancel becomes true
  // (within about a second while waiting, at once while data arrives) with
  // kCancelled. The flag is only read; it must outlive the fetch.
  const std::atomic<bool>* cancel = nullptr;
};

// A page as the server gave it.
struct FetchedPage {
  std::string body;          // the bytes, decompressed, undecoded
  std::string content_type;  // the media type, lower case, without parameters ("text/html");
                             // "" when the server named none
  std::string charset;       // the Content-Type's charset, lower case, unquoted ("gbk"); "" when none:
                             // hand it to extraction, which finds one itself when it is ""
  std::string url;           // where the body came from, after the redirects
  int status = 0;            // the HTTP status, 200..299
};

struct FetchError {
  enum class Kind {
    kBadUrl,            // not an absolute URL
    kRefusedScheme,     // a scheme other than http or https, given or redirected to
    kRefusedAddress,    // every address of the host is refused by the address policy
    kResolve,           // the host name does not resolve
    kConnect,           // no connection could be made
    kTimeout,           // connecting, or the whole fetch, took too long
    kTooManyRedirects,  // more than kMaxRedirects
    kTooLarge,          // the body is larger than FetchOptions::max_bytes
    kHttpStatus,        // the final answer's status is not 2xx
    kUnsupportedType,   // neither HTML nor text: a PDF, an image...
    kCancelled,         // FetchOptions::cancel was set
    kTls,               // the TLS handshake or the certificate failed
    kNetwork,           // the connection broke, bad compressed data, and the like
    kInternal,          // libcurl could not be loaded or set up, or memory ran out
  };
  Kind kind = Kind::kInternal;
  std::string message;       // one line, without the URL: "HTTP status 404 Not Found",
                             // "refused to connect to 127.0.0.1 (loopback)"
  int status = 0;            // kHttpStatus: the status; otherwise 0
  std::string content_type;  // kUnsupportedType: the media type ("application/pdf")
};

// "bad_url", "refused_scheme", "refused_address", "resolve", "connect",
// "timeout", "too_many_redirects", "too_large", "http_status",
// "unsupported_type", "cancelled", "tls", "network", "internal": for JSON
// and metrics.
std::string_view FetchErrorKindName(FetchError::Kind kind);

// A page or an error, like qilvo::Result.
class FetchResult {
 public:
  FetchResult(FetchedPage page) : v_(std::move(page)) {}   // NOLINT: implicit on purpose
  FetchResult(FetchError error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // The page; only when ok().
  const FetchedPage& value() const& { return std::get<0>(v_); }
  FetchedPage& value() & { return std::get<0>(v_); }
  FetchedPage&& value() && { return std::get<0>(std::move(v_)); }
  const FetchedPage& operator*() const& { return value(); }
  const FetchedPage* operator->() const { return &value(); }
  FetchedPage* operator->() { return &value(); }
  // The error; only when !ok().
  const FetchError& error() const { return std::get<1>(v_); }

 private:
  std::variant<FetchedPage, FetchError> v_;
};

// Fetches `url` (absolute, http: or https:) as described above. Blocks
// until the page is in, an error occurs or *options.cancel is set.
FetchResult Fetch(std::string_view url, const FetchOptions& options);

// The User-Agent every fetch sends: "Qilvo/1.2.0".
std::string UserAgent();

// Whether a fetched media type is a page Qilvo reads: text/* (HTML and plain
// text among them), application/xhtml+xml and other XML, or none at all.
// `media_type` as FetchedPage::content_type has it.
bool IsPageType(std::string_view media_type);

// Splits a Content-Type header value into its media type and charset, both
// lower case, the charset unquoted: "text/html; Charset=\"GBK\"" ->
// {"text/html", "gbk"}. Missing parts are "".
std::pair<std::string, std::string> ParseContentType(std::string_view header);

}  // namespace qilvo::fetch

#endif  // QILVO_FETCH_FETCH_H_
