// server/batch_exchange.cc: a batch's lines in, their answers out.
#include "server/batch_exchange.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <limits>

namespace qilvo::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;

namespace {

// How much of a batch body is read at a time.
constexpr std::size_t kReadSize = 64 * 1024;
// A batch whose lines the pool cannot take yet tries again after this.
constexpr auto kRetry = std::chrono::milliseconds(2);
// Lines per worker thread one batch keeps in flight. Fewer than a batch on
// its own machine keeps (engine::kInFlightPerThread): here the queue is
// shared with every other client, and a few batches must not fill it.
constexpr std::size_t kInFlightPerThread = 4;

}  // namespace

BatchExchange::BatchExchange(std::shared_ptr<Connection> connection, Connection::HeadParser&& head)
    : connection_(std::move(connection)),
      c_(*connection_),
      chunked_(c_.version_ >= 11),
      parser_(std::move(head)),
      splitter_(c_.shared_.options.max_body),
      read_buffer_(kReadSize),
      retry_timer_(c_.stream_.get_executor()),
      window_(kInFlightPerThread * static_cast<std::size_t>(c_.shared_.pool.threads())) {
  parser_.body_limit(std::numeric_limits<std::uint64_t>::max());  // the lines have a cap each
}

void BatchExchange::Start() {
  input_done_ = parser_.is_done();  // an empty body
  WriteHead();
}

void BatchExchange::WriteHead() {
  head_.version(c_.version_);
  head_.result(http::status::ok);
  head_.set(http::field::content_type, "application/x-ndjson");
  head_.chunked(chunked_);
  head_.keep_alive(chunked_ && c_.keep_alive_ && !c_.shared_.draining.load());
  head_writer_.emplace(head_);
  writing_ = true;
  c_.stream_.expires_after(Seconds(c_.shared_.options.body_timeout));
  http::async_write_header(c_.stream_, *head_writer_,
                           [self = shared_from_this()](beast::error_code ec, std::size_t) {
                             self->writing_ = false;
                             if (ec) return self->Break();
                             self->Read();
                             self->Flush();
                           });
}

void BatchExchange::Read() {
  if (broken_ || input_done_ || reading_) return;
  if (splitter_.lines_cut() - results_.released() >= window_) return;  // the pool is behind: wait
  parser_.get().body().data = read_buffer_.data();
  parser_.get().body().size = read_buffer_.size();
  reading_ = true;
  c_.stream_.expires_after(Seconds(c_.shared_.options.body_timeout));
  http::async_read_some(c_.stream_, c_.buffer_, parser_,
                        beast::bind_front_handler(&BatchExchange::OnRead, shared_from_this()));
}

void BatchExchange::OnRead(beast::error_code ec, std::size_t) {
  reading_ = false;
  if (broken_) return;  // the client is gone: what came with the break is dropped
  if (ec == http::error::need_buffer) ec = {};
  const std::size_t used = read_buffer_.size() - parser_.get().body().size;
  std::vector<BatchLine> lines;
  splitter_.Feed(std::string_view(read_buffer_.data(), used), &lines);
  if (ec) {
    // The input broke off: what was read is answered, and the output is
    // left without its last chunk so that the client sees it is short.
    input_done_ = true;
    input_broken_ = true;
    c_.keep_alive_ = false;
  } else if (parser_.is_done()) {
    splitter_.Finish(&lines);
    input_done_ = true;
  }
  for (BatchLine& line : lines) waiting_.push_back(std::make_shared<BatchLine>(std::move(line)));
  Submit();
  Read();
  Flush();
}

void BatchExchange::Submit() {
  const std::size_t max_line = c_.shared_.options.max_body;
  const json_lines::Defaults defaults{.length = c_.admission_.length, .explain = c_.admission_.explain};
  while (!waiting_.empty() && !broken_) {
    // The task holds the exchange until the line's answer is posted back.
    engine::WorkerPool::Task task = [self = shared_from_this(), line = waiting_.front(), max_line, defaults] {
      ServerShared& shared = self->c_.shared_;
      if (shared.abandoned.load()) return;
      const std::size_t number = line->number;
      std::string out = SummariseBatchLine(std::move(*line), max_line, defaults, &shared.metrics);
      net::post(self->c_.stream_.get_executor(),
                [self, number, out = std::move(out)]() mutable { self->OnLine(number, std::move(out)); });
    };
    if (!c_.shared_.pool.TrySubmit(task)) {
      // The queue is full: the batch, already under way, waits its turn.
      if (!retry_armed_) {
        retry_armed_ = true;
        retry_timer_.expires_after(kRetry);
        retry_timer_.async_wait([self = shared_from_this()](beast::error_code) {
          self->retry_armed_ = false;
          self->Submit();
        });
      }
      return;
    }
    waiting_.pop_front();
  }
}

void BatchExchange::OnLine(std::size_t number, std::string&& line) {
  if (broken_) return;
  results_.Add(number, std::move(line));
  Flush();
  Read();
}

void BatchExchange::Flush() {
  if (broken_ || writing_ || finished_) return;
  out_.clear();
  results_.Release(&out_);
  const bool all_written = input_done_ && results_.released() == splitter_.lines_cut();
  auto written = beast::bind_front_handler(&BatchExchange::OnWritten, shared_from_this());
  if (!out_.empty()) {
    writing_ = true;
    c_.stream_.expires_after(Seconds(c_.shared_.options.body_timeout));
    if (chunked_) return net::async_write(c_.stream_, http::make_chunk(net::buffer(out_)), std::move(written));
    return net::async_write(c_.stream_, net::buffer(out_), std::move(written));
  }
  if (!all_written) return;
  finished_ = true;
  if (chunked_ && !input_broken_) {
    writing_ = true;
    c_.stream_.expires_after(Seconds(c_.shared_.options.body_timeout));
    return net::async_write(c_.stream_, http::make_chunk_last(), std::move(written));
  }
  Finish();
}

void BatchExchange::OnWritten(beast::error_code ec, std::size_t) {
  writing_ = false;
  if (ec) return Break();
  if (finished_) return Finish();
  Flush();
  Read();
}

// The client went away, or stalled: drop what is still to come. Workers
// still busy with its lines finish them; their answers are dropped.
void BatchExchange::Break() {
  if (broken_) return;
  broken_ = true;
  waiting_.clear();
  retry_timer_.cancel();
  c_.EndBatch(Connection::BatchEnd::kBreak);
}

void BatchExchange::Finish() {
  const bool close = input_broken_ || !head_.keep_alive() || c_.shared_.draining.load();
  c_.EndBatch(close ? Connection::BatchEnd::kClose : Connection::BatchEnd::kNext);
}

}  // namespace qilvo::server
