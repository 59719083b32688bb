// Tests for qilvo-cli: its options, outputs and exit codes through Run with
// string streams, and the built program where a real file or pipe matters.
//
// The tests hold for any summary: they check exit codes, the shape of the
// output, the status line's figures against the output itself, and the error
// messages, never the summary's wording.
#include "cli/cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "qilvo/qilvo.h"
#include "tests/testing/articles.h"

namespace qilvo::cli {
namespace {

namespace fs = std::filesystem;

// GB18030 bytes as UTF-8, for reading GBK output.
std::string Utf8Of(std::string_view gb18030) { return *DecodeText(gb18030, Encoding::kGb18030); }

// Two short articles, each line ending in a lone LF. As engine text (GBK,
// CR LF) the Chinese one is 76 bytes and the English one 73.
constexpr std::string_view kChinese =
    "新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n";
constexpr std::string_view kEnglish =
    "The new bridge opened on Monday.\nThe mayor said it would cut commutes.\n";
constexpr std::string_view kNeither = "Un pont neuf a ouvert lundi.\n";
constexpr std::string_view kChineseTitle = "新桥通车";

struct Result {
  int code = -1;
  std::string out, err;
};

Result RunCli(const std::vector<std::string>& args, std::string_view stdin_text = "") {
  std::vector<std::string> storage = {"qilvo-cli"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::istringstream in{std::string(stdin_text)};
  std::ostringstream out, err;
  Result r;
  r.code = Run(static_cast<int>(storage.size()), argv.data(), in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(s.substr(start, nl - start));
  }
  EXPECT_EQ(start, s.size()) << "output does not end in a line break";
  return lines;
}

// A message is one line starting with the tool's name.
void ExpectOneLineMessage(const std::string& err) {
  EXPECT_TRUE(err.starts_with("qilvo-cli: ")) << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// Reads `figure` from the front of `s`: one or more digits.
bool TakeFigure(std::string_view& s, long* figure) {
  std::size_t n = 0;
  while (n < s.size() && n < 9 && s[n] >= '0' && s[n] <= '9') ++n;
  if (n == 0) return false;
  *figure = std::stol(std::string(s.substr(0, n)));
  s.remove_prefix(n);
  return true;
}

bool TakeWord(std::string_view& s, std::string_view word) {
  if (!s.starts_with(word)) return false;
  s.remove_prefix(word.size());
  return true;
}

// "原文" N "字，摘要" M "字", with its two figures.
bool ParseStatusLine(std::string_view s, long* n, long* m) {
  return TakeWord(s, "原文") && TakeFigure(s, n) && TakeWord(s, "字，摘要") && TakeFigure(s, m) &&
         TakeWord(s, "字") && s.empty();
}

// Files for the tests, in a folder of their own that is removed at the end.
class CliTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ =
        new fs::path(fs::temp_directory_path() / ("qilvo_cli_test_" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    Write("zh.txt", kChinese);
    Write("zh_gbk.txt", EncodeGb18030(kChinese));  // lone LFs, as zh.txt
    Write("zh_bom.txt", "\xEF\xBB\xBF" + std::string(kChinese));
    Write("en.txt", kEnglish);
    Write("empty.txt", "");
    Write("latin1.txt", "The caf\xE9 opened.\n");  // é in Latin-1, byte 7
    Write("nul.txt", std::string("The end\0", 8));
    Write("title.txt", kChineseTitle);
    Write("title_gbk.txt", EncodeGb18030(kChineseTitle));
    Write("title_nul.txt", std::string("ab\0", 3));
    fs::create_directories(*dir_ / "folder");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
  static void Write(const std::string& name, std::string_view bytes) {
    std::ofstream f(*dir_ / name, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static fs::path* dir_;
};
fs::path* CliTest::dir_ = nullptr;

TEST_F(CliTest, RecognisedTextGivesThreeLines) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string_view stdin_text;
    bool gbk_output;
  };
  const Case kCases[] = {
      {"Chinese on standard input", {}, kChinese, false},
      {"English on standard input, named -", {"-"}, kEnglish, false},
      {"Chinese file", {Path("zh.txt")}, "", false},
      {"English file, longest summary", {"--length", "500", Path("en.txt")}, "", false},
      {"Chinese file with a byte-order mark", {Path("zh_bom.txt")}, "", false},
      {"GBK file", {"--encoding", "gbk", Path("zh_gbk.txt")}, "", true},
      {"headline argument", {"--title", std::string(kChineseTitle), Path("zh.txt")}, "", false},
      {"headline file", {"--title-file", Path("title.txt"), "--length=300"}, kChinese, false},
      {"GBK headline file",
       {"--encoding", "gbk", "--title-file", Path("title_gbk.txt"), Path("zh_gbk.txt")},
       "",
       true},
      {"option values in capitals", {"--encoding", "UTF-8", "--format", "TEXT"}, kEnglish, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result r = RunCli(c.args, c.stdin_text);
    EXPECT_EQ(r.code, kExitSummarised);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    const std::string status = c.gbk_output ? Utf8Of(lines[2]) : lines[2];
    long n, m;
    EXPECT_TRUE(ParseStatusLine(status, &n, &m)) << status;
  }
}

// N and M are byte counts of article and summary as the engine holds them:
// GBK with CR LF breaks, halved for Chinese. The summary is the first line
// of GBK output, so its size gives M whatever the summary says.
TEST_F(CliTest, StatusLineCountsArticleAndSummary) {
  struct Case {
    const char* why;
    std::string file;
    long article_figure;
    int summary_divisor;
  };
  const Case kCases[] = {
      {"Chinese halves the counts, LF counted as CR LF", "zh_gbk.txt", 76 / 2, 2},
      {"English counts bytes", "en.txt", 73, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result r = RunCli({"--encoding", "gbk", Path(c.file)});
    ASSERT_EQ(r.code, kExitSummarised) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    long n = -1, m = -1;
    ASSERT_TRUE(ParseStatusLine(Utf8Of(lines[2]), &n, &m)) << Utf8Of(lines[2]);
    EXPECT_EQ(n, c.article_figure);
    EXPECT_EQ(m, static_cast<long>(lines[0].size()) / c.summary_divisor);
  }
}

TEST_F(CliTest, OutputEncodingFollowsEncoding) {
  const Result utf8 = RunCli({Path("zh.txt")});
  const Result gbk = RunCli({"--encoding", "gbk", Path("zh_gbk.txt")});
  ASSERT_EQ(utf8.code, kExitSummarised);
  ASSERT_EQ(gbk.code, kExitSummarised);
  EXPECT_EQ(gbk.out, EncodeGb18030(utf8.out));
  EXPECT_NE(gbk.out.find("\xD4\xAD\xCE\xC4"), std::string::npos);  // 原文
}

TEST_F(CliTest, JsonIsOneLineWithKeysInOrder) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string_view stdin_text;
    const char* language;
  };
  const Case kCases[] = {
      {"Chinese", {"--format", "json"}, kChinese, "chinese"},
      {"English", {"--format", "json", "--title", "Bridge opens"}, kEnglish, "english"},
      {"GBK input still gives UTF-8",
       {"--format", "json", "--encoding", "gbk", Path("zh_gbk.txt")},
       "",
       "chinese"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result r = RunCli(c.args, c.stdin_text);
    EXPECT_EQ(r.code, kExitSummarised);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(Lines(r.out).size(), 1u);
    // Compact, and non-ASCII written as itself.
    EXPECT_TRUE(
        r.out.starts_with(std::string("{\"language\":\"") + c.language + "\",\"summary\":\""))
        << r.out;
    EXPECT_EQ(r.out.find("\\u"), std::string::npos);
    EXPECT_NE(r.out.find("\"status_line\":\"原文"), std::string::npos);

    const auto j = nlohmann::ordered_json::parse(r.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"language", "summary", "keyword_line", "status_line",
                                              "keywords"}));
    ASSERT_TRUE(j["keywords"].is_array());
    for (const auto& k : j["keywords"]) {
      std::vector<std::string> row_keys;
      for (const auto& [key, value] : k.items()) row_keys.push_back(key);
      EXPECT_EQ(row_keys, (std::vector<std::string>{"keyword", "weight"}));
      EXPECT_TRUE(k["weight"].is_number());
    }
  }
}

// Both formats show the same run: the JSON texts are the text lines.
TEST_F(CliTest, JsonAndTextAgree) {
  for (const std::string file : {"zh.txt", "en.txt"}) {
    SCOPED_TRACE(file);
    const Result text = RunCli({Path(file)});
    const Result json = RunCli({"--format", "json", Path(file)});
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_EQ(lines.size(), 3u);
    const auto j = nlohmann::ordered_json::parse(json.out);
    EXPECT_EQ(j["summary"], lines[0]);
    EXPECT_EQ(j["keyword_line"], lines[1]);
    EXPECT_EQ(j["status_line"], lines[2]);
  }
}

TEST_F(CliTest, NoLanguageExitsOneWithAMessage) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string_view stdin_text;
    std::string out;
    std::string err;
  };
  const std::string kNoneJson =
      "{\"language\":\"none\",\"summary\":\"\",\"keyword_line\":\"\",\"status_line\":\"\","
      "\"keywords\":[]}\n";
  const Case kCases[] = {
      {"neither language",
       {},
       kNeither,
       "",
       "qilvo-cli: standard input: neither Chinese nor English (nothing to summarise)\n"},
      {"empty file",
       {Path("empty.txt")},
       "",
       "",
       "qilvo-cli: " + Path("empty.txt") + ": empty article (nothing to summarise)\n"},
      {"empty standard input",
       {},
       "",
       "",
       "qilvo-cli: standard input: empty article (nothing to summarise)\n"},
      {"JSON still prints the object",
       {"--format", "json"},
       kNeither,
       kNoneJson,
       "qilvo-cli: standard input: neither Chinese nor English (nothing to summarise)\n"},
      {"a headline does not count",
       {"--title", "The bridge"},
       kNeither,
       "",
       "qilvo-cli: standard input: neither Chinese nor English (nothing to summarise)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result r = RunCli(c.args, c.stdin_text);
    EXPECT_EQ(r.code, kExitNoLanguage);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Private-use characters, which carry rare characters of names, reach the
// summary as they are and never merge into one repeated character.
TEST_F(CliTest, PrivateUseCharactersSurvive) {
  const Result kept = RunCli({}, "\uE864建·付的月。");
  EXPECT_EQ(kept.code, kExitSummarised);
  EXPECT_EQ(Lines(kept.out).at(0), "\uE864建·付的月。");

  const Result distinct = RunCli({"--format", "json"}, "\uE78D\uE796\uE816城的？");
  EXPECT_EQ(distinct.code, kExitSummarised);
  const nlohmann::json j = nlohmann::json::parse(distinct.out);
  EXPECT_TRUE(j["keywords"].empty()) << distinct.out;
  EXPECT_EQ(distinct.out.find("\uFFFD"), std::string::npos);
}

// Usage and input errors: exit 2, one line on stderr, nothing on stdout.
// `err` is the start of the message; where it ends in ")\n" it is all of it.
TEST_F(CliTest, BadInputExitsTwoWithOneLine) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string_view stdin_text;
    std::string err;
  };
  const std::string zh = Path("zh.txt");
  const std::string gbk_chinese = EncodeGb18030(kChinese);
  const Case kCases[] = {
      // Arguments.
      {"length not offered", {"--length", "250"}, kChinese, "qilvo-cli: --length: 250 "},
      {"length not a number", {"--length", "abc"}, kChinese, "qilvo-cli: --length: abc "},
      {"unknown encoding", {"--encoding", "utf-16"}, kChinese, "qilvo-cli: --encoding: unknown encoding utf-16 ("},
      {"unknown format", {"--format", "xml"}, kChinese, "qilvo-cli: --format: xml "},
      {"headline given twice",
       {"--title", "a", "--title-file", Path("title.txt")},
       kChinese,
       "qilvo-cli: --title, --title-file: both given (give the headline one way only)\n"},
      {"unknown option", {"--colour"}, kChinese, "qilvo-cli: --colour: unexpected argument ("},
      {"option without its value", {"--title"}, kChinese, "qilvo-cli: --title: "},
      {"both from standard input",
       {"--title-file", "-"},
       kChinese,
       "qilvo-cli: --title-file -: standard input is already the article (give the article as "
       "FILE)\n"},
      // Files.
      {"missing file",
       {Path("missing.txt")},
       "",
       "qilvo-cli: " + Path("missing.txt") + ": no such file (check the name and folder)\n"},
      {"directory",
       {Path("folder")},
       "",
       "qilvo-cli: " + Path("folder") +
           ": is a directory (give the article's file, or - for standard input)\n"},
      {"file that cannot be read",
       {"/proc/self/mem"},
       "",
       "qilvo-cli: /proc/self/mem: cannot read: Input/output error (check the file)\n"},
      {"missing headline file",
       {"--title-file", Path("missing.txt"), zh},
       "",
       "qilvo-cli: " + Path("missing.txt") + ": no such file (check the name and folder)\n"},
      // Bytes.
      {"Latin-1 file: neither UTF-8 nor GB18030",
       {Path("latin1.txt")},
       "",
       "qilvo-cli: " + Path("latin1.txt") +
           ": neither UTF-8 (invalid at byte offset 7) nor GB18030 (invalid at byte offset 7) (is it text? name "
           "its encoding with --encoding)\n"},
      {"Latin-1 file read as UTF-8",
       {"--encoding", "utf-8", Path("latin1.txt")},
       "",
       "qilvo-cli: " + Path("latin1.txt") +
           ": invalid UTF-8 at byte offset 7 (if the file is GBK, try --encoding gbk)\n"},
      {"GBK file read as UTF-8",
       {"--encoding", "utf8", Path("zh_gbk.txt")},
       "",
       "qilvo-cli: " + Path("zh_gbk.txt") +
           ": invalid UTF-8 at byte offset 0 (if the file is GBK, try --encoding gbk)\n"},
      {"GBK on standard input read as UTF-8",
       {"--encoding", "UTF-8"},
       gbk_chinese,
       "qilvo-cli: standard input: invalid UTF-8 at byte offset 0 (if the text is GBK, try --encoding "
       "gbk)\n"},
      {"GBK headline read as UTF-8",
       {"--encoding", "utf-8", "--title-file", Path("title_gbk.txt"), zh},
       "",
       "qilvo-cli: " + Path("title_gbk.txt") +
           ": invalid UTF-8 at byte offset 0 (if the file is GBK, try --encoding gbk)\n"},
      {"headline argument not UTF-8",
       {"--title", "ab\xB5\xC4", zh},
       "",
       "qilvo-cli: --title: invalid UTF-8 at byte offset 2 (--title is always UTF-8; for a GBK "
       "headline use --title-file)\n"},
      {"NUL in the article",
       {Path("nul.txt")},
       "",
       "qilvo-cli: " + Path("nul.txt") +
           ": NUL byte at byte offset 7 (this looks like binary data, not text)\n"},
      {"NUL in GBK input",
       {"--encoding", "gbk"},
       std::string_view("\xB5\xC4\0", 3),
       "qilvo-cli: standard input: NUL byte at byte offset 2 (this looks like binary data, not text)\n"},
      {"NUL in the headline",
       {"--title-file", Path("title_nul.txt"), zh},
       "",
       "qilvo-cli: " + Path("title_nul.txt") +
           ": NUL byte at byte offset 2 (this looks like binary data, not text)\n"},
      {"binary data",
       {},
       std::string_view("\x7F"
                        "ELF\x02\x01\x01\0\0",
                        9),
       "qilvo-cli: standard input: NUL byte at byte offset 7 ("},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result r = RunCli(c.args, c.stdin_text);
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.out, "");
    ExpectOneLineMessage(r.err);
    EXPECT_TRUE(r.err.starts_with(c.err)) << "got:  " << r.err << "want: " << c.err;
  }
}

TEST_F(CliTest, HelpAndVersionExitZero) {
  const Result version = RunCli({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "qilvo-cli 1.2.0\n");
  EXPECT_EQ(version.err, "");

  const Result help = RunCli({"--help"}, kChinese);
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option :
       {"--title", "--title-file", "--length", "--encoding", "--format", "FILE"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // Help wins over a bad argument and does not read the article.
  EXPECT_EQ(RunCli({"--help", Path("missing.txt")}).code, 0);
}

// ---------------------------------------------------------------------------
// The built program, where the process and its file descriptors matter.

struct ProcessResult {
  bool exited = false;  // false when a signal ended it
  int code = -1;
  std::string out, err;
};

std::string ReadAll(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// Where the program's standard output goes.
enum class Stdout {
  kPipe,        // a pipe the test reads
  kClosedPipe,  // a pipe whose reading end is closed before the program starts
  kDevFull,     // /dev/full: every write fails with ENOSPC
  kReadOnly,    // a file opened for reading only: every write fails with EBADF
  kFile,        // a file, read back by the test
};

// Runs qilvo-cli with stdin from `stdin_file` ("" for /dev/null) and its
// standard output to `target` (kReadOnly and kFile use `output_file`). A
// non-zero `address_space` limits the program's memory to that many bytes,
// as `ulimit -v` would.
ProcessResult RunProgram(const std::vector<std::string>& args, const std::string& stdin_file,
                         Stdout target = Stdout::kPipe, rlim_t address_space = 0,
                         const std::string& output_file = "") {
  const bool close_stdout = target == Stdout::kClosedPipe;
  std::vector<std::string> storage = {QILVO_CLI_PATH};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  EXPECT_EQ(::pipe(out_pipe), 0);
  EXPECT_EQ(::pipe(err_pipe), 0);
  if (close_stdout) ::close(out_pipe[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The default action, whatever this test process inherited, so that a
    // program that forgot to ignore SIGPIPE dies of it here.
    ::signal(SIGPIPE, SIG_DFL);
    if (address_space != 0) {
      const struct rlimit limit = {address_space, address_space};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    const int in = ::open(stdin_file.empty() ? "/dev/null" : stdin_file.c_str(), O_RDONLY);
    ::dup2(in, 0);
    int out = out_pipe[1];
    if (target == Stdout::kDevFull) out = ::open("/dev/full", O_WRONLY);
    if (target == Stdout::kReadOnly) out = ::open(output_file.c_str(), O_RDONLY);
    if (target == Stdout::kFile) out = ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err_pipe[1], 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ProcessResult r;
  // Outputs here are small enough for the pipes' buffers, so reading them one
  // after the other cannot block the child.
  if (!close_stdout) {
    r.out = ReadAll(out_pipe[0]);
    ::close(out_pipe[0]);
  }
  r.err = ReadAll(err_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exited = WIFEXITED(status);
  r.code = r.exited ? WEXITSTATUS(status) : -1;
  if (target == Stdout::kFile) {
    std::ifstream file(output_file, std::ios::binary);
    r.out.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return r;
}

TEST_F(CliTest, ProgramReadsRedirectedStandardInput) {
  const ProcessResult p = RunProgram({"--encoding", "gbk"}, Path("zh_gbk.txt"));
  const Result r = RunCli({"--encoding", "gbk", Path("zh_gbk.txt")});
  EXPECT_TRUE(p.exited);
  EXPECT_EQ(p.code, kExitSummarised);
  EXPECT_EQ(p.out, r.out);
  EXPECT_EQ(p.err, "");
}

TEST_F(CliTest, ProgramReportsExitCodes) {
  const ProcessResult none = RunProgram({Path("empty.txt")}, "");
  EXPECT_EQ(none.code, kExitNoLanguage);
  EXPECT_EQ(none.out, "");
  const ProcessResult bad = RunProgram({Path("missing.txt")}, "");
  EXPECT_EQ(bad.code, kExitUsage);
  EXPECT_EQ(bad.out, "");
  ExpectOneLineMessage(bad.err);
}

// An article too large for the memory the program may use is an input it
// cannot take: one line, exit 2, nothing on standard output.
TEST_F(CliTest, OutOfMemoryIsAnInputError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  std::string article;
  for (int i = 0; article.size() < (40u << 20); ++i) {
    article += "第" + std::to_string(i) + "条新闻的内容很重要，记者表示经济发展很快。\n";
  }
  Write("big.txt", article);
  article = std::string();
  // 120 MB of address space: the program and its libraries start in about
  // 70, and the article needs several times its 28 MB in the engine.
  const ProcessResult p = RunProgram({Path("big.txt")}, "", Stdout::kPipe, 120u << 20);
  fs::remove(*dir_ / "big.txt");
  EXPECT_TRUE(p.exited) << "ended by a signal";
  EXPECT_EQ(p.code, kExitUsage);
  EXPECT_EQ(p.out, "");
  ExpectOneLineMessage(p.err);
  EXPECT_NE(p.err.find("article too large for the memory available"), std::string::npos) << p.err;
#endif
}

// Every way of writing results, to every kind of output: a reader that went
// away (a closed pipe) ends the run quietly with the code it had; any other
// failed write, caught at the write or at the last flush, is one line naming
// standard output and the system's reason, and exit 2; a file receives what
// the string streams do.
TEST_F(CliTest, WriteFailuresAreFailures) {
  Write("in.jsonl",
        "{\"id\":1,\"text\":\"The new bridge opened on Monday. The mayor said it would cut commutes.\"}\n"
        "{\"id\":2,\"text\":\"新桥今天的通车仪式吸引了许多市民。\"}\n");
  const std::vector<std::vector<std::string>> kModes = {
      {Path("zh.txt")},
      {"--explain", Path("en.txt")},
      {Path("zh.txt"), Path("en.txt")},
      {"--jsonl", "-j", "1", Path("in.jsonl")},
      {"--jsonl", "-j", "2", Path("in.jsonl")},
      {"--help"},
  };
  const auto failed = [](int error) {
    return "qilvo-cli: standard output: cannot write: " + std::string(std::strerror(error)) +
           " (check the disk or the redirection)\n";
  };
  struct Target {
    const char* why;
    Stdout target;
    int code;         // -1: the code the string streams give
    std::string err;  // "" for nothing
  };
  std::vector<Target> targets = {
      {"a file", Stdout::kFile, -1, ""},
      {"a closed pipe", Stdout::kClosedPipe, -1, ""},
      {"a descriptor open for reading only", Stdout::kReadOnly, kExitUsage, failed(EBADF)},
  };
  if (fs::exists("/dev/full")) {
    targets.push_back({"/dev/full", Stdout::kDevFull, kExitUsage, failed(ENOSPC)});
  } else {
    std::fprintf(stderr, "note: no /dev/full on this machine; the full-disk rows are skipped\n");
  }
  for (const std::vector<std::string>& args : kModes) {
    const Result want = RunCli(args);
    ASSERT_EQ(want.code, kExitSummarised) << want.err;
    ASSERT_FALSE(want.out.empty());
    for (const Target& t : targets) {
      SCOPED_TRACE(args.front() + " " + args.back() + " to " + t.why);
      const ProcessResult p = RunProgram(args, "", t.target, 0, Path("stdout.txt"));
      EXPECT_TRUE(p.exited) << "ended by a signal";
      EXPECT_EQ(p.code, t.code < 0 ? want.code : t.code);
      EXPECT_EQ(p.err, t.err);
      if (t.target == Stdout::kFile) {
        EXPECT_EQ(p.out, want.out);
      }
    }
  }
}

// A file larger than Qilvo takes is refused by its size: the file here is
// sparse, holds no disk and is never read.
TEST_F(CliTest, FileLargerThanQilvoTakesIsRefusedBySize) {
  {
    std::ofstream(Path("huge.txt"), std::ios::binary);
  }
  fs::resize_file(Path("huge.txt"), kMaxArticleBytes + 1);
  const std::string problem = "file of 1073741825 bytes is larger than the 1 GiB Qilvo takes";
  const std::string line = "qilvo-cli: " + Path("huge.txt") + ": " + problem + " (split it into smaller articles)\n";

  Result r = RunCli({Path("huge.txt")});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, line);

  r = RunCli({"--title-file", Path("huge.txt"), Path("zh.txt")});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_EQ(r.err, line);

  // Among several files, its own error line; the others run.
  r = RunCli({Path("zh.txt"), Path("huge.txt")});
  EXPECT_EQ(r.code, kExitUsage);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(lines[0]).value("language", ""), "chinese");
  EXPECT_EQ(nlohmann::json::parse(lines[1]).value("error", ""), problem);
  fs::remove(Path("huge.txt"));
}

// A file's byte-order mark goes, once; a second U+FEFF after it is text,
// whichever encoding names it.
TEST_F(CliTest, TwoByteOrderMarksKeepTheSecond) {
  const std::string bom = "\xEF\xBB\xBF";
  Write("zh_2bom.txt", bom + bom + std::string(kChinese));
  const std::string want = ToJson(*Summarize(bom + bom + std::string(kChinese))) + "\n";
  EXPECT_NE(want, ToJson(*Summarize(kChinese)) + "\n");  // the second mark counts
  for (const char* encoding : {"auto", "utf-8"}) {
    SCOPED_TRACE(encoding);
    const Result r = RunCli({"--format", "json", "--encoding", encoding, Path("zh_2bom.txt")});
    EXPECT_EQ(r.code, kExitSummarised);
    EXPECT_EQ(r.out, want);
  }
  const Result one = RunCli({"--format", "json", Path("zh_bom.txt")});
  EXPECT_EQ(one.out, ToJson(*Summarize(kChinese)) + "\n");
}

// Every form of text a file may hold is read as the same article.
TEST_F(CliTest, AutoEncodingReadsEveryForm) {
  const std::string utf16le = "\xFF\xFE" + [] {
    std::string out;
    for (const char16_t u : std::u16string(u"新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n")) {
      out += static_cast<char>(u & 0xFF);
      out += static_cast<char>(u >> 8);
    }
    return out;
  }();
  std::string utf16be = "\xFE\xFF";
  for (std::size_t i = 2; i < utf16le.size(); i += 2) utf16be += std::string{utf16le[i + 1], utf16le[i]};
  Write("zh_utf16le.txt", utf16le);
  Write("zh_utf16be.txt", utf16be);
  const Result want = RunCli({"--format", "json", Path("zh.txt")});
  ASSERT_EQ(want.code, kExitSummarised);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {Path("zh_bom.txt")},
           {Path("zh_gbk.txt")},
           {Path("zh_utf16le.txt")},
           {Path("zh_utf16be.txt")},
           {"--encoding", "gb18030", Path("zh_gbk.txt")},
           {"--encoding", "GB2312", Path("zh_gbk.txt")},
           {"--encoding", "cp936", Path("zh_gbk.txt")},
           {"--encoding", "utf8", Path("zh.txt")}}) {
    SCOPED_TRACE(args.back() + " " + args.front());
    const Result r = RunCli([&] {
      std::vector<std::string> a = {"--format", "json"};
      a.insert(a.end(), args.begin(), args.end());
      return a;
    }());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, want.out);
  }
}

// --explain adds the sentences to the JSON, and a line for each to the text.
TEST_F(CliTest, ExplainSaysWhyForEverySentence) {
  const Result json = RunCli({"--explain", "--format", "json", Path("zh.txt")});
  ASSERT_EQ(json.code, kExitSummarised) << json.err;
  const auto j = nlohmann::ordered_json::parse(json.out);
  ASSERT_TRUE(j.contains("sentences"));
  ASSERT_EQ(j["sentences"].size(), 2u);  // "市长表示。" is too short to be a sentence
  for (const auto& s : j["sentences"]) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : s.items()) keys.push_back(key);
    std::vector<std::string> want = {"ordinal", "text",    "score",     "rank",   "rank_key",
                                     "keywords", "divisor", "penalties", "picked"};
    std::sort(want.begin(), want.end());
    if (!s["picked"].get<bool>()) {
      want.push_back("reason");
      std::sort(want.begin(), want.end());
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, want);
  }
  const Result text = RunCli({"--explain", Path("zh.txt")});
  ASSERT_EQ(text.code, kExitSummarised);
  EXPECT_NE(text.out.find("\n#1 picked; rank "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("\n#2 "), std::string::npos);
  // Without --explain, nothing about sentences.
  EXPECT_FALSE(nlohmann::json::parse(RunCli({"--format", "json", Path("zh.txt")}).out).contains("sentences"));
}

// Several files: one JSON line each, with "file", in argument order; a file
// that cannot be read gives an error line, the others still run, exit 2.
TEST_F(CliTest, SeveralFilesGiveOneJsonLineEach) {
  const Result r = RunCli({"-j", "2", Path("zh.txt"), Path("missing.txt"), Path("en.txt"), Path("empty.txt")});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_EQ(r.err, "qilvo-cli: 1 of 4 files failed (see their \"error\")\n");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u);
  auto zh = nlohmann::ordered_json::parse(lines[0]);
  EXPECT_EQ(zh.begin().key(), "file");
  EXPECT_EQ(zh["file"], Path("zh.txt"));
  zh.erase("file");
  EXPECT_EQ(zh, nlohmann::ordered_json::parse(RunCli({"--format", "json", Path("zh.txt")}).out));
  EXPECT_EQ(nlohmann::json::parse(lines[1]),
            nlohmann::json::parse("{\"file\":\"" + Path("missing.txt") + "\",\"error\":\"no such file\"}"));
  EXPECT_EQ(nlohmann::json::parse(lines[2])["language"], "english");
  EXPECT_EQ(nlohmann::json::parse(lines[3])["language"], "none");

  const Result ok = RunCli({Path("zh.txt"), Path("en.txt")});
  EXPECT_EQ(ok.code, kExitSummarised);
  EXPECT_EQ(ok.err, "");
}

// JSON lines: every input line gives one output line, in order, whatever
// it holds.
TEST_F(CliTest, JsonLinesEdgeCases) {
  const std::string zh = nlohmann::json(std::string(kChinese)).dump();
  const std::string huge = [] {
    std::string text;
    while (text.size() < (4u << 20)) text += "The council said the bridge would open in the spring. ";
    return nlohmann::json{{"text", text}, {"id", "huge"}}.dump();
  }();
  struct Case {
    const char* why;
    std::string line;
    std::string want;  // the whole output line, or the start of it when it ends in "..."
  };
  const Case kCases[] = {
      {"text only", "{\"text\":" + zh + "}", "{\"language\":\"chinese\",..."},
      {"string id first", "{\"text\":" + zh + ",\"id\":\"a-1\"}", "{\"id\":\"a-1\",\"language\":\"chinese\",..."},
      {"number id", "{\"id\":7,\"text\":" + zh + "}", "{\"id\":7,\"language\":..."},
      {"float id", "{\"id\":2.5,\"text\":" + zh + "}", "{\"id\":2.5,\"language\":..."},
      {"true id", "{\"id\":true,\"text\":" + zh + "}", "{\"id\":true,\"language\":..."},
      {"null id", "{\"id\":null,\"text\":" + zh + "}", "{\"id\":null,\"language\":..."},
      {"array id", "{\"id\":[1,\"b\"],\"text\":" + zh + "}", "{\"id\":[1,\"b\"],\"language\":..."},
      {"object id", "{\"id\":{\"k\":1},\"text\":" + zh + "}", "{\"id\":{\"k\":1},\"language\":..."},
      {"length and title", "{\"text\":" + zh + ",\"title\":\"新桥\",\"length\":500}", "{\"language\":\"chinese\",..."},
      {"explain", "{\"id\":1,\"text\":" + zh + ",\"explain\":true}", "{\"id\":1,..."},
      {"CR LF line end", "{\"id\":2,\"text\":" + zh + "}\r", "{\"id\":2,\"language\":..."},
      {"neither language is no error", "{\"id\":3,\"text\":\"bonjour\"}",
       "{\"id\":3,\"language\":\"none\",\"summary\":\"\",\"keyword_line\":\"\",\"status_line\":\"\",\"keywords\":[]}"},
      {"huge line", huge, "{\"id\":\"huge\",\"language\":\"english\",..."},
      {"empty line", "", "{\"line\":14,\"error\":\"empty line\"}"},
      {"bad JSON", "{\"text\":", "{\"line\":15,\"error\":\"bad JSON: ..."},
      {"not an object", "[1,2]", "{\"line\":16,\"error\":\"not a JSON object\"}"},
      {"missing text", "{\"id\":\"m\"}", "{\"id\":\"m\",\"line\":17,\"error\":\"missing \\\"text\\\"\"}"},
      {"text not a string", "{\"id\":4,\"text\":5}", "{\"id\":4,\"line\":18,\"error\":\"\\\"text\\\" is not a string\"}"},
      {"title not a string", "{\"id\":5,\"text\":\"the\",\"title\":[1]}",
       "{\"id\":5,\"line\":19,\"error\":\"\\\"title\\\" is not a string\"}"},
      {"length out of range", "{\"id\":6,\"text\":\"the\",\"length\":250}",
       "{\"id\":6,\"line\":20,\"error\":\"\\\"length\\\" is not one of 200, 300, 400, 500\"}"},
      {"length not a number", "{\"id\":7,\"text\":\"the\",\"length\":\"200\"}",
       "{\"id\":7,\"line\":21,\"error\":\"\\\"length\\\" is not one of 200, 300, 400, 500\"}"},
      {"NUL in the text", "{\"id\":8,\"text\":\"the\\u0000end\"}",
       "{\"id\":8,\"line\":22,\"error\":\"NUL byte at byte offset 3\"}"},
      {"a lone surrogate", "{\"id\":9,\"text\":\"\\ud800\"}", "{\"line\":23,\"error\":\"bad JSON: ..."},
      {"raw bytes that are not UTF-8", "{\"id\":10,\"text\":\"caf\xE9\"}", "{\"line\":24,\"error\":\"bad JSON: ..."},
      {"after all that, a good line", "{\"id\":\"last\",\"text\":" + zh + "}", "{\"id\":\"last\",..."},
  };
  std::string input;
  for (const Case& c : kCases) input += c.line + "\n";
  const Result r = RunCli({"--jsonl", "-j", "3"}, input);
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_EQ(r.err, "qilvo-cli: 11 of 25 lines failed (see their \"error\")\n");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(nlohmann::json::accept(lines[i])) << lines[i];
    if (c.want.ends_with("...")) {
      EXPECT_TRUE(lines[i].starts_with(c.want.substr(0, c.want.size() - 3))) << lines[i].substr(0, 300);
    } else {
      EXPECT_EQ(lines[i], c.want);
    }
  }
  // The line of a good article is exactly what one run of it gives.
  EXPECT_EQ(lines[0] + "\n", RunCli({"--format", "json"}, kChinese).out);
  EXPECT_TRUE(nlohmann::json::parse(lines[9]).contains("sentences"));
}

// A line nested 100,000 deep is a bad line like any other, read from a
// pipe or from a file: its error line, the lines around it summarised, and
// the exit code of a batch with failed lines, where it once ended the
// program with SIGSEGV.
TEST_F(CliTest, JsonLinesNestedTooDeepAreBadLines) {
  const std::string zh = nlohmann::json(std::string(kChinese)).dump();
  const std::string deep_id =
      "{\"text\":\"the x\",\"id\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  std::string deep_other = "{\"x\":";
  for (int i = 0; i < 100000; ++i) deep_other += "{\"a\":";
  deep_other += "1" + std::string(100001, '}');
  Write("deep.jsonl", "{\"id\":1,\"text\":" + zh + "}\n" + deep_id + "\n" + deep_other + "\n{\"id\":4,\"text\":" + zh +
                          "}\n");
  // The bracket that opens level 513, the request object being level 1.
  const std::size_t id_past = deep_id.find('[') + 511, other_past = 5 * 512;
  const std::string too_deep = "\"error\":\"bad JSON: nesting deeper than 512 levels at byte offset ";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--jsonl", "-j", "2"}, {"--jsonl", "-j", "1", Path("deep.jsonl")}}) {
    SCOPED_TRACE(args.back());
    const ProcessResult r = RunProgram(args, Path("deep.jsonl"));
    ASSERT_TRUE(r.exited) << "ended by a signal";
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.err, "qilvo-cli: 2 of 4 lines failed (see their \"error\")\n");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("{\"id\":1,\"language\":\"chinese\",")) << lines[0];
    EXPECT_EQ(lines[1], "{\"line\":2," + too_deep + std::to_string(id_past) + "\"}");
    EXPECT_EQ(lines[2], "{\"line\":3," + too_deep + std::to_string(other_past) + "\"}");
    EXPECT_TRUE(lines[3].starts_with("{\"id\":4,\"language\":\"chinese\",")) << lines[3];
  }
}

// Many lines on several threads come out in input order, each exactly what
// the API gives for it, and what a run of its own file gives; the same from a
// file as from standard input.
TEST_F(CliTest, JsonLinesKeepOrderAndMatchTheApi) {
  std::string input, want;
  for (uint64_t seed = 1; seed <= 120; ++seed) {
    const engine::Language language = seed % 3 ? engine::Language::kChinese : engine::Language::kEnglish;
    const std::string text = engine::testing::GeneratedUtf8(language, 100 + (seed * 211) % 4000, seed);
    const std::string title = engine::testing::GeneratedUtf8(language, 20, seed + 500);
    const int length = kLengths[seed % 4];
    input += nlohmann::json{{"id", seed}, {"text", text}, {"title", title}, {"length", length}}.dump() + "\n";
    want += "{\"id\":" + std::to_string(seed) + "," + ToJson(*Summarize(text, {title, length})).substr(1) + "\n";
  }
  // And the built-in samples at every length, also as files of their own.
  for (const std::string name : {"default", "sample2", "sample3"}) {
    const std::string text = engine::testing::SampleUtf8(name + "_article");
    const std::string title = engine::testing::SampleUtf8(name + "_title");
    Write(name + ".txt", text);
    Write(name + "_title.txt", title);
    for (const int length : kLengths) {
      input += nlohmann::json{{"id", name}, {"text", text}, {"title", title}, {"length", length}}.dump() + "\n";
      const std::string json = ToJson(*Summarize(text, {title, length}));
      want += "{\"id\":\"" + name + "\"," + json.substr(1) + "\n";
      EXPECT_EQ(RunCli({"--format", "json", "--length", std::to_string(length), "--title-file",
                        Path(name + "_title.txt"), Path(name + ".txt")}).out,
                json + "\n");
    }
  }
  Write("batch.jsonl", input);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--jsonl", "-j", "1"}, {"--jsonl", "-j", "4"}, {"--jsonl", Path("batch.jsonl")}}) {
    SCOPED_TRACE(args.back());
    const Result r = RunCli(args, input);
    EXPECT_EQ(r.code, kExitSummarised) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == want) << "outputs differ";
  }
}

TEST_F(CliTest, BatchUsageErrors) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string err;
  };
  const Case kCases[] = {
      {"two inputs for --jsonl", {"--jsonl", Path("zh.txt"), Path("en.txt")},
       "qilvo-cli: --jsonl: takes one input (give one FILE, or - for standard input)\n"},
      {"a headline for --jsonl", {"--jsonl", "--title", "x"},
       "qilvo-cli: --jsonl: headlines come from each line's \"title\" (leave out --title and --title-file)\n"},
      {"text format for a batch", {"--format", "text", Path("zh.txt"), Path("en.txt")},
       "qilvo-cli: --format text: a batch writes JSON lines (leave out --format)\n"},
      {"standard input among files", {Path("zh.txt"), "-"},
       "qilvo-cli: -: standard input cannot be one of several files (give the files by name)\n"},
      {"no threads", {"-j", "0", "--jsonl"}, "qilvo-cli: --jobs: Value 0 not in range 1 to 1024 (see qilvo-cli --help)\n"},
      {"missing batch file", {"--jsonl", Path("missing.txt")},
       "qilvo-cli: " + Path("missing.txt") + ": no such file (check the name and folder)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result r = RunCli(c.args, "");
    EXPECT_EQ(r.code, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CliTest, FileWithoutReadPermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  Write("locked.txt", kChinese);
  fs::permissions(Path("locked.txt"), fs::perms::none);
  const Result r = RunCli({Path("locked.txt")});
  EXPECT_EQ(r.code, kExitUsage);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "qilvo-cli: " + Path("locked.txt") +
                       ": permission denied (check the file's permissions)\n");
}

}  // namespace
}  // namespace qilvo::cli

namespace qilvo::cli {
namespace {

// Bytes of `path` as they stand on disk.
std::string ReadBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The built-in Chinese feature and English article, as UTF-8 files and as
// GBK files: the same summaries whatever the encoding, each within the bound
// of its length, and no shorter for a longer length.
TEST_F(CliTest, RealArticlesInBothEncodingsAndEveryLength) {
  const fs::path samples = fs::path(QILVO_SOURCE_DIR) / "app" / "samples";
  struct Case {
    const char* article;
    const char* title;
    const char* language;
  };
  const Case kCases[] = {
      {"sample2_article", "sample2_title", "chinese"},
      {"sample3_article", "sample3_title", "english"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.article);
    const std::string utf8 = ReadBytes(samples / (std::string(c.article) + ".txt"));
    Write(std::string(c.article) + "_gbk.txt", EncodeGb18030(utf8));
    Write(std::string(c.title) + "_gbk.txt", EncodeGb18030(ReadBytes(samples / (std::string(c.title) + ".txt"))));
    std::size_t previous = 0;
    for (const int length : {200, 300, 400, 500}) {
      SCOPED_TRACE(length);
      const std::string length_text = std::to_string(length);
      const Result plain = RunCli({"--format", "json", "--length", length_text, "--title-file",
                                   (samples / (std::string(c.title) + ".txt")).string(),
                                   (samples / (std::string(c.article) + ".txt")).string()});
      const Result gbk = RunCli({"--format", "json", "--encoding", "gbk", "--length", length_text,
                                 "--title-file", Path(std::string(c.title) + "_gbk.txt"),
                                 Path(std::string(c.article) + "_gbk.txt")});
      ASSERT_EQ(plain.code, kExitSummarised) << plain.err;
      EXPECT_EQ(plain.out, gbk.out);
      const auto json = nlohmann::json::parse(plain.out);
      EXPECT_EQ(json["language"], c.language);
      const std::string summary = EncodeGb18030(json["summary"].get<std::string>());
      EXPECT_FALSE(summary.empty());
      // Chinese lengths count characters of two bytes; English ones bytes,
      // twice as many: the same bound in bytes either way.
      EXPECT_LE(summary.size(), static_cast<std::size_t>(2 * length));
      EXPECT_GE(summary.size(), previous);
      EXPECT_GE(json["keywords"].size(), 3u);
      previous = summary.size();
    }
  }
}

}  // namespace
}  // namespace qilvo::cli

namespace qilvo::cli {
namespace {

std::string PageFile(const std::string& name) {
  return std::string(QILVO_SOURCE_DIR) + "/tests/extract/pages/" + name;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A page is known by its name or its first bytes, or by --input; its summary
// is the summary of its article's text under its headline.
TEST_F(CliTest, WebPagesAreExtractedAndSummarised) {
  const std::string page = ReadAll(PageFile("comments_related.html"));
  const qilvo::Result<ExtractedArticle> article = ExtractArticle(page);
  ASSERT_TRUE(article);
  const auto summary_of = [&](std::string_view title) {
    const qilvo::Result<Summary> s = Summarize(article->text, {.title = title, .length = 200});
    return s->summary + "\n" + s->keyword_line + "\n" + s->status_line + "\n";
  };
  Write("page.htm", page);
  Write("page.txt", page);  // no page by its name, but by its "<!doctype html"
  Write("fragment.txt", page.substr(page.find("<body>")));  // neither: text unless --input html
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string_view stdin_text;
    std::string out;
  };
  const Case cases[] = {
      {"by name", {Path("page.htm")}, "", summary_of(article->title)},
      {"by its start", {Path("page.txt")}, "", summary_of(article->title)},
      {"from standard input", {}, page, summary_of(article->title)},
      {"forced", {"--input", "html", Path("fragment.txt")}, "", summary_of("")},
      {"headline given", {"--title", "新的标题", Path("page.htm")}, "", summary_of("新的标题")},
      {"extract", {"--extract", Path("page.htm")}, "", article->text + "\n"},
      {"extract as json", {"--extract", "--format", "json", Path("page.htm")}, "", ToJson(*article) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Result r = RunCli(c.args, c.stdin_text);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  // Forced to text, the page is summarised as the text it is: markup and all.
  const Result as_text = RunCli({"--input", "text", Path("page.htm")});
  EXPECT_EQ(as_text.code, 0);
  EXPECT_NE(as_text.out, summary_of(article->title));
}

TEST_F(CliTest, PagesWithoutAnArticleExitTwo) {
  Write("binary.html", std::string("\x89PNG\r\n\x1A\n\0\0", 10));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{PageFile("no_article.html")}, ": no article found on the page (nothing to summarise)\n"},
      {{"--extract", PageFile("no_article.html")}, ": no article found on the page (nothing to summarise)\n"},
      {{Path("binary.html")}, ": binary data, not a web page (at byte offset 0) (give --input text if it is an article's text)\n"},
      {{"--extract", Path("zh.txt")}, ": not a web page (--extract reads HTML; give --input html to force it)\n"},
      {{"--extract", "--explain", Path("zh.txt")}, "--extract: writes no summary to explain (leave out --explain)\n"},
  };
  for (const auto& [args, tail] : cases) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    ExpectOneLineMessage(r.err);
    EXPECT_TRUE(r.err.ends_with(tail)) << r.err;
  }
}

}  // namespace
}  // namespace qilvo::cli
