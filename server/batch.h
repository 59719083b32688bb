// server/batch.h: the batch route's lines: cut out of a body as it
// arrives, summarised one by one, and put back in input order.
//
// The connection streams a batch: it feeds each piece of body it reads to a
// LineSplitter, hands the lines to the worker pool, and writes what
// InOrder releases. SummariseBatch does the same for a whole body at once,
// on the calling thread, for tests and the fuzzer: both give the same bytes.
//
// A line is what qilvo-cli --jsonl reads as one (std::getline): the bytes
// up to a "\n", and the bytes after the last "\n" when there are any. A
// line longer than the cap is not kept: its bytes are dropped as they come
// and it becomes an error line, so a batch costs memory by its lines in
// flight, never by its size. Not thread-safe: one owner each.
#ifndef QILVO_SERVER_BATCH_H_
#define QILVO_SERVER_BATCH_H_

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "api/json_lines.h"
#include "server/metrics.h"

namespace qilvo::server {

struct BatchLine {
  std::size_t number = 0;  // from 1
  std::string text;        // without the "\n"; empty when too long
  bool too_long = false;
};

class LineSplitter {
 public:
  explicit LineSplitter(std::size_t max_line) : max_line_(max_line) {}

  // Appends to *lines each line that `bytes` completes.
  void Feed(std::string_view bytes, std::vector<BatchLine>* lines);
  // The input is over: appends the last line if it did not end in "\n".
  void Finish(std::vector<BatchLine>* lines);

  std::size_t lines_cut() const { return count_; }

 private:
  void Cut(std::vector<BatchLine>* lines);

  std::size_t max_line_;
  std::string current_;
  bool current_started_ = false;  // bytes after the last "\n"
  bool current_too_long_ = false;
  std::size_t count_ = 0;
};

// Results that arrive in any order, released in input order.
class InOrder {
 public:
  // The result of line `number` (from 1), without its "\n".
  void Add(std::size_t number, std::string line) { done_.emplace(number, std::move(line)); }
  // Appends every result that is next in order to *out, each with a "\n";
  // returns how many.
  std::size_t Release(std::string* out);
  std::size_t released() const { return next_ - 1; }
  std::size_t waiting() const { return done_.size(); }

 private:
  std::map<std::size_t, std::string> done_;
  std::size_t next_ = 1;
};

// The output line for a line over the cap of `max_line` bytes.
std::string TooLongLine(std::size_t number, std::size_t max_line);

// One line's output: TooLongLine, or what qilvo-cli --jsonl writes for it
// (api/json_lines.h). `defaults` are the length and explain for lines that
// do not say. A line that ran counts in `metrics` (when not null) with its
// bytes.
std::string SummariseBatchLine(BatchLine&& line, std::size_t max_line, const json_lines::Defaults& defaults,
                               Metrics* metrics);

// A whole batch body's output, every line with its "\n".
std::string SummariseBatch(std::string_view body, std::size_t max_line, const json_lines::Defaults& defaults,
                           Metrics* metrics);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_BATCH_H_
