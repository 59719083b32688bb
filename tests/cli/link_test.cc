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
}

// Links and pages among several inputs, and as JSON lines' "url": each line
// is what the one input alone gives, "file" (or "id") first.
TEST(LinkTest, LinksInABatch) {
  FixtureServer server;
  const std::string page = Page("comments_related.html");
  const std::string gbk_page = Page("gbk_none.html");
  server.Serve("/news/1", {200, "text/html; charset=utf-8", page});
  server.Serve("/news/gbk", {200, "text/html; charset=gbk", gbk_page});
  const std::string saved = std::string(QILVO_SOURCE_DIR) + "/tests/extract/pages/nested_tables.html";
  const std::vector<std::string> inputs = {server.Url("/news/1"), saved, server.Url("/missing"),
                                           server.Url("/news/gbk")};
  // "file" first in an object that is otherwise `line`.
  const auto with_file = [](const std::string& file, const std::string& line) {
    return "{\"file\":\"" + file + "\"," + line.substr(1);
  };
  for (const bool extract : {false, true}) {
    SCOPED_TRACE(extract ? "--extract" : "summaries");
    std::vector<std::string> args = {"-j", "2"};
    if (extract) args.push_back("--extract");
    std::string want;
    for (const std::string& input : inputs) {
      if (input.ends_with("/missing")) {
        want += "{\"file\":\"" + input + "\",\"error\":\"HTTP status 404 Not Found\"}\n";
        continue;
      }
      std::vector<std::string> one = {"--format", "json", input};
      if (extract) one.insert(one.begin(), "--extract");
      const Ran alone = RunCli(one);
      ASSERT_EQ(alone.code, 0) << alone.err;
      want += with_file(input, alone.out);
    }
    args.insert(args.end(), inputs.begin(), inputs.end());
    const Ran batch = RunCli(args);
    EXPECT_EQ(batch.code, 2);  // the missing one
    EXPECT_EQ(batch.out, want);
    EXPECT_EQ(batch.err, "qilvo-cli: 1 of 4 files failed (see their \"error\")\n");
  }

  const std::string lines = "{\"id\":1,\"url\":\"" + server.Url("/news/gbk") + "\",\"length\":300}\n" +
                            "{\"id\":2,\"url\":\"" + server.Url("/missing") + "\"}\n";
  const Ran jsonl = RunCli({"--jsonl"}, lines);
  const Ran alone = RunCli({"--format", "json", "--length", "300", server.Url("/news/gbk")});
  EXPECT_EQ(jsonl.out, "{\"id\":1," + alone.out.substr(1) + "{\"id\":2,\"line\":2,\"error\":\"" +
                           server.Url("/missing") + ": HTTP status 404 Not Found\"}\n");
  EXPECT_EQ(RunCli({"--jsonl", server.Url("/news/1")}).code, 2);  // its lines come from a file
}

}  // namespace
}  // namespace qilvo::cli
