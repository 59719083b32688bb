// cli/ordered.cc: the window of items in flight, over the engine's pool.
#include "cli/ordered.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/base/worker_pool.h"

namespace qilvo::cli {

BatchCounts RunInOrder(const std::function<bool(std::string*)>& next,
                       const std::function<ItemResult(std::string&&, std::size_t)>& process,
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
  std::string item;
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
      item.clear();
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
