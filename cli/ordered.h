// cli/ordered.h: many items through a worker pool, their output lines
// written in the order the items came.
//
// Items (lines of JSON, or file names) are read one at a time on the
// calling thread, worked on by the threads of an engine::WorkerPool, and
// their output handed back on the calling thread in input order. At most
// engine::kInFlightPerThread items per thread are held at once, read but
// not yet written: enough to keep every thread busy while the oldest item
// is still being worked on, and no more, so memory follows the items in
// flight and not the size of the input (a file of two gigabytes runs in
// the peak of one of twenty megabytes). Past kAlwaysInFlightPerThread per
// thread, items are read ahead only while those in flight hold less than
// kInFlightBytes, so a file of huge lines holds no more of them than a few
// per thread. A result waits for those before it: one slow item holds the
// output back, never the order.
//
// Output without copies: each item in flight has a slot with an output
// buffer, which the worker writes the item's line straight into (the JSON
// writer appends to it) and the writer hands on as it is, together with
// every later slot that is finished too, in one call (one writev(2) for the
// program). A slot's buffer keeps its capacity for the item after next, so
// a batch allocates no output memory once it has warmed up; a buffer that
// grew past a megabyte (an explanation of a huge article) is let go.
//
// Waking a thread costs more than a lock (tens of microseconds on a
// virtual machine), so the writer sleeps until half the window is finished
// in order (or every item in flight, when fewer are), and the workers wake
// it only then: one wake-up for every two items per thread instead of one
// per item, while the other half keeps the workers busy.
//
// Costs: a pool's threads started and joined per call, one task and one
// lock per item. Not reentrant; `process` runs on the pool's threads and
// must not throw. Header only: items are of any movable type (file names,
// lines held in their input blocks).
#ifndef QILVO_CLI_ORDERED_H_
#define QILVO_CLI_ORDERED_H_

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/worker_pool.h"

namespace qilvo::cli {

struct BatchCounts {
  std::size_t items = 0;   // results handed to `emit`
  std::size_t failed = 0;  // of those, the failed ones
};

// Appends item `number`'s output line (without its line break) to `line`,
// which is empty, and returns false when the item failed.
template <typename Item>
using ProcessItem = std::function<bool(Item&& item, std::size_t number, std::string& line)>;

// Writes finished lines, each ending in '\n', in order; returns false when
// the output stopped, and nothing more is wanted.
using EmitLines = std::function<bool(std::span<const std::string_view> lines)>;

// The bytes an item holds while in flight (a line's length), for the
// budget below; none given, items count as nothing.
template <typename Item>
using ItemBytes = std::function<std::size_t(const Item& item)>;

// Items up to this many per thread are read ahead whatever they hold;
// more, up to engine::kInFlightPerThread, only while those in flight hold
// less than kInFlightBytes in all.
inline constexpr std::size_t kAlwaysInFlightPerThread = 4;
inline constexpr std::size_t kInFlightBytes = std::size_t{64} << 20;

// Calls `next` for the items in turn until it returns false, `process` for
// each on one of `jobs` threads (0: one per core; its number counts from
// 1), and `emit` with the lines in input order; stops early, dropping the
// items not yet worked on, when `emit` returns false (the output stopped:
// the caller's `emit` knows why). Runs `next` and `emit` on the calling
// thread.
template <typename Item>
BatchCounts RunInOrder(const std::function<bool(Item*)>& next, const ProcessItem<Item>& process,
                       const EmitLines& emit, int jobs, const ItemBytes<Item>& bytes_of = nullptr) {
  const int threads = jobs > 0 ? jobs : engine::DefaultThreadCount();
  const std::size_t max_in_flight = engine::kInFlightPerThread * static_cast<std::size_t>(threads);
  const std::size_t always_in_flight = kAlwaysInFlightPerThread * static_cast<std::size_t>(threads);
  constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;

  // Item i goes to slot i % max_in_flight: the items in flight are
  // consecutive and fewer than that, so no two share a slot. A worker owns
  // its item's slot until it sets `done`; the writer owns it from then
  // until it submits the slot's next item.
  struct Slot {
    std::string line;
    std::size_t bytes = 0;  // the item's, while in flight
    bool failed = false;
    bool done = false;  // under `mutex`
  };
  std::mutex mutex;
  std::condition_variable result_ready;
  std::vector<Slot> slots(max_in_flight);
  // Under `mutex`: where the writer is, and how many finished items in a
  // row from there it waits for.
  std::size_t waiting_at = 0, wanted = 0;
  const auto finished_in_order = [&] {
    std::size_t n = 0;
    while (n < wanted && slots[(waiting_at + n) % max_in_flight].done) ++n;
    return n == wanted;
  };
  std::atomic<bool> stopping{false};  // the output stopped: what is left is not wanted
  // After that state, so that it is joined before the state goes.
  engine::WorkerPool pool(threads);
  // However the loop ends (a stopped output, an exception from `next` or
  // `emit`), the items still queued are not wanted: they are dropped as the
  // pool drains, before it joins.
  struct StopOnExit {
    std::atomic<bool>& stopping;
    ~StopOnExit() { stopping = true; }
  } stop_on_exit{stopping};

  BatchCounts counts;
  std::size_t read = 0, written = 0;
  std::size_t bytes_in_flight = 0;
  bool input_left = true;
  Item item;
  std::vector<std::string_view> lines;
  lines.reserve(max_in_flight);
  while (input_left || written < read) {
    // Fill the window, then write the oldest result once it is there, with
    // every finished one after it.
    while (input_left && read - written < max_in_flight &&
           (read - written < always_in_flight || bytes_in_flight < kInFlightBytes)) {
      if (!next(&item)) {
        input_left = false;
        break;
      }
      const std::size_t index = read++;
      const std::size_t bytes = bytes_of ? bytes_of(item) : 0;
      slots[index % max_in_flight].bytes = bytes;
      bytes_in_flight += bytes;
      pool.Submit([&, index, item = std::move(item)]() mutable {
        if (stopping.load(std::memory_order_relaxed)) return;
        Slot& slot = slots[index % max_in_flight];
        slot.failed = !process(std::move(item), index + 1, slot.line);
        slot.line += '\n';
        bool wake = false;
        {
          const std::lock_guard lock(mutex);
          slot.done = true;
          wake = wanted > 0 && finished_in_order();
        }
        if (wake) result_ready.notify_one();
      });
      item = Item();
    }
    if (written == read) continue;
    std::size_t end = written;
    {
      std::unique_lock lock(mutex);
      waiting_at = written;
      wanted = std::min(read - written, std::max<std::size_t>(1, max_in_flight / 2));
      result_ready.wait(lock, finished_in_order);
      wanted = 0;
      while (end < read && slots[end % max_in_flight].done) ++end;
    }
    lines.clear();
    for (std::size_t i = written; i < end; ++i) {
      const Slot& slot = slots[i % max_in_flight];
      lines.push_back(slot.line);
      ++counts.items;
      if (slot.failed) ++counts.failed;
    }
    const bool more = emit(lines);
    for (; written < end; ++written) {
      Slot& slot = slots[written % max_in_flight];
      bytes_in_flight -= slot.bytes;
      if (slot.line.capacity() > kKeptCapacity) {
        slot.line = std::string();
      } else {
        slot.line.clear();
      }
      const std::lock_guard lock(mutex);
      slot.done = false;
    }
    if (!more) break;
  }
  return counts;
}

}  // namespace qilvo::cli

#endif  // QILVO_CLI_ORDERED_H_
