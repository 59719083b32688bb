// The server's request handling on arbitrary bytes: byte 0 says whether the
// server wants a key, the rest is what a client sent. Beast parses it as the
// connection would (the same head limit, the body cap); whatever it makes of
// it, the handler's answer must be a well-formed response: never a 5xx,
// its Content-Length true, an error always a JSON object with its kind.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/handler.h"

namespace {

namespace http = boost::beast::http;

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint64_t kMaxBody = 64 * 1024;

qilvo::server::Metrics& SharedMetrics() {
  static qilvo::server::Metrics metrics(qilvo::server::RouteLabels());
  return metrics;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const qilvo::server::HandlerContext context{(data[0] & 1) ? "k3y" : "", kMaxBody, &SharedMetrics()};
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  http::request_parser<http::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(kMaxBody);
  parser.eager(true);
  boost::beast::error_code ec;
  std::size_t used = 0;
  while (used < bytes.size() && !parser.is_done()) {
    const std::size_t n = parser.put(boost::asio::buffer(bytes.data() + used, bytes.size() - used), ec);
    if (ec == http::error::need_more) break;
    if (ec) return 0;  // not HTTP: the connection answers 400 without the handler
    if (n == 0) break;
    used += n;
  }
  if (!parser.is_done()) {
    parser.put_eof(ec);
    if (ec || !parser.is_done()) return 0;
  }

  const qilvo::server::Response r = qilvo::server::Handle(parser.release(), context);
  Check(r.result_int() >= 200 && r.result_int() < 500);
  Check(r.find(http::field::content_type) != r.end());
  const bool head = r[http::field::content_length] != std::to_string(r.body().size());
  if (head) Check(r.body().empty());  // HEAD: the length of what GET would give
  if (r.result_int() >= 400) {
    const nlohmann::json body = nlohmann::json::parse(r.body(), nullptr, false);
    Check(body.is_object() && body.contains("error") && body["error"]["kind"].is_string());
  }
  return 0;
}
