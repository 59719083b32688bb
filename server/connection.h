// server/connection.h: one client connection: bytes in, the handler's
// answers out.
//
// Who holds a connection, and why it always goes:
//  1. A Connection lives in a shared_ptr held only by what is pending on
//     it: a read, a write or a timer of its socket, a job on the worker
//     pool for its request, or, while a batch streams, its BatchExchange
//     (server/batch_exchange.h), which the batch's own pending work holds
//     in turn. The server's list of connections holds weak_ptrs.
//  2. Nothing keeps a shared_ptr to its own connection or exchange in a
//     member: work waiting for the pool is kept as data, and becomes a
//     task (which holds its owner) only when the pool takes it.
//  3. Everything pending ends: every socket operation has a deadline (the
//     stream closes the socket when it passes), timers fire or are
//     cancelled, and the pools run every task they took (or drop it unrun
//     once the grace is over, when fetches in progress are cancelled too).
// So when a client leaves, whatever it did, the last pending handler runs
// and the connection, its buffers and its socket go with it.
//
// All of a connection's handlers run on its strand, one at a time. The life
// of one request, top to bottom (reading in connection.cc, answering in
// connection_write.cc):
//   WaitForRequest  a kept-alive connection waits for a first byte (--idle-timeout)
//   ReadHead        the rest of the head, at most kHeaderLimit bytes (--header-timeout)
//   Admit           refused from the head alone (404, 401, 413, ...): answered, then closed
//   ReadBody        at most --max-body bytes, each read armed (--body-timeout)
//   Dispatch        a cheap answer at once; a summary as a job on the worker
//                   pool, its answer posted back to the strand; a full queue
//                   is a 503 at once. A job for a "url" hands its fetch on
//                   to the fetch pool (StartFetch), which posts the answer.
//   Write           then the next request, or a close when the answer says so
// The batch route streams instead: see server/batch_exchange.h.
//
// An idle connection costs its socket and a small buffer, no thread: the
// I/O threads only move bytes and parse heads; summaries never run there.
#ifndef QILVO_SERVER_CONNECTION_H_
#define QILVO_SERVER_CONNECTION_H_

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/base/worker_pool.h"
#include "server/handler.h"
#include "server/metrics.h"
#include "server/options.h"

namespace qilvo::server {

class Connection;

// Fetches that may wait for a fetch worker, per worker, before more get 503.
inline constexpr std::size_t kFetchQueuePerThread = 16;

// What every connection shares; owned by the server, outlives them all.
struct ServerShared {
  ServerShared(const ServerOptions& o, int pool_threads, std::size_t queue);

  const ServerOptions options;
  Metrics metrics;
  HandlerContext context;
  engine::WorkerPool pool;
  std::optional<engine::WorkerPool> fetch_pool;  // --fetch: the threads that wait on other sites
  std::atomic<bool> draining{false};   // SIGTERM came: finish what is in flight, take nothing new
  std::atomic<bool> abandoned{false};  // the grace is over: queued work is dropped unrun
  std::atomic<int> live{0};            // connections not yet destroyed

  // Every connection, so that a drain can close the idle ones.
  void Register(const std::shared_ptr<Connection>& c);
  std::vector<std::shared_ptr<Connection>> LiveConnections();

  // Whether the pool's queue is full.
  bool PoolIsFull() const { return pool.capacity() > 0 && pool.queued() >= pool.capacity(); }

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<Connection>> connections_;
};

// A time-out given in seconds, for a stream's expires_after.
std::chrono::steady_clock::duration Seconds(double s);

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(boost::asio::ip::tcp::socket&& socket, ServerShared& shared);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Start();
  // Closes the connection if it waits for a request; one with a request in
  // flight closes after its answer. Any thread.
  void Drain();

 private:
  friend class BatchExchange;
  using Stream = boost::beast::tcp_stream;
  using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;
  using BodyParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

  enum class State { kIdle, kHead, kBody, kWorking, kWriting, kBatch, kClosing };

  // Reading (connection.cc)
  void WaitForRequest();
  void OnFirstBytes(boost::beast::error_code ec, std::size_t n);
  void ReadHead();
  void OnHead(boost::beast::error_code ec, std::size_t);
  void ReadBody();
  void OnBody(boost::beast::error_code ec, std::size_t);
  void Dispatch();
  // From a worker: the answer to write, or the fetch that makes it.
  void PostAnswer(Response&& response);
  void StartFetch(FetchJob&& fetch);
  void StartBatch();

  // Answering and closing (connection_write.cc)
  void WriteContinue(std::function<void()> next);
  void Write(Response response, bool unread_body);
  void OnWrite(boost::beast::error_code ec, std::size_t);
  void Refuse(const Problem& problem);
  void RefuseOverloaded(bool unread_body);
  // A batch is over: its exchange hands the connection back, to read the
  // next request, to close in good order, or to drop (its client is gone).
  enum class BatchEnd { kNext, kClose, kBreak };
  void EndBatch(BatchEnd end);
  void Close();
  void Linger();

  // Bookkeeping of one request for /metrics (connection_write.cc)
  void BeginRequest();
  void RecordAnswer(unsigned status);
  void EndRequest();

  Stream stream_;
  boost::beast::flat_buffer buffer_;
  ServerShared& shared_;
  State state_ = State::kIdle;

  std::optional<HeadParser> head_parser_;
  std::optional<BodyParser> body_parser_;
  std::optional<boost::beast::http::response<boost::beast::http::empty_body>> continue_;
  std::optional<Response> response_;
  Admission admission_;
  std::size_t route_index_ = 0;
  std::size_t requests_ = 0;  // requests whose heads were read
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool expect_continue_ = false;
  bool unread_body_ = false;
  bool in_request_ = false;
  bool drain_wait_used_ = false;  // a drained connection's one wait for its first request
  std::chrono::steady_clock::time_point started_;
};

// Starts serving a freshly accepted socket.
void ServeConnection(boost::asio::ip::tcp::socket&& socket, ServerShared& shared);

// Asks a connection to close once it has no request in flight (at once if
// it is waiting for one). Any thread.
void DrainConnection(const std::shared_ptr<Connection>& c);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_CONNECTION_H_
