// server/connection.cc: a connection's start, and reading its requests.
#include "server/connection.h"

#include <algorithm>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <string>

#include "server/batch_exchange.h"

namespace qilvo::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The largest request head: a few kilobytes is plenty for the routes'
// headers; a client that sends more gets 431.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// No limit on a body, for the parser. (Boost 1.74's parser takes boost::none
// for a limit of zero: it compares the length with an empty optional.)
constexpr std::uint64_t kNoBodyLimit = std::numeric_limits<std::uint64_t>::max();
// Once the server drains, a connection that has not sent its first request
// yet (one the kernel had accepted when the signal came, say) gets this long
// for it: its client has most likely sent it already.
constexpr double kDrainFirstRequestWait = 2.0;

}  // namespace

std::chrono::steady_clock::duration Seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

ServerShared::ServerShared(const ServerOptions& o, int pool_threads, std::size_t queue)
    : options(o),
      metrics(RouteLabels(), o.fetch ? FetchOutcomeLabels() : std::span<const std::string_view>()),
      context{.api_key = o.api_key, .max_body = o.max_body, .metrics = &metrics},
      pool(pool_threads, queue) {
  if (!o.fetch) return;
  context.fetch = LinkSettings{
      .allow_private = o.fetch_allow_private,
      .timeout = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(o.fetch_timeout)),
      .max_bytes = o.max_body,
      .cancel = &abandoned};
  fetch_pool.emplace(o.fetch_threads, static_cast<std::size_t>(o.fetch_threads) * kFetchQueuePerThread);
}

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

Connection::Connection(tcp::socket&& socket, ServerShared& shared) : stream_(std::move(socket)), shared_(shared) {
  shared_.live.fetch_add(1);
  shared_.metrics.ConnectionOpens();
}

Connection::~Connection() {
  EndRequest();
  shared_.metrics.ConnectionCloses();
  shared_.live.fetch_sub(1);
}

void Connection::Start() {
  net::dispatch(stream_.get_executor(), beast::bind_front_handler(&Connection::WaitForRequest, shared_from_this()));
}

void Connection::Drain() {
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
    if (self->state_ == State::kIdle) self->stream_.cancel();
  });
}

void Connection::WaitForRequest() {
  state_ = State::kIdle;
  const bool draining = shared_.draining.load();
  // Draining: a connection that has had its answers closes; a new one still
  // has its first request read and answered.
  if (draining && requests_ > 0) return Close();
  // A pipelined request may be here already.
  if (buffer_.size() > 0) return ReadHead();
  const double wait = shared_.options.idle_timeout;
  stream_.expires_after(Seconds(draining ? std::min(wait, kDrainFirstRequestWait) : wait));
  stream_.async_read_some(buffer_.prepare(4096),
                          beast::bind_front_handler(&Connection::OnFirstBytes, shared_from_this()));
}

void Connection::OnFirstBytes(beast::error_code ec, std::size_t n) {
  if (ec) {
    // Drained while waiting for its first request: one short wait more.
    if (ec == net::error::operation_aborted && requests_ == 0 && !drain_wait_used_ && shared_.draining.load()) {
      drain_wait_used_ = true;
      return WaitForRequest();
    }
    return;  // closed, idle too long, or drained: nothing to answer
  }
  buffer_.commit(n);
  ReadHead();
}

void Connection::ReadHead() {
  state_ = State::kHead;
  head_parser_.emplace();
  head_parser_->header_limit(kHeaderLimit);
  head_parser_->body_limit(kNoBodyLimit);  // Admit judges the length, per route
  stream_.expires_after(Seconds(shared_.options.header_timeout));
  http::async_read_header(stream_, buffer_, *head_parser_,
                          beast::bind_front_handler(&Connection::OnHead, shared_from_this()));
}

void Connection::OnHead(beast::error_code ec, std::size_t) {
  if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted) {
    return;  // the client left, or stalled: the stream is closed
  }
  BeginRequest();
  ++requests_;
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
    // connection cannot go on. A Transfer-Encoding the server does not read
    // counts as a body: its bytes must never be taken for a next request.
    const bool body_follows = head.chunked() || head_parser_->content_length().value_or(0) > 0 ||
                              head.count(http::field::transfer_encoding) > 0;
    if (body_follows) keep_alive_ = false;
    Response refusal = std::move(*admission_.refusal);
    admission_.refusal.reset();
    return Write(std::move(refusal), body_follows);
  }
  // Work for the pool, when its queue is full already: refused before the
  // body is read.
  if (admission_.form != BodyForm::kNone && shared_.PoolIsFull()) return RefuseOverloaded(true);
  expect_continue_ = beast::iequals(head[http::field::expect], "100-continue");
  if (admission_.form == BodyForm::kJsonLines) {
    if (expect_continue_) return WriteContinue([self = shared_from_this()] { self->StartBatch(); });
    return StartBatch();
  }
  body_parser_.emplace(std::move(*head_parser_));
  head_parser_.reset();
  body_parser_->body_limit(shared_.options.max_body);
  state_ = State::kBody;
  if (expect_continue_) return WriteContinue([self = shared_from_this()] { self->ReadBody(); });
  ReadBody();
}

void Connection::ReadBody() {
  if (body_parser_->is_done()) return Dispatch();
  stream_.expires_after(Seconds(shared_.options.body_timeout));
  http::async_read_some(stream_, buffer_, *body_parser_,
                        beast::bind_front_handler(&Connection::OnBody, shared_from_this()));
}

void Connection::OnBody(beast::error_code ec, std::size_t) {
  if (!ec) return ReadBody();
  keep_alive_ = false;
  if (ec == beast::error::timeout || ec == net::error::operation_aborted) return;
  if (ec == http::error::body_limit) {
    return Refuse({ErrorKind::kBodyTooLarge,
                   "the body is over this server's limit of " + std::to_string(shared_.options.max_body) + " bytes"});
  }
  if (ec == http::error::partial_message) {
    return Refuse({ErrorKind::kIncompleteBody, "the body ended before its Content-Length"});
  }
  if (ec == http::error::end_of_stream || ec == net::error::connection_reset || ec == net::error::eof) return;
  Refuse({ErrorKind::kBadRequest, "the body is not HTTP: " + ec.message()});
}

void Connection::Dispatch() {
  state_ = State::kWorking;
  std::variant<Response, Job> answer = Answer(admission_, body_parser_->release(), shared_.context);
  body_parser_.reset();
  if (Response* r = std::get_if<Response>(&answer)) return Write(std::move(*r), false);
  // The task holds the connection until its answer is posted back.
  engine::WorkerPool::Task task = [self = shared_from_this(), job = std::move(std::get<Job>(answer))] {
    if (self->shared_.abandoned.load()) return;
    std::variant<Response, FetchJob> outcome = job();
    if (FetchJob* fetch = std::get_if<FetchJob>(&outcome)) return self->StartFetch(std::move(*fetch));
    self->PostAnswer(std::get<Response>(std::move(outcome)));
  };
  if (!shared_.pool.TrySubmit(task)) RefuseOverloaded(false);
}

void Connection::PostAnswer(Response&& response) {
  net::post(stream_.get_executor(), [self = shared_from_this(), response = std::move(response)]() mutable {
    self->Write(std::move(response), false);
  });
}

void Connection::StartFetch(FetchJob&& fetch) {
  engine::WorkerPool::Task task = [self = shared_from_this(), fetch = std::move(fetch)] {
    if (self->shared_.abandoned.load()) return;
    self->PostAnswer(fetch());
  };
  if (shared_.fetch_pool && shared_.fetch_pool->TrySubmit(task)) return;
  shared_.metrics.AddRefused();
  PostAnswer(ErrorResponse({ErrorKind::kOverloaded, "every fetch worker is busy and the queue is full; try again"},
                           version_));
}

void Connection::StartBatch() {
  state_ = State::kBatch;
  auto exchange = std::make_shared<BatchExchange>(shared_from_this(), std::move(*head_parser_));
  head_parser_.reset();
  exchange->Start();
}

void ServeConnection(tcp::socket&& socket, ServerShared& shared) {
  beast::error_code ec;
  socket.set_option(tcp::no_delay(true), ec);
  auto connection = std::make_shared<Connection>(std::move(socket), shared);
  shared.Register(connection);
  connection->Start();
}

void DrainConnection(const std::shared_ptr<Connection>& c) { c->Drain(); }

}  // namespace qilvo::server
