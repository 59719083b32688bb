// tests/fetch/fixture_server.h: a small HTTP server on 127.0.0.1 for the
// fetch tests, over Boost.Beast, listening on a port the system picks.
//
// It answers one request per connection, each on a thread of its own, from
// a table the test fills (Serve) and a few built-in paths:
//   /redirect/N   302 to /redirect/N-1; /redirect/0 is a page
//   /slow         a page, but only after kSlowDelay (or when the server stops)
//   /stream       a chunked page of 64 KiB chunks, up to 64 MiB, whose end
//                 StreamFinished() reports (false when the client hung up)
// Everything is bounded: at most kMaxConnections connections, reads time
// out after a few seconds, and the destructor ends every wait and joins
// every thread. Only this machine's loopback address is ever used.
#ifndef QILVO_TESTS_FETCH_FIXTURE_SERVER_H_
#define QILVO_TESTS_FETCH_FIXTURE_SERVER_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace qilvo::fetch::testing {

class FixtureServer {
 public:
  static constexpr int kMaxConnections = 64;
  static constexpr std::chrono::seconds kSlowDelay{5};

  struct Reply {
    Reply() = default;
    Reply(int s, std::string type, std::string b, bool z = false, std::string to = "")
        : status(s), content_type(std::move(type)), body(std::move(b)), gzip(z), location(std::move(to)) {}

    int status = 200;
    std::string content_type;  // "" sends no Content-Type
    std::string body;
    bool gzip = false;     // send the body gzip-compressed, with Content-Encoding: gzip
    std::string location;  // a Location header, for redirects
  };

  FixtureServer();
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  // Answers `path` ("/page") with `reply` from now on.
  void Serve(const std::string& path, Reply reply);

  int port() const { return port_; }
  // "http://127.0.0.1:PORT/page" for "/page".
  std::string Url(std::string_view path) const;

  // Connections accepted so far.
  int connections() const { return connections_.load(); }
  // Requests read so far (all headers in).
  int requests() const { return requests_.load(); }
  // A header of the last request ("" when it had none).
  std::string LastRequestHeader(const std::string& name) const;
  // Whether /stream sent its whole body.
  bool StreamFinished() const { return stream_finished_.load(); }

 private:
  void AcceptLoop();
  void Handle(boost::asio::ip::tcp::socket socket);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  int port_ = 0;
  std::thread accept_thread_;

  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, std::string> last_headers_;

  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::atomic<bool> stream_finished_{false};
};

// `text` gzip-compressed (zlib).
std::string Gzip(std::string_view text);

}  // namespace qilvo::fetch::testing

#endif  // QILVO_TESTS_FETCH_FIXTURE_SERVER_H_
