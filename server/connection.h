// server/connection.h: one client connection: bytes in, the handler's
// answers out.
//
// A Connection lives in a shared_ptr that its own pending handlers hold, so
// it ends when the last of them has run; nothing closes it by hand. All its
// handlers run on its strand, one at a time. The life of one request, top
// to bottom:
//   WaitForRequest  a kept-alive connection waits for a first byte (--idle-timeout)
//   ReadHead        the rest of the head, at most kHeaderLimit bytes (--header-timeout)
//   Admit           refused from the head alone (404, 401, 413, ...): answered, then closed
//   ReadBody        at most --max-body bytes, each read armed (--body-timeout)
//   Dispatch        a cheap answer at once; a summary as a job on the worker
//                   pool, its answer posted back to the strand; a full queue
//                   is a 503 at once
//   Write           then the next request, or a close when the answer says so
// The batch route streams instead: its response's head goes out first, then
// the body is read a piece at a time, its lines go to the pool (at most a
// window of them in flight, so reading pauses while the pool is behind), and
// their results go out as chunks in input order.
//
// An idle connection costs its socket and a small buffer, no thread: the
// I/O threads only move bytes and parse heads; summaries never run there.
#ifndef QILVO_SERVER_CONNECTION_H_
#define QILVO_SERVER_CONNECTION_H_

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/base/worker_pool.h"
#include "server/handler.h"
#include "server/metrics.h"
#include "server/options.h"

namespace qilvo::server {

class Connection;

// What every connection shares; owned by the server, outlives them all.
struct ServerShared {
  ServerShared(const ServerOptions& o, int pool_threads, std::size_t queue);

  const ServerOptions options;
  Metrics metrics;
  HandlerContext context;
  engine::WorkerPool pool;
  std::atomic<bool> draining{false};   // SIGTERM came: finish what is in flight, take nothing new
  std::atomic<bool> abandoned{false};  // the grace is over: queued work is dropped unrun
  std::atomic<int> live{0};           // connections not yet destroyed

  // Every connection, so that a drain can close the idle ones.
  void Register(const std::shared_ptr<Connection>& c);
  std::vector<std::shared_ptr<Connection>> LiveConnections();

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<Connection>> connections_;
};

// Starts serving a freshly accepted socket.
void ServeConnection(boost::asio::ip::tcp::socket&& socket, ServerShared& shared);

// Asks a connection to close once it has no request in flight (at once if
// it is waiting for one). Any thread.
void DrainConnection(const std::shared_ptr<Connection>& c);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_CONNECTION_H_
