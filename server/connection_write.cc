// server/connection_write.cc: a connection's answers, its bookkeeping for
// /metrics, and how it closes.
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/connection.h"

namespace qilvo::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// After an answer that ends the connection with part of a body unread, its
// bytes are read and dropped for at most this long, so that closing does not
// reset the connection before the client has read the answer.
constexpr auto kLinger = std::chrono::seconds(2);

}  // namespace

// "100 Continue": the client waits for it before it sends a large body.
void Connection::WriteContinue(std::function<void()> next) {
  continue_.emplace(http::status::continue_, version_);
  stream_.expires_after(Seconds(shared_.options.body_timeout));
  http::async_write(stream_, *continue_,
                    [self = shared_from_this(), next = std::move(next)](beast::error_code ec, std::size_t) {
                      self->continue_.reset();
                      if (ec) return self->Close();
                      next();
                    });
}

// `unread_body`: part of the request's body is still to come.
void Connection::Write(Response response, bool unread_body) {
  state_ = State::kWriting;
  unread_body_ = unread_body;
  response.keep_alive(keep_alive_ && !shared_.draining.load());
  response_.emplace(std::move(response));
  stream_.expires_after(Seconds(shared_.options.body_timeout));
  http::async_write(stream_, *response_, beast::bind_front_handler(&Connection::OnWrite, shared_from_this()));
}

void Connection::OnWrite(beast::error_code ec, std::size_t) {
  const bool close = ec || response_->need_eof();
  RecordAnswer(response_->result_int());
  response_.reset();
  if (ec) return;
  if (close) return Close();
  WaitForRequest();
}

// A request that went wrong below the handler: answered, then closed.
void Connection::Refuse(const Problem& problem) {
  keep_alive_ = false;
  Write(ErrorResponse(problem, version_), true);
}

// 503 with Retry-After. `unread_body`: the body is still to come, so the
// connection ends after the answer.
void Connection::RefuseOverloaded(bool unread_body) {
  shared_.metrics.AddRefused();
  if (unread_body) keep_alive_ = false;
  Write(ErrorResponse({ErrorKind::kOverloaded, "every worker is busy and the queue is full; try again"}, version_),
        unread_body);
}

void Connection::EndBatch(BatchEnd end) {
  RecordAnswer(200);
  switch (end) {
    case BatchEnd::kNext:
      return WaitForRequest();
    case BatchEnd::kClose:
      return Close();
    case BatchEnd::kBreak: {
      // The client left or stalled: nothing more can be said to it.
      state_ = State::kClosing;
      beast::error_code ec;
      stream_.socket().close(ec);
      return;
    }
  }
}

void Connection::BeginRequest() {
  started_ = Clock::now();
  route_index_ = RouteLabels().size() - 1;  // "other", until a route takes it
  in_request_ = true;
  shared_.metrics.RequestBegins();
}

void Connection::RecordAnswer(unsigned status) {
  if (!in_request_) return;
  shared_.metrics.Record(route_index_, status, std::chrono::duration<double>(Clock::now() - started_).count());
  EndRequest();
}

void Connection::EndRequest() {
  if (!in_request_) return;
  in_request_ = false;
  shared_.metrics.RequestEnds();
}

// Ends the connection: no more sending; bytes the client may still be
// sending are read and dropped for a while, then the socket closes.
void Connection::Close() {
  state_ = State::kClosing;
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (!unread_body_ && buffer_.size() == 0) return;  // nothing more is coming: the socket closes with us
  buffer_.clear();
  stream_.expires_after(kLinger);
  Linger();
}

void Connection::Linger() {
  stream_.async_read_some(buffer_.prepare(64 * 1024), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (!ec) self->Linger();
  });
}

}  // namespace qilvo::server
