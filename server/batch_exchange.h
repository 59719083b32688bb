// server/batch_exchange.h: one batch request streamed: its body read a
// piece at a time, its lines summarised on the worker pool, and their
// answers written back in input order as they are ready.
//
// The exchange takes over its connection for the length of the batch. It
// holds the connection; what is pending for the batch (a read, a write, the
// retry timer, a line on the pool or its answer on the way back) holds the
// exchange; nothing holds it besides. Lines the pool has no room for yet
// wait as data, not as tasks, so the exchange never holds itself. When the
// batch ends, in good order or because the client went away, the exchange
// hands the connection back (Connection::EndBatch), and goes once the last
// of its pending work has run.
//
// Reading pauses while `window` lines are cut and not yet written, so a
// batch costs memory by its lines in flight, never by its size. HTTP/1.1
// gets the answers as chunks, and a batch whose input broke off is left
// without its last chunk so that the client can tell; HTTP/1.0 has no
// chunks, so its answer ends when the connection closes.
// Runs on its connection's strand; the pool's threads only run the lines.
#ifndef QILVO_SERVER_BATCH_EXCHANGE_H_
#define QILVO_SERVER_BATCH_EXCHANGE_H_

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/batch.h"
#include "server/connection.h"

namespace qilvo::server {

class BatchExchange : public std::enable_shared_from_this<BatchExchange> {
 public:
  // Takes over `connection`, whose request head `head` has just been read.
  BatchExchange(std::shared_ptr<Connection> connection, Connection::HeadParser&& head);
  BatchExchange(const BatchExchange&) = delete;
  BatchExchange& operator=(const BatchExchange&) = delete;

  void Start();

 private:
  void WriteHead();
  void Read();
  void OnRead(boost::beast::error_code ec, std::size_t);
  void Submit();
  void OnLine(std::size_t number, std::string&& line);
  void Flush();
  void OnWritten(boost::beast::error_code ec, std::size_t);
  void Break();
  void Finish();

  const std::shared_ptr<Connection> connection_;
  Connection& c_;  // *connection_
  const bool chunked_;  // HTTP/1.1 and later
  boost::beast::http::response<boost::beast::http::empty_body> head_;
  std::optional<boost::beast::http::response_serializer<boost::beast::http::empty_body>> head_writer_;
  boost::beast::http::request_parser<boost::beast::http::buffer_body> parser_;
  LineSplitter splitter_;
  std::vector<char> read_buffer_;
  std::deque<std::shared_ptr<BatchLine>> waiting_;  // cut, not yet taken by the pool
  InOrder results_;
  boost::asio::steady_timer retry_timer_;
  std::size_t window_;  // lines cut and not yet written, at most
  std::string out_;     // the piece being written
  bool reading_ = false, writing_ = false, input_done_ = false, input_broken_ = false;
  bool broken_ = false, finished_ = false, retry_armed_ = false;
};

}  // namespace qilvo::server

#endif  // QILVO_SERVER_BATCH_EXCHANGE_H_
