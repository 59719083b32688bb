// Tests for a batch's lines: cut as the body arrives, put back in order.
#include "server/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qilvo::server {
namespace {

// The lines of `body` when it arrives in pieces of `piece` bytes.
std::vector<BatchLine> Cut(std::string_view body, std::size_t piece, std::size_t max_line) {
  // The splitter caps lines at max_line bytes. Feed appends each line completed so far, and Finish
  // adds the text left after the last break, if there is any.
  LineSplitter splitter(max_line);
  std::vector<BatchLine> lines;
  // The last piece is clipped by substr when the body's size is not a multiple of piece. For
  // example, "abc" in pieces of 2 arrives as "ab" and then "c".
  for (std::size_t i = 0; i < body.size(); i += piece) splitter.Feed(body.substr(i, piece), &lines);
  splitter.Finish(&lines);
  return lines;
}

TEST(LineSplitterTest, LinesAsGetlineReadsThemWhateverThePieces) {
  struct Case {
    const char* why;
    std::string_view body;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"no body", "", {}},
      {"one line, no break", "abc", {"abc"}},
      {"a final break makes no extra line", "a\nb\n", {"a", "b"}},
      {"empty lines count", "\n\na\n\n", {"", "", "a", ""}},
      {"a CR stays for the line's reader", "a\r\nb", {"a\r", "b"}},
  };
  for (const Case& c : kCases) {
    // Pieces of 1 byte split every line and every CR/LF pair across Feed calls, while 64 delivers
    // each body in a single call.
    for (const std::size_t piece : {1, 2, 3, 64}) {
      SCOPED_TRACE(std::string(c.why) + ", pieces of " + std::to_string(piece));
      const std::vector<BatchLine> lines = Cut(c.body, piece, 100);
      ASSERT_EQ(lines.size(), c.lines.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are numbered from 1, and empty lines take a number too.
        EXPECT_EQ(lines[i].number, i + 1);
        EXPECT_EQ(lines[i].text, c.lines[i]);
        EXPECT_FALSE(lines[i].too_long);
      }
    }
  }
}

TEST(LineSplitterTest, ALineOverTheCapIsDroppedNotKept) {
  for (const std::size_t piece : {1, 4, 100}) {
    SCOPED_TRACE(piece);
    // With a cap of 6, "12345" (5 bytes) and "123456" (6 bytes) are kept, and "1234567" (7 bytes)
    // is over the cap.
    const std::vector<BatchLine> lines = Cut("12345\n123456\n1234567", piece, 6);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_FALSE(lines[0].too_long);
    EXPECT_FALSE(lines[1].too_long);  // exactly the cap
    EXPECT_TRUE(lines[2].too_long);
    // Only the number and the too_long flag survive for an over-long line.
    EXPECT_TRUE(lines[2].text.empty());
  }
  // The 29-byte line is over the cap of 8, so its answer is an error carrying line number 1 and
  // the cap.
  EXPECT_EQ(SummariseBatch("{\"text\": \"the end of it all\"}\n", 8, {}, nullptr),
            "{\"line\":1,\"error\":\"line longer than the server's limit of 8 bytes\"}\n");
}

TEST(InOrderTest, ReleasesOnlyWhatIsNextInOrder) {
  InOrder order;
  std::string out;
  order.Add(2, "b");
  order.Add(3, "c");
  // Results 2 and 3 wait, because Release appends "text\n" only for consecutive numbers starting
  // at the next one due, and 1 has not come.
  EXPECT_EQ(order.Release(&out), 0u);
  order.Add(1, "a");
  // Adding 1 unblocks 1, 2 and 3 at once, and they come out in number order.
  EXPECT_EQ(order.Release(&out), 3u);
  EXPECT_EQ(out, "a\nb\nc\n");
  order.Add(5, "e");
  // Number 4 never arrived, so 5 stays waiting. released() counts everything let out so far, and
  // waiting() counts what is held.
  EXPECT_EQ(order.Release(&out), 0u);
  EXPECT_EQ(order.released(), 3u);
  EXPECT_EQ(order.waiting(), 1u);
}

}  // namespace
}  // namespace qilvo::server
