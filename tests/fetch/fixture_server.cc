// tests/fetch/fixture_server.cc: see fixture_server.h.
#include "tests/fetch/fixture_server.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <zlib.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <stdexcept>

namespace qilvo::fetch::testing {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// Each /stream chunk is 64 KiB and the body stops at 64 MiB, so a client that reads everything
// gets 1024 chunks.
constexpr std::size_t kStreamChunk = 64 << 10;
constexpr std::size_t kStreamTotal = 64 << 20;
constexpr int kSocketTimeoutSeconds = 5;

// Sets kernel send and receive timeouts so that a blocking read or write on a silent client fails
// after kSocketTimeoutSeconds instead of holding a worker thread forever; the setsockopt results
// are not checked.
void SetTimeouts(tcp::socket& socket) {
  timeval tv{};
  tv.tv_sec = kSocketTimeoutSeconds;
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

// A windowBits of 15 + 16 makes zlib write a gzip header and trailer, not a bare zlib stream; the
// output buffer is sized by deflateBound, so one deflate call with Z_FINISH is expected to end the
// stream.
std::string Gzip(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  // Trims the buffer to the bytes deflate actually wrote; deflateEnd runs before the check so the
  // zlib state is freed on failure as well.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

// Port 0 lets the system pick a free port, which is read back once the acceptor is bound; the
// accept thread starts last, so AcceptLoop runs on a bound acceptor with port_ already set.
FixtureServer::FixtureServer() : acceptor_(io_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

// Order matters: stopping_ is set and stopped_ notified first so a /slow wait ends early, then
// accept() is woken and the accept thread joined; only after that can workers_ no longer grow, so
// the swap sees every worker.
FixtureServer::~FixtureServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  // Wakes the blocked accept() (Linux answers it with EINVAL).
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  accept_thread_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (std::thread& w : workers) w.join();
}

void FixtureServer::Serve(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string FixtureServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string FixtureServer::LastRequestHeader(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = last_headers_.find(name);
  return it == last_headers_.end() ? "" : it->second;
}

// At most kMaxConnections (64) accepts, after which the thread ends and later connections are
// never served. The mutex is taken only after accept() returns, and a connection accepted while
// stopping is closed unhandled when the socket goes out of scope.
void FixtureServer::AcceptLoop() {
  for (int accepted = 0; accepted < kMaxConnections; ++accepted) {
    boost::system::error_code ec;
    tcp::socket socket = acceptor_.accept(ec);
    std::lock_guard lock(mutex_);
    if (ec || stopping_) return;
    ++connections_;
    workers_.emplace_back([this, s = std::move(socket)]() mutable { Handle(std::move(s)); });
  }
}

// One request per connection: a read that fails or times out returns with no reply and is not
// counted in requests_.
void FixtureServer::Handle(tcp::socket socket) {
  SetTimeouts(socket);
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  boost::system::error_code ec;
  http::read(socket, buffer, request, ec);
  if (ec) return;
  ++requests_;
  const std::string path(request.target());
  Reply reply;
  {
    std::unique_lock lock(mutex_);
    // The table is replaced whole, so it holds only the last request read; concurrent requests
    // overwrite each other.
    last_headers_.clear();
    for (const auto& field : request) last_headers_[std::string(field.name_string())] = std::string(field.value());
    if (path == "/slow") {
      // wait_for releases the mutex while waiting, for up to kSlowDelay (5 s) or until the
      // destructor sets stopping_.
      stopped_.wait_for(lock, kSlowDelay, [this] { return stopping_; });
      reply = {200, "text/html", "<p>at last</p>"};
    } else if (path.starts_with("/redirect/")) {
      // The 10 characters of "/redirect/" are skipped, so "/redirect/2" gives n = 2 and a 302 to
      // /redirect/1, which leads to /redirect/0 and the page; these built-in paths are checked
      // before replies_, so Serve cannot override them.
      const int n = std::stoi(path.substr(10));
      reply = n > 0 ? Reply{302, "text/html", "", false, "/redirect/" + std::to_string(n - 1)}
                    : Reply{200, "text/html", "<p>arrived</p>"};
    } else if (const auto it = replies_.find(path); it != replies_.end()) {
      reply = it->second;
    } else {
      reply = {404, "text/html", "<p>no such page</p>"};
    }
  }

  // /stream is answered here whatever reply was chosen above.
  if (path == "/stream") {
    // A body of unknown length, sent until the client stops reading.
    http::response<http::empty_body> head{http::status::ok, 11};
    head.set(http::field::content_type, "text/html");
    head.chunked(true);
    http::response_serializer<http::empty_body> serializer{head};
    http::write_header(socket, serializer, ec);
    const std::string chunk(kStreamChunk, 'a');
    // The loop stops at the first write error, such as the client closing or the send timeout;
    // stream_finished_ is set only when every chunk and the final chunk went out.
    for (std::size_t sent = 0; !ec && sent < kStreamTotal; sent += chunk.size()) {
      net::write(socket, http::make_chunk(net::buffer(chunk)), ec);
    }
    if (!ec) net::write(socket, http::make_chunk_last(), ec);
    if (!ec) stream_finished_ = true;
    return;
  }

  // Connection: close matches the one-request-per-connection rule, and prepare_payload sets
  // Content-Length after gzip, so the length counts the compressed bytes.
  http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
  response.keep_alive(false);
  if (!reply.content_type.empty()) response.set(http::field::content_type, reply.content_type);
  if (!reply.location.empty()) response.set(http::field::location, reply.location);
  if (reply.gzip) {
    response.set(http::field::content_encoding, "gzip");
    response.body() = Gzip(reply.body);
  } else {
    response.body() = reply.body;
  }
  response.prepare_payload();
  http::write(socket, response, ec);
}

}  // namespace qilvo::fetch::testing
