// engine/base/worker_pool.h: a fixed set of threads that run queued tasks.
//
// Qilvo parallelises across articles, never inside one run: every batch (the
// library's SummarizeMany, Python's summarize_many, qilvo-cli's several files
// and JSON lines, the server's requests) hands whole articles to a pool of
// this kind, one run per task, so each result is exactly what a single run
// gives.
//
// Costs and limits:
//  - Threads are started once, in the constructor, and joined in the
//    destructor; a task costs one lock and one wake-up to hand over (a few
//    microseconds), small beside a run (a tenth of a millisecond and up).
//  - The queue is a deque of std::function under one mutex: fine for tasks of
//    that size, not for millions of tiny ones.
//  - With a capacity, at most that many tasks wait (running ones not
//    counted): TrySubmit refuses the next at once, Submit waits for room. So
//    a caller that must answer quickly (a server) refuses work instead of
//    growing an unbounded backlog.
//  - A task must not throw: one that does ends the process (std::terminate),
//    as an exception escaping a thread would. Wrap work that may throw.
//
// Thread safety: every member may be called from any thread, except the
// destructor. Tasks run in the order they were queued (first in, first out),
// on whichever thread is free.
#ifndef QILVO_ENGINE_BASE_WORKER_POOL_H_
#define QILVO_ENGINE_BASE_WORKER_POOL_H_

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qilvo::engine {

// One thread per core the system reports, at least one.
inline int DefaultThreadCount() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// How many articles per thread a batch that answers in input order keeps
// taken in but not yet handed back (qilvo-cli's and summarize_many's):
// enough that one long article among short ones leaves no thread idle
// while the answers wait for it in order. On a mix of sizes from 300 bytes
// to 20 KB, sixteen ran two threads an eighth faster than four did; more
// gained nothing. Memory follows it: the articles in flight and their
// answers, never the batch.
inline constexpr std::size_t kInFlightPerThread = 16;

class WorkerPool {
 public:
  using Task = std::function<void()>;

  // Starts `threads` workers (0 or less: DefaultThreadCount()). `capacity`
  // bounds the tasks waiting to run; 0 leaves them unbounded.
  explicit WorkerPool(int threads, std::size_t capacity = 0) : capacity_(capacity) {
    const int n = threads > 0 ? threads : DefaultThreadCount();
    workers_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
  }

  // Runs every task still queued, then joins the workers.
  ~WorkerPool() { Shutdown(); }

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task` unless the queue is full or the pool is shutting down;
  // returns whether it was queued (when not, `task` is left as it was).
  bool TrySubmit(Task& task) {
    {
      const std::lock_guard lock(mutex_);
      if (closing_ || (capacity_ > 0 && queue_.size() >= capacity_)) return false;
      queue_.push_back(std::move(task));
    }
    task_ready_.notify_one();
    return true;
  }
  bool TrySubmit(Task&& task) { return TrySubmit(task); }

  // Queues `task`, waiting while the queue is full. Returns false, without
  // queueing it, once the pool is shutting down.
  bool Submit(Task task) {
    {
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return closing_ || capacity_ == 0 || queue_.size() < capacity_; });
      if (closing_) return false;
      queue_.push_back(std::move(task));
    }
    task_ready_.notify_one();
    return true;
  }

  // Stops taking tasks, lets the queued ones run, and joins the workers.
  // Later calls return at once.
  void Shutdown() {
    {
      const std::lock_guard lock(mutex_);
      closing_ = true;
    }
    task_ready_.notify_all();
    room_.notify_all();
    for (std::thread& t : workers_) {
      if (t.joinable()) t.join();
    }
  }

  int threads() const { return static_cast<int>(workers_.size()); }
  std::size_t capacity() const { return capacity_; }

  // Tasks waiting to run (not those running): a snapshot.
  std::size_t queued() const {
    const std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  void Work() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mutex_);
        task_ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;  // closing, and nothing left
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      room_.notify_one();
      Run(task);
    }
  }

  // noexcept: a throwing task ends the process here, not somewhere obscure.
  static void Run(Task& task) noexcept { task(); }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable task_ready_;  // a task was queued, or closing
  std::condition_variable room_;        // a task was taken, or closing
  std::deque<Task> queue_;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

// Calls fn(i) for every i in [0, n) on `workers` threads (0 or less:
// DefaultThreadCount()), the calling thread among them, and returns when
// every call has returned. Never more threads than items. Items are taken in
// increasing order, each by whichever thread is free; fn must not throw.
template <typename Fn>
void ParallelFor(std::size_t n, int workers, Fn&& fn) {
  const std::size_t wanted = static_cast<std::size_t>(workers > 0 ? workers : DefaultThreadCount());
  const std::size_t threads = std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(n, 1));
  std::atomic<std::size_t> next{0};
  const auto loop = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) fn(i);
  };
  if (threads == 1) {
    loop();
    return;
  }
  WorkerPool pool(static_cast<int>(threads - 1));
  for (std::size_t t = 1; t < threads; ++t) pool.Submit(loop);
  loop();
  pool.Shutdown();  // waits for the other threads' last items
}

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_BASE_WORKER_POOL_H_
