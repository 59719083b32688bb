// Tests for the progress line's text; the line itself, on a terminal and
// not, is tested on the program (tests/cli/batch_test.cc).
#include "cli/progress.h"

#include <gtest/gtest.h>

namespace qilvo::cli {
namespace {

TEST(ProgressTextTest, Cases) {
  struct Case {
    const char* why;
    std::string unit;
    std::uint64_t items;
    double seconds;
    std::optional<std::uint64_t> bytes_read, total_bytes;
    std::string want;
  };
  const Case kCases[] = {
      {"lines of a file", "lines", 120000, 7.5, 734'249'000, 1'220'000'000,
       "qilvo-cli: 120000 lines, 16000 lines/s, 734.2 of 1220.0 MB read"},
      {"lines from a pipe", "lines", 5, 2.0, 1'500, std::nullopt, "qilvo-cli: 5 lines, 2 lines/s, 0.0 MB read"},
      {"files", "files", 0, 1.0, std::nullopt, std::nullopt, "qilvo-cli: 0 files, 0 files/s"},
      {"no time yet", "files", 3, 0.0, std::nullopt, std::nullopt, "qilvo-cli: 3 files, 0 files/s"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ProgressText(c.unit, c.items, c.seconds, c.bytes_read, c.total_bytes), c.want);
  }
}

}  // namespace
}  // namespace qilvo::cli
