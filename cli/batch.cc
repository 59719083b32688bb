// cli/batch.cc: the ordered worker pool.
#include "cli/batch.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qilvo::cli {

BatchCounts RunInOrder(const std::function<bool(std::string*)>& next,
                       const std::function<ItemResult(std::string&&, std::size_t)>& process,
                       const std::function<bool(const std::string&)>& emit, int jobs) {
  const std::size_t workers = static_cast<std::size_t>(std::max(jobs, 1));
  // Enough in flight to keep every worker busy while the oldest item is
  // still being worked on, and no more.
  const std::size_t max_in_flight = 4 * workers;

  std::mutex mutex;
  std::condition_variable work_ready, result_ready;
  std::deque<std::pair<std::size_t, std::string>> queue;  // index, item
  std::map<std::size_t, ItemResult> done;
  bool closing = false;

  const auto work = [&] {
    for (;;) {
      std::pair<std::size_t, std::string> job;
      {
        std::unique_lock lock(mutex);
        work_ready.wait(lock, [&] { return closing || !queue.empty(); });
        if (queue.empty()) return;
        job = std::move(queue.front());
        queue.pop_front();
      }
      ItemResult result = process(std::move(job.second), job.first + 1);
      {
        const std::lock_guard lock(mutex);
        done.emplace(job.first, std::move(result));
      }
      result_ready.notify_all();
    }
  };

  BatchCounts counts;
  std::vector<std::jthread> pool;
  for (std::size_t i = 0; i < workers; ++i) pool.emplace_back(work);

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
      {
        const std::lock_guard lock(mutex);
        queue.emplace_back(read++, std::move(item));
      }
      work_ready.notify_one();
      item.clear();
    }
    if (written == read) continue;
    ItemResult result;
    {
      std::unique_lock lock(mutex);
      result_ready.wait(lock, [&] { return done.count(written) > 0; });
      auto it = done.find(written);
      result = std::move(it->second);
      done.erase(it);
    }
    ++written;
    ++counts.items;
    if (result.failed) ++counts.failed;
    if (!emit(result.line)) {
      counts.output_closed = true;
      break;
    }
  }
  {
    const std::lock_guard lock(mutex);
    closing = true;
    queue.clear();  // after a closed output, what is left is not wanted
  }
  work_ready.notify_all();
  return counts;
}

}  // namespace qilvo::cli
