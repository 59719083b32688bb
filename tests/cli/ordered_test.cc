// Tests for the ordered pool under qilvo-cli's batches: input order whatever
// order the threads finish in, a bounded window, and an early stop.
#include "cli/ordered.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <string_view>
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

bool Process(std::string&& item, std::size_t number, std::string& line) {
  const std::size_t i = std::stoul(item);
  std::this_thread::sleep_for(std::chrono::microseconds(i % 7 == 0 ? 2000 : 50));
  line += item + "@" + std::to_string(number);
  return i % 5 != 0;
}

TEST(RunInOrderTest, ResultsInInputOrderWithinTheWindow) {
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    Source source{.count = 100};
    std::vector<std::string> lines;
    std::size_t calls = 0;
    const BatchCounts counts = RunInOrder<std::string>([&](std::string* item) { return source.Next(item); }, Process,
                                          [&](std::span<const std::string_view> finished) {
                                            ++calls;
                                            lines.insert(lines.end(), finished.begin(), finished.end());
                                            source.emitted += finished.size();
                                            return true;
                                          },
                                          jobs);
    ASSERT_EQ(lines.size(), 100u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], std::to_string(i) + "@" + std::to_string(i + 1) + "\n");
    }
    // On several threads, lines that finish while an older one is worked on
    // go out together with it.
    if (jobs > 1) {
      EXPECT_LT(calls, 100u);
    }
    EXPECT_EQ(counts.items, 100u);
    EXPECT_EQ(counts.failed, 20u);
    EXPECT_LE(source.widest, engine::kInFlightPerThread * jobs);
  }
}

// Items that hold much (lines of 32 MB, say) are read ahead only a few per
// thread, light ones up to the whole window.
TEST(RunInOrderTest, HeavyItemsNarrowTheWindow) {
  struct Case {
    std::size_t item_bytes, widest;
  };
  const Case kCases[] = {
      {100, 2 * engine::kInFlightPerThread},
      {std::size_t{32} << 20, 2 * kAlwaysInFlightPerThread},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.item_bytes);
    Source source{.count = 200};
    const BatchCounts counts = RunInOrder<std::string>(
        [&](std::string* item) { return source.Next(item); },
        [](std::string&& item, std::size_t, std::string& line) {
          // The first item is slow, so the window fills up behind it.
          if (item == "0") std::this_thread::sleep_for(std::chrono::milliseconds(50));
          line += item;
          return true;
        },
        [&](std::span<const std::string_view> finished) {
          source.emitted += finished.size();
          return true;
        },
        2, [&c](const std::string&) { return c.item_bytes; });
    EXPECT_EQ(counts.items, 200u);
    EXPECT_EQ(source.emitted, 200u);
    EXPECT_EQ(source.widest, c.widest);
  }
}

TEST(RunInOrderTest, StopsWhenTheOutputCloses) {
  Source source{.count = 1000};
  std::atomic<std::size_t> processed{0};
  std::size_t emitted = 0;
  const BatchCounts counts = RunInOrder<std::string>([&](std::string* item) { return source.Next(item); },
                                        [&](std::string&& item, std::size_t number, std::string& line) {
                                          ++processed;
                                          return Process(std::move(item), number, line);
                                        },
                                        [&](std::span<const std::string_view> finished) {
                                          emitted += finished.size();
                                          return emitted < 5;
                                        },
                                        2);
  EXPECT_GE(counts.items, 5u);
  EXPECT_EQ(counts.items, emitted);
  // No more than a window beyond the last line written.
  EXPECT_LE(source.read, counts.items + 2 * engine::kInFlightPerThread);
  EXPECT_LE(processed.load(), source.read);
  EXPECT_TRUE(RunInOrder<std::string>([](std::string*) { return false; }, Process,
                                      [](std::span<const std::string_view>) { return true; }, 0)
                  .items == 0);
}

}  // namespace
}  // namespace qilvo::cli
