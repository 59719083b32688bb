// cli/batch.h: many articles through qilvo-cli on every core, in order.
//
// Items (lines of JSON, or file names) are read one at a time, summarised on
// a pool of worker threads, and written in the order they came. At most a
// fixed number of items are held at once, read but not yet written, so
// memory follows the items in flight and not the size of the input: a
// file of two gigabytes runs in the peak of one of twenty megabytes.
#ifndef QILVO_CLI_BATCH_H_
#define QILVO_CLI_BATCH_H_

#include <cstddef>
#include <functional>
#include <string>

namespace qilvo::cli {

// What one item became: its output line (without the line break), and
// whether it failed.
struct ItemResult {
  std::string line;
  bool failed = false;
};

struct BatchCounts {
  std::size_t items = 0;
  std::size_t failed = 0;
  bool output_closed = false;  // the reader of the output went away
};

// Calls `next` for the items in turn until it returns false, `process` for
// each on one of `jobs` threads (its number counts from 1), and `emit` with
// each result in input order; stops early when `emit` returns false. Runs
// `next` and `emit` on the calling thread.
BatchCounts RunInOrder(const std::function<bool(std::string*)>& next,
                       const std::function<ItemResult(std::string&&, std::size_t)>& process,
                       const std::function<bool(const std::string&)>& emit, int jobs);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_BATCH_H_
