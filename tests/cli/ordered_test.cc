// Tests for the ordered pool under qilvo-cli's batches: input order whatever
// order the threads finish in, a bounded window, and an early stop.
#include "cli/ordered.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qilvo::cli {
namespace {

// Items "0", "1", ... up to `count`; process sleeps longer for some, so that
// on several threads results come back out of order.
struct Source {
  std::size_t count;
  std::size_t read = 0;
  std::size_t emitted = 0;
  std::size_t widest = 0;  // the most items read and not yet emitted
  bool Next(std::string* item) {
    if (read == count) return false;
    *item = std::to_string(read++);
    widest = std::max(widest, read - emitted);
    return true;
  }
};

ItemResult Process(std::string&& item, std::size_t number) {
  const std::size_t i = std::stoul(item);
  std::this_thread::sleep_for(std::chrono::microseconds(i % 7 == 0 ? 2000 : 50));
  return {item + "@" + std::to_string(number), i % 5 == 0};
}

TEST(RunInOrderTest, ResultsInInputOrderWithinTheWindow) {
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    Source source{.count = 100};
    std::vector<std::string> lines;
    const BatchCounts counts = RunInOrder<std::string>([&](std::string* item) { return source.Next(item); }, Process,
                                          [&](const std::string& line) {
                                            lines.push_back(line);
                                            ++source.emitted;
                                            return true;
                                          },
                                          jobs);
    ASSERT_EQ(lines.size(), 100u);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], std::to_string(i) + "@" + std::to_string(i + 1));
    EXPECT_EQ(counts.items, 100u);
    EXPECT_EQ(counts.failed, 20u);
    EXPECT_LE(source.widest, 4u * jobs);
  }
}

TEST(RunInOrderTest, StopsWhenTheOutputCloses) {
  Source source{.count = 1000};
  std::atomic<std::size_t> processed{0};
  std::size_t emitted = 0;
  const BatchCounts counts = RunInOrder<std::string>([&](std::string* item) { return source.Next(item); },
                                        [&](std::string&& item, std::size_t number) {
                                          ++processed;
                                          return Process(std::move(item), number);
                                        },
                                        [&](const std::string&) { return ++emitted < 5; }, 2);
  EXPECT_EQ(counts.items, 5u);
  EXPECT_LE(source.read, 5u + 8u);  // no more than a window beyond the last line written
  EXPECT_LE(processed.load(), source.read);
  EXPECT_TRUE(RunInOrder<std::string>([](std::string*) { return false; }, Process, [](const std::string&) { return true; }, 0)
                  .items == 0);
}

}  // namespace
}  // namespace qilvo::cli
