// cli/ordered.h: many items through a worker pool, results written in the
// order the items came.
//
// Items (lines of JSON, or file names) are read one at a time on the
// calling thread, worked on by the threads of an engine::WorkerPool, and
// their results handed back on the calling thread in input order. At most
// four items per thread are held at once, read but not yet written: enough
// to keep every thread busy while the oldest item is still being worked on,
// and no more, so memory follows the items in flight and not the size of
// the input (a file of two gigabytes runs in the peak of one of twenty
// megabytes). A result waits for those before it: one slow item holds the
// output back, never the order.
//
// Costs: a pool's threads started and joined per call, one task and one
// lock per item. Not reentrant; `process` runs on the pool's threads and
// must not throw.
#ifndef QILVO_CLI_ORDERED_H_
#define QILVO_CLI_ORDERED_H_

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
  std::size_t items = 0;   // results handed to `emit`
  std::size_t failed = 0;  // of those, the failed ones
};

// Calls `next` for the items in turn until it returns false, `process` for
// each on one of `jobs` threads (0: one per core; its number counts from
// 1), and `emit` with each result in input order; stops early, dropping the
// items not yet worked on, when `emit` returns false (the output stopped:
// the caller's `emit` knows why). Runs `next` and `emit` on the calling
// thread.
BatchCounts RunInOrder(const std::function<bool(std::string*)>& next,
                       const std::function<ItemResult(std::string&&, std::size_t)>& process,
                       const std::function<bool(const std::string&)>& emit, int jobs);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_ORDERED_H_
