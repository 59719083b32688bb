// Tests for qilvo-cli's batches as a process: JSON lines from a file and
// from a pipe, byte for byte against a recorded answer; memory that does
// not grow with the number of lines; the progress line on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/cli/program.h"
#include "tests/testing/articles.h"
#include "tests/testing/testing.h"

namespace qilvo::cli {
namespace {

namespace fs = std::filesystem;
using testing::Program;
using testing::ProgramResult;
using testing::RunProgram;
using testing::WriteAll;

// Where `got` first differs from `want`, by line, for a failure message.
std::string FirstDifference(const std::string& got, const std::string& want) {
  std::size_t line = 1, i = 0;
  for (; i < got.size() && i < want.size() && got[i] == want[i]; ++i) line += got[i] == '\n';
  const std::size_t start = got.rfind('\n', i == 0 ? 0 : i - 1) + 1;  // npos + 1 is 0
  return "line " + std::to_string(line) + ":\n got  " + got.substr(start, 300) + "\n want " +
         want.substr(start, 300);
}

const fs::path kGoldenDir = fs::path(QILVO_SOURCE_DIR) / "tests" / "cli" / "jsonl_golden";

// A folder of the test's own, removed at the end.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qilvo_batch_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, std::string_view bytes) const {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  fs::path dir_;
};

// jsonl_golden/input.jsonl holds a line for each case a JSON-lines batch
// meets: byte-order marks, every escape, surrogate pairs escaped and raw,
// \u0000 and raw NUL bytes, CR LF, blank lines, missing members, members of
// every wrong type, ids of every kind (echoed as compact JSON), duplicate
// and escaped member names, nesting as deep as a line may go (512 levels:
// deeper is refused, tests/api), bad JSON of every kind, bytes that are not
// UTF-8, and a last line cut off without its line break; between them the
// built-in samples at every length. A line of 50 MB, generated
// here, goes in after the first. expected.jsonl is what qilvo-cli wrote for
// it before its JSON-lines reader was rewritten: every output byte, every
// error message, stays as it was. QILVO_WRITE_JSONL_GOLDEN=FILE writes the
// output there instead of comparing.
TEST_F(BatchTest, JsonLinesAnswerAsRecorded) {
  std::string input = engine::testing::ReadFile(kGoldenDir / "input.jsonl");
  {
    std::string text = engine::testing::GeneratedUtf8(engine::Language::kEnglish, 50u << 20, 19);
    const std::string huge = nlohmann::json{{"id", "50 MB"}, {"text", std::move(text)}}.dump() + "\n";
    input.insert(input.find('\n') + 1, huge);
  }
  const std::string path = Write("input.jsonl", input);
  const std::string want_err = "qilvo-cli: 111 of 198 lines failed (see their \"error\")\n";

  const ProgramResult file = RunProgram(QILVO_CLI_PATH, {.args = {"--jsonl", "-j", "2", path}});
  if (const char* out = std::getenv("QILVO_WRITE_JSONL_GOLDEN")) {
    std::ofstream(out, std::ios::binary) << file.out;
    GTEST_SKIP() << "wrote " << out << "; stderr: " << file.err;
  }
  const std::string want = engine::testing::ReadFile(kGoldenDir / "expected.jsonl");
  const ProgramResult pipe = RunProgram(QILVO_CLI_PATH, {.args = {"--jsonl", "-j", "1"}, .stdin_text = input});
  for (const auto& [how, r] : {std::pair{"from the file", &file}, std::pair{"from a pipe", &pipe}}) {
    SCOPED_TRACE(how);
    EXPECT_EQ(r->code, 2);
    EXPECT_EQ(r->err, want_err);
    EXPECT_TRUE(r->out == want) << "the output differs from expected.jsonl at " << FirstDifference(r->out, want);
  }
}

// A batch holds a few lines at a time, whatever the input's length: ten
// times the lines, of about 2.5 KB each, take no more memory than a tenth of
// them (holding the input would take 20 MB more).
TEST_F(BatchTest, MemoryDoesNotGrowWithTheLines) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer holds freed memory back in quarantine: memory grows with what is allocated";
#endif
  std::string lines;
  for (uint64_t seed = 1; seed <= 100; ++seed) {
    const std::string text = engine::testing::GeneratedUtf8(engine::Language::kEnglish, 2500, seed);
    lines += nlohmann::json{{"id", seed}, {"text", text}}.dump() + "\n";
  }
  const auto peak_kb = [&lines](int copies) {
    const ProgramResult r = RunProgram(QILVO_CLI_PATH, {.args = {"--jsonl", "-j", "2"}, .feed = [&](int fd) {
                                                          for (int i = 0; i < copies; ++i) WriteAll(fd, lines);
                                                        }});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n')), 100 * copies);
    return r.peak_kb;
  };
  const long few = peak_kb(10), many = peak_kb(100);
  EXPECT_LT(many - few, 8 * 1024) << "1,000 lines peaked at " << few << " KB, 10,000 at " << many << " KB";
}

// Once a batch has run for a second, a line on a terminal says how far it
// has come, and is erased at the end; never on a pipe, nor with --quiet.
TEST_F(BatchTest, ProgressLineOnATerminalOnly) {
  const std::string line = R"({"text":"The bridge opened on Monday. The mayor said the bridge would cut commutes."})"
                           "\n";
  // Three lines, then two more a second and a half later: the batch runs
  // longer than a second on any machine.
  const auto slow = [&line](int fd) {
    WriteAll(fd, line + line + line);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    WriteAll(fd, line + line);
  };
  const auto quick = [&line](int fd) { WriteAll(fd, line + line + line + line + line); };
  struct Case {
    const char* why;
    std::vector<std::string> args;
    bool terminal;
    std::function<void(int)> feed;
    bool shown;
  };
  const Case kCases[] = {
      {"a long batch on a terminal", {"--jsonl"}, true, slow, true},
      {"--quiet", {"--jsonl", "--quiet"}, true, slow, false},
      {"-q", {"-q", "--jsonl", "-j", "1"}, true, slow, false},
      {"standard error a pipe", {"--jsonl"}, false, slow, false},
      {"a batch of less than a second", {"--jsonl"}, true, quick, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const ProgramResult r = RunProgram(QILVO_CLI_PATH, {.args = c.args, .feed = c.feed, .stderr_terminal = c.terminal});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
    if (!c.shown) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    // Drawn over itself, erased at the end, and nothing else.
    const std::string erase = "\r\033[K";
    EXPECT_TRUE(r.err.starts_with(erase + "qilvo-cli: 3 lines, ")) << r.err;
    EXPECT_NE(r.err.find(" lines/s, 0.0 MB read"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with(erase)) << r.err;
    EXPECT_EQ(r.err.find('\n'), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace qilvo::cli
