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
// must not throw. Header only: items are of any movable type (file names,
// lines held in their input blocks).
#ifndef QILVO_CLI_ORDERED_H_
#define QILVO_CLI_ORDERED_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/worker_pool.h"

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
template <typename Item>
BatchCounts RunInOrder(const std::function<bool(Item*)>& next,
                       const std::function<ItemResult(Item&&, std::size_t)>& process,
                       const std::function<bool(const std::string&)>& emit, int jobs) {
  const int threads = jobs > 0 ? jobs : engine::DefaultThreadCount();
  const std::size_t max_in_flight = 4 * static_cast<std::size_t>(threads);

  // Item i's result waits in slot i % max_in_flight: the items in flight
  // are consecutive and fewer than that, so no two share a slot.
  std::mutex mutex;
  std::condition_variable result_ready;
  std::vector<std::optional<ItemResult>> slots(max_in_flight);
  std::atomic<bool> stopping{false};  // the output is closed: what is left is not wanted
  // After that state, so that it is joined before the state goes.
  engine::WorkerPool pool(threads);
  // However the loop ends (a closed output, an exception from `next` or
  // `emit`), the items still queued are not wanted: they are dropped as the
  // pool drains, before it joins.
  struct StopOnExit {
    std::atomic<bool>& stopping;
    ~StopOnExit() { stopping = true; }
  } stop_on_exit{stopping};

  BatchCounts counts;
  std::size_t read = 0, written = 0;
  bool input_left = true;
  Item item;
  while (input_left || written < read) {
    // Fill the window, then write the oldest result once it is there.
    while (input_left && read - written < max_in_flight) {
      if (!next(&item)) {
        input_left = false;
        break;
      }
      const std::size_t index = read++;
      pool.Submit([&, index, item = std::move(item)]() mutable {
        if (stopping.load(std::memory_order_relaxed)) return;
        ItemResult result = process(std::move(item), index + 1);
        {
          const std::lock_guard lock(mutex);
          slots[index % max_in_flight].emplace(std::move(result));
        }
        result_ready.notify_all();
      });
      item = Item();
    }
    if (written == read) continue;
    ItemResult result;
    {
      std::unique_lock lock(mutex);
      std::optional<ItemResult>& slot = slots[written % max_in_flight];
      result_ready.wait(lock, [&slot] { return slot.has_value(); });
      result = std::move(*slot);
      slot.reset();
    }
    ++written;
    ++counts.items;
    if (result.failed) ++counts.failed;
    if (!emit(result.line)) break;
  }
  return counts;
}


}  // namespace qilvo::cli

#endif  // QILVO_CLI_ORDERED_H_
