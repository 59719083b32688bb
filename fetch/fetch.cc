// fetch/fetch.cc: one fetch is one libcurl easy handle, driven by
// curl_easy_perform on the caller's thread. Four callbacks do Qilvo's part:
//   OnOpenSocket  the address policy, on every address, before its socket exists
//   OnHeader      the reason phrase of the last status line, for messages
//   OnBody        the type check on the first bytes, the cap, the cancel flag
//   OnProgress    the cancel flag while no data arrives (curl calls it at
//                 least once a second)
// Whatever a callback refuses it notes in the Transfer, so that the error
// libcurl then returns (a failed connect, a write error) can be told apart
// from a real one. libcurl itself is reached through the table of
// curl_library.h, loaded on the first fetch.
#include "fetch/fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "fetch/address_policy.h"
#include "fetch/curl_library.h"

#ifndef QILVO_VERSION
#error "QILVO_VERSION must be defined by the build"
#endif

namespace qilvo::fetch {
namespace {

// What the fetch asks for: pages first, any text after.
constexpr const char* kAcceptHeader = "Accept: text/html,application/xhtml+xml;q=0.9,text/*;q=0.8";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
  return out;
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The scheme of an absolute URL ("HTTP" in "HTTP://x"), or "" when `url`
// does not start with one (RFC 3986: a letter, then letters, digits, "+",
// "-" or ".", then ":").
std::string_view SchemeOf(std::string_view url) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (url.empty() || !letter(url[0])) return {};
  for (std::size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return url.substr(0, i);
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

std::string AddressText(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (a->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  } else if (a->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  }
  return text;
}

// "1000 bytes", "32 MiB", "1 GiB": a cap as people write it.
std::string SizeText(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 30) && bytes % (std::size_t{1} << 30) == 0) {
    return std::to_string(bytes >> 30) + " GiB";
  }
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string SecondsText(std::chrono::milliseconds d) {
  const auto ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

FetchError MakeError(FetchError::Kind kind, std::string message) {
  FetchError e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

// What one fetch's callbacks share.
struct Transfer {
  Transfer(const CurlLibrary& l, const FetchOptions& o, CURL* c) : lib(l), options(o), curl(c) {}

  const CurlLibrary& lib;
  const FetchOptions& options;
  CURL* curl;
  std::string body;
  bool type_checked = false;
  std::string refused_type;     // set when OnBody refused the media type
  std::string refused_addresses;  // "127.0.0.1 (loopback)": those OnOpenSocket refused, by commas
  std::string reason;           // the reason phrase of the last status line ("Not Found")
  bool too_large = false;
  bool cancelled = false;
  bool out_of_memory = false;

  bool CancelRequested() {
    if (options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed)) cancelled = true;
    return cancelled;
  }
};

curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* a) {
  Transfer& t = *static_cast<Transfer*>(user);
  const AddressKind kind = ClassifyAddress(&a->addr, a->addrlen);
  if (!AddressAllowed(kind, t.options.allow_private)) {
    // A host may resolve to many: name a few.
    const std::string refused = AddressText(&a->addr) + " (" + std::string(AddressKindName(kind)) + ")";
    if (t.refused_addresses.find(refused) == std::string::npos && t.refused_addresses.size() < 200) {
      t.refused_addresses += (t.refused_addresses.empty() ? "" : ", ") + refused;
    }
    return CURL_SOCKET_BAD;
  }
  return socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found": the reason follows the second space; HTTP/2
    // has none.
    std::string_view rest = line;
    t.reason.clear();
    for (int field = 0; field < 2; ++field) {
      const std::size_t space = rest.find(' ');
      if (space == std::string_view::npos) return size * count;
      rest.remove_prefix(space + 1);
    }
    t.reason = std::string(Trim(rest).substr(0, 80));
  }
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (t.CancelRequested()) return 0;
  if (!t.type_checked) {
    // The first bytes of the final answer: its headers are all in.
    t.type_checked = true;
    char* header = nullptr;
    t.lib.easy_getinfo(t.curl, CURLINFO_CONTENT_TYPE, &header);
    std::string type = ParseContentType(header != nullptr ? header : "").first;
    if (!IsPageType(type)) {
      t.refused_type = std::move(type);
      return 0;
    }
    curl_off_t length = -1;
    if (t.lib.easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
      // A hint only: a compressed body grows past it.
      try {
        t.body.reserve(std::min<std::size_t>(static_cast<std::size_t>(length), t.options.max_bytes));
      } catch (const std::bad_alloc&) {
        t.out_of_memory = true;
        return 0;
      }
    }
  }
  if (bytes > t.options.max_bytes - t.body.size()) {
    t.too_large = true;
    return 0;
  }
  try {
    t.body.append(data, bytes);
  } catch (const std::bad_alloc&) {
    t.out_of_memory = true;
    return 0;
  }
  return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->CancelRequested() ? 1 : 0;
}

struct CurlDeleter {
  const CurlLibrary* lib;
  void operator()(CURL* c) const { lib->easy_cleanup(c); }
  void operator()(curl_slist* l) const { lib->slist_free_all(l); }
  void operator()(CURLU* u) const { lib->url_cleanup(u); }
};

// Why `url` is not a link Qilvo fetches, as far as that shows without
// libcurl; nullopt when it may be one.
std::optional<FetchError> CheckScheme(std::string_view url) {
  const std::string_view scheme = SchemeOf(url);
  if (scheme.empty()) {
    return MakeError(FetchError::Kind::kBadUrl, "not a link: a link starts with http:// or https://");
  }
  const std::string lower = Lower(scheme);
  if (lower != "http" && lower != "https") {
    return MakeError(FetchError::Kind::kRefusedScheme,
                     "the scheme " + lower + ": is not fetched; only http: and https: are");
  }
  if (url.find('\0') != std::string_view::npos) {
    return MakeError(FetchError::Kind::kBadUrl, "not a link: it holds a NUL byte");
  }
  return std::nullopt;
}

// The URL as libcurl will fetch it, or why it will not be fetched. Nothing
// is resolved or connected here.
std::variant<std::string, FetchError> CheckUrl(const CurlLibrary& lib, std::string_view url) {
  const std::unique_ptr<CURLU, CurlDeleter> u(lib.url(), CurlDeleter{&lib});
  if (!u) return MakeError(FetchError::Kind::kInternal, "out of memory");
  const CURLUcode set = lib.url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0);
  if (set != CURLUE_OK) {
    return MakeError(FetchError::Kind::kBadUrl, std::string("not a link: ") + lib.url_strerror(set));
  }
  char* full = nullptr;
  if (lib.url_get(u.get(), CURLUPART_URL, &full, 0) != CURLUE_OK || full == nullptr) {
    return MakeError(FetchError::Kind::kBadUrl, "not a link");
  }
  std::string out(full);
  lib.free(full);
  return out;
}

bool IsTlsError(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
      return true;
    default:
      return false;
  }
}

std::string StatusText(int status, const std::string& reason) {
  return "HTTP status " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
}

FetchError RefusedAddressError(const Transfer& t) {
  return MakeError(FetchError::Kind::kRefusedAddress,
                   "refused to connect to " + t.refused_addresses + ": not a public address");
}

// The error for a transfer that libcurl ended with `code`, or for a
// complete one whose status or type is not a page's; nullopt for a page.
std::optional<FetchError> Outcome(Transfer& t, CURLcode code, const char* detail) {
  using Kind = FetchError::Kind;
  // First what the callbacks refused: libcurl reports those as write
  // errors, aborts or failed connects.
  if (t.cancelled || code == CURLE_ABORTED_BY_CALLBACK) return MakeError(Kind::kCancelled, "cancelled");
  if (!t.refused_type.empty()) {
    FetchError e = MakeError(Kind::kUnsupportedType, "not a web page but " + t.refused_type);
    e.content_type = t.refused_type;
    return e;
  }
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return MakeError(Kind::kTooLarge, "too large: the page is larger than " + SizeText(t.options.max_bytes));
  }
  if (t.out_of_memory || code == CURLE_OUT_OF_MEMORY) return MakeError(Kind::kInternal, "out of memory");

  long status = 0;
  t.lib.easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  const std::string why = detail[0] != '\0' ? detail : t.lib.easy_strerror(code);
  switch (code) {
    case CURLE_OK:
      break;
    case CURLE_HTTP_RETURNED_ERROR: {
      FetchError e = MakeError(Kind::kHttpStatus, StatusText(static_cast<int>(status), t.reason));
      e.status = static_cast<int>(status);
      return e;
    }
    case CURLE_URL_MALFORMAT:
      return MakeError(Kind::kBadUrl, "not a link: " + why);
    case CURLE_UNSUPPORTED_PROTOCOL:
      return MakeError(Kind::kRefusedScheme, "redirected to a scheme other than http: and https:");
    case CURLE_TOO_MANY_REDIRECTS:
      return MakeError(Kind::kTooManyRedirects,
                       "more than " + std::to_string(kMaxRedirects) + " redirects");
    case CURLE_COULDNT_RESOLVE_HOST:
      return MakeError(Kind::kResolve, "the host name does not resolve");
    case CURLE_COULDNT_CONNECT:
      if (!t.refused_addresses.empty()) return RefusedAddressError(t);
      return MakeError(Kind::kConnect, "could not connect: " + why);
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connect_us = 0;
      t.lib.easy_getinfo(t.curl, CURLINFO_CONNECT_TIME_T, &connect_us);
      if (connect_us == 0) {
        return MakeError(Kind::kTimeout, "timed out: no connection within " +
                                             SecondsText(t.options.connect_timeout));
      }
      return MakeError(Kind::kTimeout, "timed out: the page took longer than " + SecondsText(t.options.timeout));
    }
    default:
      if (!t.refused_addresses.empty()) return RefusedAddressError(t);
      return MakeError(IsTlsError(code) ? Kind::kTls : Kind::kNetwork, why);
  }

  // A complete answer: 2xx only (a 3xx without a place to go, say, is not a
  // page), of a page's type even when the body is empty.
  if (status < 200 || status > 299) {
    FetchError e = MakeError(Kind::kHttpStatus, StatusText(static_cast<int>(status), t.reason));
    e.status = static_cast<int>(status);
    return e;
  }
  if (!t.type_checked) {
    char* header = nullptr;
    t.lib.easy_getinfo(t.curl, CURLINFO_CONTENT_TYPE, &header);
    std::string type = ParseContentType(header != nullptr ? header : "").first;
    if (!IsPageType(type)) {
      FetchError e = MakeError(Kind::kUnsupportedType, "not a web page but " + type);
      e.content_type = std::move(type);
      return e;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view FetchErrorKindName(FetchError::Kind kind) {
  using Kind = FetchError::Kind;
  switch (kind) {
    case Kind::kBadUrl: return "bad_url";
    case Kind::kRefusedScheme: return "refused_scheme";
    case Kind::kRefusedAddress: return "refused_address";
    case Kind::kResolve: return "resolve";
    case Kind::kConnect: return "connect";
    case Kind::kTimeout: return "timeout";
    case Kind::kTooManyRedirects: return "too_many_redirects";
    case Kind::kTooLarge: return "too_large";
    case Kind::kHttpStatus: return "http_status";
    case Kind::kUnsupportedType: return "unsupported_type";
    case Kind::kCancelled: return "cancelled";
    case Kind::kTls: return "tls";
    case Kind::kNetwork: return "network";
    case Kind::kInternal: return "internal";
  }
  return "internal";
}

std::string UserAgent() { return "Qilvo/" QILVO_VERSION; }

bool IsPageType(std::string_view media_type) {
  return media_type.empty() || media_type.starts_with("text/") || media_type == "application/xhtml+xml" ||
         media_type == "application/xml";
}

std::pair<std::string, std::string> ParseContentType(std::string_view header) {
  const std::size_t semicolon = header.find(';');
  std::string type = Lower(Trim(header.substr(0, semicolon)));
  std::string charset;
  // Parameters: name=value or name="quoted value", split at semicolons
  // outside quotes.
  std::size_t i = semicolon == std::string_view::npos ? header.size() : semicolon + 1;
  while (i < header.size()) {
    const std::size_t equals = header.find_first_of("=;", i);
    if (equals == std::string_view::npos) break;
    const std::string name = Lower(Trim(header.substr(i, equals - i)));
    if (header[equals] == ';') {  // a parameter without a value
      i = equals + 1;
      continue;
    }
    std::size_t j = equals + 1;
    while (j < header.size() && (header[j] == ' ' || header[j] == '\t')) ++j;
    std::string value;
    if (j < header.size() && header[j] == '"') {
      for (++j; j < header.size() && header[j] != '"'; ++j) {
        if (header[j] == '\\' && j + 1 < header.size()) ++j;
        value += header[j];
      }
      j = header.find(';', j);
    } else {
      const std::size_t end = header.find(';', j);
      value = std::string(Trim(header.substr(j, end == std::string_view::npos ? end : end - j)));
      j = end;
    }
    if (name == "charset" && charset.empty()) charset = Lower(Trim(value));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return {std::move(type), std::move(charset)};
}

FetchResult Fetch(std::string_view url, const FetchOptions& options) {
  using Kind = FetchError::Kind;
  if (std::optional<FetchError> e = CheckScheme(url)) return std::move(*e);
  // libcurl is loaded here, on the first fetch (curl_library.h says why).
  std::string why;
  const CurlLibrary* lib = Curl(&why);
  if (lib == nullptr) return MakeError(Kind::kInternal, std::move(why));
  auto checked = CheckUrl(*lib, url);
  if (FetchError* e = std::get_if<FetchError>(&checked)) return std::move(*e);
  const std::string& target = std::get<std::string>(checked);

  const std::unique_ptr<CURL, CurlDeleter> curl(lib->easy_init(), CurlDeleter{lib});
  const std::unique_ptr<curl_slist, CurlDeleter> headers(lib->slist_append(nullptr, kAcceptHeader), CurlDeleter{lib});
  if (!curl || !headers) return MakeError(Kind::kInternal, "libcurl could not be set up");

  Transfer t(*lib, options, curl.get());
  char detail[CURL_ERROR_SIZE] = "";
  const std::string user_agent = UserAgent();
  // The cap as libcurl's file size limit refuses a longer announced body
  // before it is read; 0 would mean no limit there, so OnBody alone keeps a
  // cap of 0.
  const curl_off_t announced_cap =
      static_cast<curl_off_t>(std::min<std::uint64_t>(options.max_bytes, std::numeric_limits<curl_off_t>::max()));

  CURL* c = curl.get();
  bool set_up = true;
  const auto set = [&](CURLoption option, auto value) { set_up = set_up && lib->easy_setopt(c, option, value) == CURLE_OK; };
  set(CURLOPT_URL, target.c_str());
  set(CURLOPT_ERRORBUFFER, detail);
  set(CURLOPT_NOSIGNAL, 1L);
  // Only http and https, here and after every redirect.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  // No proxy, whatever the environment says: the policy must see the
  // addresses of the page's own host.
  set(CURLOPT_PROXY, "");
  // 0 would mean no time-out to libcurl.
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, options.connect_timeout.count())));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, options.timeout.count())));
  if (announced_cap > 0) set(CURLOPT_MAXFILESIZE_LARGE, announced_cap);
  set(CURLOPT_ACCEPT_ENCODING, "");  // every encoding this libcurl decodes: gzip, deflate, br, zstd
  set(CURLOPT_USERAGENT, user_agent.c_str());
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_FAILONERROR, 1L);  // a status of 400 or more ends the fetch before its body
  set(CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
  set(CURLOPT_OPENSOCKETDATA, &t);
  set(CURLOPT_HEADERFUNCTION, &OnHeader);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, &OnBody);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
  set(CURLOPT_XFERINFODATA, &t);
  set(CURLOPT_NOPROGRESS, 0L);
  if (!set_up) return MakeError(Kind::kInternal, "libcurl lacks a feature a fetch needs");

  if (t.CancelRequested()) return MakeError(Kind::kCancelled, "cancelled");
  const CURLcode code = lib->easy_perform(c);
  if (std::optional<FetchError> e = Outcome(t, code, detail)) return std::move(*e);

  FetchedPage page;
  page.body = std::move(t.body);
  char* header = nullptr;
  lib->easy_getinfo(c, CURLINFO_CONTENT_TYPE, &header);
  std::tie(page.content_type, page.charset) = ParseContentType(header != nullptr ? header : "");
  char* effective = nullptr;
  lib->easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  page.url = effective != nullptr ? effective : target;
  long status = 0;
  lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  page.status = static_cast<int>(status);
  return page;
}

}  // namespace qilvo::fetch
