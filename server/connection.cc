// server/connection.cc: reading requests and writing answers with Beast.
#include "server/connection.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <deque>
#include <limits>
#include <optional>

#include "server/batch.h"

namespace qilvo::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The largest request head: a few kilobytes is plenty for the routes'
// headers; a client that sends more gets 431.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// No limit on a body, for the parser. (Boost 1.74's parser takes boost::none
// for a limit of zero: it compares the length with an empty optional.)
constexpr std::uint64_t kNoBodyLimit = std::numeric_limits<std::uint64_t>::max();
// After an answer that ends the connection with part of a body unread, its
// bytes are read and dropped for at most this long, so that closing does not
// reset the connection before the client has read the answer.
constexpr auto kLinger = std::chrono::seconds(2);
// How much of a batch body is read at a time.
constexpr std::size_t kBatchReadSize = 64 * 1024;
// A batch whose lines the pool cannot take yet tries again after this.
constexpr auto kBatchRetry = std::chrono::milliseconds(2);
// Lines per worker thread one batch keeps in flight. Fewer than a batch on
// its own machine keeps (engine::kInFlightPerThread): here the queue is
// shared with every other client, and a few batches must not fill it.
constexpr std::size_t kBatchInFlightPerThread = 4;

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

ServerShared::ServerShared(const ServerOptions& o, int pool_threads, std::size_t queue)
    : options(o),
      metrics(std::span<const std::string_view>(RouteLabels())),
      context{o.api_key, o.max_body, &metrics},
      pool(pool_threads, queue) {}

void ServerShared::Register(const std::shared_ptr<Connection>& c) {
  const std::lock_guard lock(mutex_);
  // Forget the connections that are gone whenever the list has doubled.
  if (connections_.size() >= 64 && connections_.size() == connections_.capacity()) {
    std::erase_if(connections_, [](const std::weak_ptr<Connection>& w) { return w.expired(); });
  }
  connections_.push_back(c);
}

std::vector<std::shared_ptr<Connection>> ServerShared::LiveConnections() {
  const std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Connection>> out;
  for (const std::weak_ptr<Connection>& w : connections_) {
    if (std::shared_ptr<Connection> c = w.lock()) out.push_back(std::move(c));
  }
  return out;
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket&& socket, ServerShared& shared)
      : stream_(std::move(socket)), shared_(shared), retry_timer_(stream_.get_executor()) {
    shared_.live.fetch_add(1);
    shared_.metrics.ConnectionOpens();
  }
  ~Connection() {
    EndRequest();
    shared_.metrics.ConnectionCloses();
    shared_.live.fetch_sub(1);
  }

  void Start() {
    net::dispatch(stream_.get_executor(), beast::bind_front_handler(&Connection::WaitForRequest, shared_from_this()));
  }

  void Drain() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->state_ == State::kIdle) self->stream_.cancel();
    });
  }

 private:
  enum class State { kIdle, kHead, kBody, kWorking, kWriting, kBatch, kClosing };

  // -------------------------------------------------------------------------
  // One request

  void WaitForRequest() {
    state_ = State::kIdle;
    if (shared_.draining.load()) return Close();
    // A pipelined request may be here already.
    if (buffer_.size() > 0) return ReadHead();
    stream_.expires_after(Seconds(shared_.options.idle_timeout));
    stream_.async_read_some(buffer_.prepare(4096),
                            beast::bind_front_handler(&Connection::OnFirstBytes, shared_from_this()));
  }

  void OnFirstBytes(beast::error_code ec, std::size_t n) {
    if (ec) return;  // closed, idle too long, or drained: nothing to answer
    buffer_.commit(n);
    ReadHead();
  }

  void ReadHead() {
    state_ = State::kHead;
    head_parser_.emplace();
    head_parser_->header_limit(kHeaderLimit);
    head_parser_->body_limit(kNoBodyLimit);  // Admit judges the length, per route
    stream_.expires_after(Seconds(shared_.options.header_timeout));
    http::async_read_header(stream_, buffer_, *head_parser_,
                            beast::bind_front_handler(&Connection::OnHead, shared_from_this()));
  }

  void OnHead(beast::error_code ec, std::size_t) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted) {
      return;  // the client left, or stalled: the stream is closed
    }
    BeginRequest();
    if (ec == http::error::header_limit) {
      return Refuse({ErrorKind::kHeaderTooLarge, "the request head is over " + std::to_string(kHeaderLimit) + " bytes"});
    }
    if (ec) return Refuse({ErrorKind::kBadRequest, "not an HTTP/1 request: " + ec.message()});

    const http::request<http::empty_body>& head = head_parser_->get();
    version_ = head.version();
    keep_alive_ = head.keep_alive();
    admission_ = Admit(head.base(), shared_.context);
    if (admission_.route) route_index_ = static_cast<std::size_t>(*admission_.route);
    if (admission_.refusal) {
      // Refused from the head: its body, if any, is not read, so the
      // connection cannot go on.
      const bool body_follows = head.chunked() || head_parser_->content_length().value_or(0) > 0;
      if (body_follows) keep_alive_ = false;
      Response refusal = std::move(*admission_.refusal);
      admission_.refusal.reset();
      return Write(std::move(refusal), body_follows);
    }
    // Work for the pool, when its queue is full already: refused before the
    // body is read.
    if (admission_.form != BodyForm::kNone && PoolIsFull()) return RefuseOverloaded(true);
    expect_continue_ = beast::iequals(head[http::field::expect], "100-continue");
    if (admission_.form == BodyForm::kJsonLines) return StartBatch();
    body_parser_.emplace(std::move(*head_parser_));
    body_parser_->body_limit(shared_.options.max_body);
    state_ = State::kBody;
    if (expect_continue_) return WriteContinue(&Connection::ReadBody);
    ReadBody();
  }

  // "100 Continue": the client waits for it before it sends a large body.
  void WriteContinue(void (Connection::*next)()) {
    continue_.emplace(http::status::continue_, version_);
    stream_.expires_after(Seconds(shared_.options.body_timeout));
    http::async_write(stream_, *continue_,
                      [self = shared_from_this(), next](beast::error_code ec, std::size_t) {
                        self->continue_.reset();
                        if (ec) return self->Close();
                        ((*self).*next)();
                      });
  }

  void ReadBody() {
    if (body_parser_->is_done()) return Dispatch();
    stream_.expires_after(Seconds(shared_.options.body_timeout));
    http::async_read_some(stream_, buffer_, *body_parser_,
                          beast::bind_front_handler(&Connection::OnBody, shared_from_this()));
  }

  void OnBody(beast::error_code ec, std::size_t) {
    if (!ec) return ReadBody();
    keep_alive_ = false;
    if (ec == beast::error::timeout || ec == net::error::operation_aborted) return;
    if (ec == http::error::body_limit) {
      return Refuse({ErrorKind::kBodyTooLarge, "the body is over this server's limit of " +
                                                   std::to_string(shared_.options.max_body) + " bytes"});
    }
    if (ec == http::error::partial_message) {
      return Refuse({ErrorKind::kIncompleteBody, "the body ended before its Content-Length"});
    }
    if (ec == http::error::end_of_stream || ec == net::error::connection_reset || ec == net::error::eof) return;
    Refuse({ErrorKind::kBadRequest, "the body is not HTTP: " + ec.message()});
  }

  void Dispatch() {
    state_ = State::kWorking;
    std::variant<Response, Job> answer = Answer(admission_, body_parser_->release(), shared_.context);
    body_parser_.reset();
    if (Response* r = std::get_if<Response>(&answer)) return Write(std::move(*r), false);
    engine::WorkerPool::Task task = [self = shared_from_this(), job = std::move(std::get<Job>(answer))] {
      if (self->shared_.abandoned.load()) return;
      Response response = job();
      net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
        self->Write(std::move(response), false);
      });
    };
    if (!shared_.pool.TrySubmit(task)) RefuseOverloaded(false);
  }

  bool PoolIsFull() const { return shared_.pool.capacity() > 0 && shared_.pool.queued() >= shared_.pool.capacity(); }

  // 503 with Retry-After. `unread_body`: the body is still to come, so the
  // connection ends after the answer.
  void RefuseOverloaded(bool unread_body) {
    shared_.metrics.AddRefused();
    if (unread_body) keep_alive_ = false;
    Write(ErrorResponse({ErrorKind::kOverloaded, "every worker is busy and the queue is full; try again"}, version_),
          unread_body);
  }

  // `unread_body`: part of the request's body is still to come.
  void Write(Response response, bool unread_body) {
    state_ = State::kWriting;
    unread_body_ = unread_body;
    response.keep_alive(keep_alive_ && !shared_.draining.load());
    response_.emplace(std::move(response));
    stream_.expires_after(Seconds(shared_.options.body_timeout));
    http::async_write(stream_, *response_, beast::bind_front_handler(&Connection::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code ec, std::size_t) {
    const bool close = ec || response_->need_eof();
    RecordAnswer(response_->result_int());
    response_.reset();
    if (ec) return;
    if (close) return Close();
    WaitForRequest();
  }

  // A request that went wrong below the handler: answered, then closed.
  void Refuse(const Problem& problem) {
    keep_alive_ = false;
    Write(ErrorResponse(problem, version_), true);
  }

  // -------------------------------------------------------------------------
  // The batch route: JSON lines in, JSON lines out as they are ready

  void StartBatch() {
    state_ = State::kBatch;
    batch_.emplace(shared_.options.max_body);
    batch_->parser.emplace(std::move(*head_parser_));
    batch_->parser->body_limit(kNoBodyLimit);  // the lines have a cap each
    batch_->window = kBatchInFlightPerThread * static_cast<std::size_t>(shared_.pool.threads());
    batch_->input_done = batch_->parser->is_done();  // an empty body
    if (expect_continue_) return WriteContinue(&Connection::WriteBatchHead);
    WriteBatchHead();
  }

  void WriteBatchHead() {
    http::response<http::empty_body>& head = batch_->head;
    head.version(version_);
    head.result(http::status::ok);
    head.set(http::field::content_type, "application/x-ndjson");
    head.chunked(true);
    head.keep_alive(keep_alive_);
    batch_->head_writer.emplace(head);
    batch_->writing = true;
    stream_.expires_after(Seconds(shared_.options.body_timeout));
    http::async_write_header(stream_, *batch_->head_writer,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               self->batch_->writing = false;
                               if (ec) return self->BreakBatch();
                               self->ReadBatch();
                               self->FlushBatch();
                             });
  }

  void ReadBatch() {
    BatchExchange& b = *batch_;
    if (b.broken || b.input_done || b.reading) return;
    if (b.splitter.lines_cut() - b.results.released() >= b.window) return;  // the pool is behind: wait
    b.parser->get().body().data = b.read_buffer.data();
    b.parser->get().body().size = b.read_buffer.size();
    b.reading = true;
    stream_.expires_after(Seconds(shared_.options.body_timeout));
    http::async_read_some(stream_, buffer_, *b.parser,
                          beast::bind_front_handler(&Connection::OnBatchRead, shared_from_this()));
  }

  void OnBatchRead(beast::error_code ec, std::size_t) {
    BatchExchange& b = *batch_;
    b.reading = false;
    if (ec == http::error::need_buffer) ec = {};
    const std::size_t used = b.read_buffer.size() - b.parser->get().body().size;
    std::vector<BatchLine> lines;
    b.splitter.Feed(std::string_view(b.read_buffer.data(), used), &lines);
    if (ec) {
      // The input broke off: what was read is answered, and the output is
      // left without its last chunk so that the client sees it is short.
      b.input_done = true;
      b.input_broken = true;
      keep_alive_ = false;
    } else if (b.parser->is_done()) {
      b.splitter.Finish(&lines);
      b.input_done = true;
    }
    for (BatchLine& line : lines) Enqueue(std::move(line));
    SubmitBatchLines();
    ReadBatch();
    FlushBatch();
  }

  void Enqueue(BatchLine&& line) {
    BatchExchange& b = *batch_;
    const std::size_t max_line = shared_.options.max_body;
    const json_lines::Defaults defaults{admission_.length, admission_.explain};
    b.waiting.push_back([self = shared_from_this(), line = std::move(line), max_line, defaults]() mutable {
      if (self->shared_.abandoned.load()) return;
      const std::size_t number = line.number;
      std::string out = SummariseBatchLine(std::move(line), max_line, defaults, &self->shared_.metrics);
      net::post(self->stream_.get_executor(), [self, number, out = std::move(out)]() mutable {
        self->OnBatchLine(number, std::move(out));
      });
    });
  }

  void SubmitBatchLines() {
    BatchExchange& b = *batch_;
    while (!b.waiting.empty() && !b.broken) {
      if (!shared_.pool.TrySubmit(b.waiting.front())) {
        // The queue is full: the batch, already under way, waits its turn.
        if (!b.retry_armed) {
          b.retry_armed = true;
          retry_timer_.expires_after(kBatchRetry);
          retry_timer_.async_wait([self = shared_from_this()](beast::error_code) {
            self->batch_->retry_armed = false;
            self->SubmitBatchLines();
          });
        }
        return;
      }
      b.waiting.pop_front();
    }
  }

  void OnBatchLine(std::size_t number, std::string&& line) {
    BatchExchange& b = *batch_;
    if (b.broken) return;
    b.results.Add(number, std::move(line));
    FlushBatch();
    ReadBatch();
  }

  void FlushBatch() {
    BatchExchange& b = *batch_;
    if (b.broken || b.writing) return;
    b.out.clear();
    b.results.Release(&b.out);
    const bool all_written = b.input_done && b.results.released() == b.splitter.lines_cut();
    if (!b.out.empty()) {
      b.writing = true;
      stream_.expires_after(Seconds(shared_.options.body_timeout));
      net::async_write(stream_, http::make_chunk(net::buffer(b.out)),
                       beast::bind_front_handler(&Connection::OnBatchWrite, shared_from_this()));
    } else if (all_written && !b.input_broken) {
      b.writing = true;
      b.finished = true;
      stream_.expires_after(Seconds(shared_.options.body_timeout));
      net::async_write(stream_, http::make_chunk_last(),
                       beast::bind_front_handler(&Connection::OnBatchWrite, shared_from_this()));
    } else if (all_written) {
      EndBatch(true);
    }
  }

  void OnBatchWrite(beast::error_code ec, std::size_t) {
    BatchExchange& b = *batch_;
    b.writing = false;
    if (ec) return BreakBatch();
    if (b.finished) return EndBatch(!batch_->head.keep_alive() || shared_.draining.load());
    FlushBatch();
    ReadBatch();
  }

  // The client went away, or stalled: drop what is still to come. Workers
  // still busy with its lines finish them; their results are dropped.
  void BreakBatch() {
    batch_->broken = true;
    batch_->waiting.clear();
    retry_timer_.cancel();
    RecordAnswer(200);
    stream_.close();
  }

  void EndBatch(bool close) {
    RecordAnswer(200);
    const bool input_broken = batch_->input_broken;
    batch_.reset();
    if (close || input_broken) return Close();
    WaitForRequest();
  }

  // -------------------------------------------------------------------------
  // Bookkeeping and closing

  void BeginRequest() {
    started_ = Clock::now();
    route_index_ = RouteLabels().size() - 1;  // "other", until a route takes it
    in_request_ = true;
    shared_.metrics.RequestBegins();
  }

  void RecordAnswer(unsigned status) {
    if (!in_request_) return;
    shared_.metrics.Record(route_index_, status, std::chrono::duration<double>(Clock::now() - started_).count());
    EndRequest();
  }

  void EndRequest() {
    if (!in_request_) return;
    in_request_ = false;
    shared_.metrics.RequestEnds();
  }

  // Ends the connection: no more sending; bytes the client may still be
  // sending are read and dropped for a while, then the socket closes.
  void Close() {
    state_ = State::kClosing;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (!unread_body_ && buffer_.size() == 0) return;  // nothing more is coming: the socket closes with us
    buffer_.clear();
    stream_.expires_after(kLinger);
    Linger();
  }

  void Linger() {
    stream_.async_read_some(buffer_.prepare(64 * 1024), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (!ec) self->Linger();
    });
  }

  struct BatchExchange {
    explicit BatchExchange(std::size_t max_line) : splitter(max_line), read_buffer(kBatchReadSize) {}
    http::response<http::empty_body> head;
    std::optional<http::response_serializer<http::empty_body>> head_writer;
    std::optional<http::request_parser<http::buffer_body>> parser;
    LineSplitter splitter;
    std::vector<char> read_buffer;
    std::deque<engine::WorkerPool::Task> waiting;  // cut, not yet taken by the pool
    InOrder results;
    std::size_t window = 8;  // lines cut and not yet written, at most
    std::string out;         // the chunk being written
    bool reading = false, writing = false, input_done = false, input_broken = false;
    bool broken = false, finished = false, retry_armed = false;
  };

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  ServerShared& shared_;
  net::steady_timer retry_timer_;
  State state_ = State::kIdle;

  std::optional<http::request_parser<http::empty_body>> head_parser_;
  std::optional<http::request_parser<http::string_body>> body_parser_;
  std::optional<http::response<http::empty_body>> continue_;
  std::optional<Response> response_;
  std::optional<BatchExchange> batch_;
  Admission admission_;
  std::size_t route_index_ = 0;
  unsigned version_ = 11;
  bool keep_alive_ = true;
  bool expect_continue_ = false;
  bool unread_body_ = false;
  bool in_request_ = false;
  Clock::time_point started_;
};

void ServeConnection(tcp::socket&& socket, ServerShared& shared) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  auto connection = std::make_shared<Connection>(std::move(socket), shared);
  shared.Register(connection);
  connection->Start();
}

void DrainConnection(const std::shared_ptr<Connection>& c) { c->Drain(); }

}  // namespace qilvo::server
