// Tests for the worker pool every batch runs on.
#include "engine/base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <vector>

namespace qilvo::engine {
namespace {

// Each index has its own atomic counter, so an index called twice, or skipped, shows as a count
// other than one; the sizes include zero items and the worker counts include zero.
TEST(ParallelForTest, CallsEveryIndexOnce) {
  for (const std::size_t n : {0u, 1u, 2u, 7u, 1000u}) {
    for (const int workers : {0, 1, 3, 16}) {
      SCOPED_TRACE(testing::Message() << n << " items on " << workers << " workers");
      std::vector<std::atomic<int>> calls(n);
      ParallelFor(n, workers, [&](std::size_t i) { calls[i].fetch_add(1); });
      for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(calls[i].load(), 1) << "item " << i;
    }
  }
}

// One worker and a queue of two: once the worker is held, exactly two tasks fit before the queue
// is full.
TEST(WorkerPoolTest, FullQueueRefusesAtOnceAndSubmitWaitsForRoom) {
  WorkerPool pool(1, /*capacity=*/2);
  std::latch release(1);
  std::promise<void> started;
  ASSERT_TRUE(pool.TrySubmit([&] {
    started.set_value();
    release.wait();
  }));
  // Waiting here makes sure the worker has taken the first task and is held on the latch, so the
  // next two tasks go into the queue.
  started.get_future().wait();  // the one worker is busy; the queue is empty
  std::atomic<int> ran{0};
  EXPECT_TRUE(pool.TrySubmit([&] { ++ran; }));
  EXPECT_TRUE(pool.TrySubmit([&] { ++ran; }));
  WorkerPool::Task refused = [&] { ran += 100; };
  EXPECT_FALSE(pool.TrySubmit(refused));
  // A refused task still holds its callable, so the caller can run or resubmit it.
  EXPECT_TRUE(refused) << "a refused task is left to its caller";
  EXPECT_EQ(pool.queued(), 2u);

  // Submit runs on another thread because it blocks while the queue is full; releasing the latch
  // frees the worker, room opens, and Submit returns true.
  std::future<bool> waiting = std::async(std::launch::async, [&] { return pool.Submit([&] { ++ran; }); });
  release.count_down();
  EXPECT_TRUE(waiting.get());
  pool.Shutdown();
  // Three counts: the two queued tasks and the one that waited; the refused task's 100 never
  // reaches the count.
  EXPECT_EQ(ran.load(), 3);
}

TEST(WorkerPoolTest, ShutdownRunsWhatIsQueuedThenRefuses) {
  std::atomic<int> ran{0};
  WorkerPool pool(2);
  for (int i = 0; i < 50; ++i) pool.Submit([&] { ++ran; });
  pool.Shutdown();
  EXPECT_EQ(ran.load(), 50);
  // After Shutdown both ways of submitting return false and run nothing.
  EXPECT_FALSE(pool.Submit([&] { ++ran; }));
  EXPECT_FALSE(pool.TrySubmit([&] { ++ran; }));
  pool.Shutdown();  // again: nothing to do
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace qilvo::engine
