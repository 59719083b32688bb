// qilvo-cli given a link: the page is fetched and read as the same bytes
// saved to a file would be, with its server's charset. Against a fixture
// server on 127.0.0.1 that the test starts; no other address is used.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "qilvo/qilvo.h"
#include "tests/fetch/fixture_server.h"

namespace qilvo::cli {
namespace {

using fetch::testing::FixtureServer;

struct Ran {
  int code = -1;
  std::string out, err;
};

Ran RunCli(std::vector<std::string> args, const std::string& stdin_bytes = "") {
  args.insert(args.begin(), "qilvo-cli");
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::istringstream in(stdin_bytes);
  std::ostringstream out, err;
  Ran r;
  r.code = Run(static_cast<int>(args.size()), argv.data(), in, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

std::string Page(const std::string& name) {
  std::ifstream f(std::string(QILVO_SOURCE_DIR) + "/tests/extract/pages/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(LinkTest, ALinkReadsAsItsPage) {
  FixtureServer server;
  const std::string page = Page("comments_related.html");
  const std::string gbk_page = Page("gbk_none.html");  // names no charset: its server does
  const std::string article = EncodeGb18030("新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n");
  server.Serve("/news/1", {200, "text/html; charset=utf-8", page});
  server.Serve("/news/gbk", {200, "text/html; charset=gbk", gbk_page});
  server.Serve("/plain", {200, "text/plain; charset=gbk", article});
  server.Serve("/report.pdf", {200, "application/pdf", "%PDF-1.4"});

  struct Case {
    const char* why;
    std::vector<std::string> link_args;
    std::string page;                  // the same bytes, read from standard input...
    std::vector<std::string> as_read;  // ...with these options
  };
  const Case kCases[] = {
      {"a page", {server.Url("/news/1")}, page, {"--input", "html"}},
      // JSON, which is UTF-8 whatever --encoding says (its text output follows it).
      {"the server's charset", {"--format", "json", server.Url("/news/gbk")}, gbk_page,
       {"--format", "json", "--input", "html", "--encoding", "gbk"}},
      {"plain text in its charset", {"--format", "json", server.Url("/plain")}, article,
       {"--format", "json", "--encoding", "gbk"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Ran fetched = RunCli(c.link_args);
    const Ran read = RunCli(c.as_read, c.page);
    ASSERT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(fetched.code, 0) << fetched.err;
    EXPECT_EQ(fetched.out, read.out);
  }

  // The article of a link: its relative canonical address made whole
  // against the link, and its charset from the server.
  std::string want = RunCli({"--extract", "--format", "json", "--input", "html"}, page).out;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"url\":\"/news/", "\"url\":\"" + server.Url("/news/")},
                                 {"\"encoding_source\":\"meta\"", "\"encoding_source\":\"header\""}}) {
    ASSERT_NE(want.find(from), std::string::npos) << want;
    want.replace(want.find(from), from.size(), to);
  }
  EXPECT_EQ(RunCli({"--extract", "--format", "json", server.Url("/news/1")}).out, want);

  const struct {
    std::string link;
    std::string err;
  } kFailures[] = {
      {server.Url("/missing"), "qilvo-cli: " + server.Url("/missing") + ": HTTP status 404 Not Found\n"},
      {server.Url("/report.pdf"), "qilvo-cli: " + server.Url("/report.pdf") + ": not a web page but application/pdf\n"},
  };
  for (const auto& f : kFailures) {
    SCOPED_TRACE(f.link);
    const Ran r = RunCli({f.link});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, f.err);
  }
  EXPECT_EQ(RunCli({server.Url("/news/1"), server.Url("/news/1")}).code, 2);  // a link is not read in a batch
}

}  // namespace
}  // namespace qilvo::cli
