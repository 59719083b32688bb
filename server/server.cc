// server/server.cc: listening, accepting, and stopping in good order.
#include "server/server.h"

#include <sys/resource.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <csignal>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

#include "qilvo/qilvo.h"
#include "server/connection.h"

namespace qilvo::server {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;

// How often a drain looks whether the last connection has gone.
constexpr auto kDrainPoll = std::chrono::milliseconds(20);
// After a failed accept (out of file descriptors, say), the next try waits
// this long instead of spinning.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);
// At most this many connections are taken from the kernel's backlog when
// the server stops accepting (its length is at most SOMAXCONN, 4096 here).
constexpr int kBacklogTaken = 1 << 16;

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

class Listener {
 public:
  // The acceptor and its timer share a strand: Stop may come from any
  // I/O thread.
  Listener(net::io_context& ioc, ServerShared& shared)
      : ioc_(ioc), strand_(net::make_strand(ioc)), acceptor_(strand_), pause_(strand_), shared_(shared) {}

  net::strand<net::io_context::executor_type> executor() const { return strand_; }

  // Opens, binds and listens; false with the reason in *why.
  bool Listen(const tcp::endpoint& endpoint, std::string* why) {
    boost::system::error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec) *why = ec.message();
    return !ec;
  }

  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  void Accept() {
    acceptor_.async_accept(net::make_strand(ioc_), [this](boost::system::error_code ec, tcp::socket socket) {
      if (!ec) {
        // Served even when the server has just stopped accepting: its
        // client is connected, and gets an answer rather than a reset.
        ServeConnection(std::move(socket), shared_);
        if (acceptor_.is_open()) Accept();
        return;
      }
      if (ec == net::error::operation_aborted || !acceptor_.is_open()) return;
      pause_.expires_after(kAcceptPause);
      pause_.async_wait([this](boost::system::error_code) {
        if (acceptor_.is_open()) Accept();
      });
    });
  }

  // Stops accepting. The connections the kernel has accepted already, whose
  // clients may well have sent their requests, are taken and served first:
  // closing the socket with them in its backlog would reset them.
  // On executor() only.
  void Stop() {
    boost::system::error_code ec;
    acceptor_.cancel(ec);
    ec = {};
    acceptor_.non_blocking(true, ec);
    for (int i = 0; !ec && i < kBacklogTaken; ++i) {
      tcp::socket socket(net::make_strand(ioc_));
      acceptor_.accept(socket, ec);
      if (!ec) ServeConnection(std::move(socket), shared_);
    }
    acceptor_.close(ec);
    pause_.cancel();
  }

 private:
  net::io_context& ioc_;
  net::strand<net::io_context::executor_type> strand_;
  tcp::acceptor acceptor_;
  net::steady_timer pause_;
  ServerShared& shared_;
};

// The URL a browser would use for `host`.
std::string Url(const std::string& host, unsigned short port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace

int RunServer(const ServerOptions& o, std::ostream& out, std::ostream& err) {
  RaiseOpenFileLimit();
  const int threads = o.threads > 0 ? o.threads : engine::DefaultThreadCount();
  const std::size_t queue = static_cast<std::size_t>(o.queue > 0 ? o.queue : 64 * threads);
  // Declared first, so that it outlives the connections that the I/O
  // context still holds when it is destroyed.
  ServerShared shared(o, threads, queue);
  {
    net::io_context ioc(o.io_threads);
    // Caught from here on, before the line that tells anyone the server is
    // up: a signal that comes before the loop runs waits for it.
    net::signal_set signals(ioc, SIGINT, SIGTERM);
    Listener listener(ioc, shared);
    const std::string host = o.host == "localhost" ? "127.0.0.1" : o.host;
    std::string why;
    if (!listener.Listen(tcp::endpoint(net::ip::make_address(host), static_cast<unsigned short>(o.port)), &why)) {
      err << "qilvo-server: cannot listen on " << Url(host, static_cast<unsigned short>(o.port)) << ": " << why
          << "\n"
          << std::flush;
      return kExitUsage;
    }
    if (!IsLoopback(host) && o.api_key.empty()) {
      err << "qilvo-server: warning: " << host
          << " may be reached from other machines, and without --api-key anyone who can connect may use "
             "this server\n"
          << std::flush;
    }
    out << "qilvo-server " << Version() << " listening on " << Url(host, listener.port()) << std::endl;
    listener.Accept();

    auto work = net::make_work_guard(ioc);
    const auto stop = [&] {
      shared.abandoned.store(true);
      work.reset();
      ioc.stop();
    };
    // After a signal: stop once the last connection has gone, or at the
    // end of the grace.
    net::steady_timer drain_timer(ioc);
    std::chrono::steady_clock::time_point deadline;
    std::function<void()> poll = [&] {
      if (shared.live.load() == 0 || std::chrono::steady_clock::now() >= deadline) return stop();
      drain_timer.expires_after(kDrainPoll);
      drain_timer.async_wait([&](boost::system::error_code) { poll(); });
    };
    signals.async_wait([&](boost::system::error_code ec, int) {
      if (ec) return;
      // A second signal stops at once.
      signals.async_wait([&](boost::system::error_code second, int) {
        if (!second) stop();
      });
      deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(o.grace));
      net::dispatch(listener.executor(), [&] {
        shared.draining.store(true);
        listener.Stop();
        for (const std::shared_ptr<Connection>& c : shared.LiveConnections()) DrainConnection(c);
        poll();
      });
    });

    std::vector<std::thread> io_threads;
    for (int i = 1; i < o.io_threads; ++i) io_threads.emplace_back([&ioc] { ioc.run(); });
    ioc.run();
    for (std::thread& t : io_threads) t.join();
    // Work still queued is dropped (see ServerShared::abandoned); the
    // workers' last answers go to the stopped context and die with it.
    shared.pool.Shutdown();
    if (shared.fetch_pool) shared.fetch_pool->Shutdown();
  }
  return kExitOk;
}

}  // namespace qilvo::server
