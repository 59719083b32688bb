// Tests for the block reader of JSON lines: the lines std::getline gives,
// however the input arrives, each with padding that nothing writes after it
// was handed out.
#include "cli/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "api/json_lines.h"
#include "tests/testing/testing.h"

namespace qilvo::cli {
namespace {

using json_lines::kLinePadding;

// The lines std::getline gives for `input`.
std::vector<std::string> GetlineLines(const std::string& input) {
  std::istringstream in(input);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `input` handed out by read calls of the sizes in `chunks`, in turn (the
// last one again and again).
LineReader::ReadSome Chunked(const std::string& input, std::vector<std::size_t> chunks) {
  return [&input, chunks, at = std::size_t{0}, call = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t chunk = chunks[std::min(call++, chunks.size() - 1)];
    const std::size_t n = std::min({chunk, size, input.size() - at});
    std::memcpy(buffer, input.data() + at, n);
    at += n;
    return static_cast<std::ptrdiff_t>(n);
  };
}

// Reads every line, holding them all, and checks them against std::getline
// and their padding against what it held when each was handed out.
void ExpectLines(const std::string& input, LineReader::ReadSome read) {
  LineReader reader(std::move(read));
  std::vector<Line> lines;
  std::vector<std::string> padding;
  for (Line line; reader.Next(&line);) {
    padding.emplace_back(line.text.data() + line.text.size(), kLinePadding);
    lines.push_back(std::move(line));
  }
  EXPECT_EQ(reader.error(), 0);
  EXPECT_EQ(reader.bytes_read(), input.size());
  const std::vector<std::string> want = GetlineLines(input);
  ASSERT_EQ(lines.size(), want.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    EXPECT_EQ(lines[i].text, want[i]);
    EXPECT_EQ(std::string(lines[i].text.data() + lines[i].text.size(), kLinePadding), padding[i])
        << "written after the line was handed out";
  }
}

TEST(LineReaderTest, TheLinesGetlineGives) {
  const std::string long_line(3 << 20, 'x');  // longer than a block
  struct Case {
    const char* why;
    std::string input;
  };
  const Case kCases[] = {
      {"empty", ""},
      {"one line", "{\"text\":\"the\"}\n"},
      {"no line break at the end", "a\nbc"},
      {"empty lines", "\n\n\na\n\n"},
      {"CR LF kept in the line", "a\r\nb\r\n"},
      {"a NUL byte", std::string("a\0b\nc", 5)},
      {"a line longer than a block", "a\n" + long_line + "\nb\n"},
      {"a long last line", "a\n" + long_line},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    for (const std::vector<std::size_t>& chunks : std::vector<std::vector<std::size_t>>{
             {1 << 30}, {1}, {3, 5, 7, 11}, {65536}, {2, 1000000}}) {
      SCOPED_TRACE("chunks of " + std::to_string(chunks.front()));
      ExpectLines(c.input, Chunked(c.input, chunks));
    }
  }
}

// Lines of every length in reads of random sizes, as a pipe gives them.
TEST(LineReaderTest, RandomLinesAndReads) {
  engine::testing::Rng rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string input;
    while (input.size() < (3u << 20)) {
      input += std::string(rng.Below(rng.Below(10) == 0 ? 200000 : 300), static_cast<char>('a' + round));
      input += '\n';
    }
    if (round % 2 == 1) input += "last";
    std::vector<std::size_t> chunks;
    for (int i = 0; i < 2000; ++i) chunks.push_back(1 + rng.Below(rng.Below(2) == 0 ? 100 : 200000));
    SCOPED_TRACE("round " + std::to_string(round));
    ExpectLines(input, Chunked(input, chunks));
  }
}

// A failed read ends the lines and says why; the lines before it stand.
TEST(LineReaderTest, FailedReadEndsTheLines) {
  int calls = 0;
  LineReader reader([&calls](char* buffer, std::size_t) -> std::ptrdiff_t {
    if (calls++ == 0) {
      std::memcpy(buffer, "a\nb", 3);
      return 3;
    }
    errno = EISDIR;
    return -1;
  });
  Line line;
  ASSERT_TRUE(reader.Next(&line));
  EXPECT_EQ(line.text, "a");
  EXPECT_FALSE(reader.Next(&line));
  EXPECT_EQ(reader.error(), EISDIR);
  EXPECT_FALSE(reader.Next(&line));
}

}  // namespace
}  // namespace qilvo::cli
