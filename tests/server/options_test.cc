// Tests for qilvo-server's command line.
#include "server/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qilvo::server {
namespace {

struct Parsed {
  std::optional<int> code;
  ServerOptions options;
  std::string out, err;
};

Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "qilvo-server");
  std::vector<char*> argv;
  // data() gives the non-const char* that argv needs. args stays alive for the whole call.
  for (std::string& a : args) argv.push_back(a.data());
  Parsed p;
  std::ostringstream out, err;
  // An empty code means the server should go on and run, while a value is the exit status to stop
  // with.
  p.code = ParseOptions(static_cast<int>(argv.size()), argv.data(), p.options, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(OptionsTest, DefaultsAndSizes) {
  Parsed p = Parse({});
  EXPECT_FALSE(p.code.has_value());
  EXPECT_EQ(p.options.host, "127.0.0.1");
  EXPECT_EQ(p.options.port, 8080);
  EXPECT_EQ(p.options.max_body, kDefaultMaxBody);
  EXPECT_EQ(p.options.api_key, "");
  // "1M" is read as 1 << 20 bytes, and port 0 is accepted.
  p = Parse({"--port", "0", "--max-body", "1M", "--grace", "2.5", "--host", "::1"});
  EXPECT_FALSE(p.code.has_value()) << p.err;
  EXPECT_EQ(p.options.port, 0);
  EXPECT_EQ(p.options.max_body, 1u << 20);
  EXPECT_EQ(p.options.grace, 2.5);
}

TEST(OptionsTest, StopsForHelpVersionAndMistakes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out_has, err_has;
  };
  const Case kCases[] = {
      {{"--version"}, kExitOk, "qilvo-server 1.2.0\n", ""},
      {{"--help"}, kExitOk, "--api-key", ""},
      {{"--port", "70000"}, kExitUsage, "", "--port"},
      {{"--threads", "0"}, kExitUsage, "", "--threads"},
      {{"--host", "example.org"}, kExitUsage, "", "not an IP address"},
      {{"--max-body", "lots"}, kExitUsage, "", "--max-body"},
      {{"stray"}, kExitUsage, "", "stray"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front());
    const Parsed p = Parse(c.args);
    ASSERT_TRUE(p.code.has_value());
    EXPECT_EQ(*p.code, c.code);
    EXPECT_NE(p.out.find(c.out_has), std::string::npos) << p.out;
    EXPECT_NE(p.err.find(c.err_has), std::string::npos) << p.err;
    // A successful stop writes only to out, and a mistake writes only to err.
    EXPECT_EQ(c.code == kExitOk ? p.err : p.out, "");  // one stream only
  }
}

TEST(OptionsTest, TheKeyMayComeFromTheEnvironment) {
  // The flag beats the environment variable. The variable is unset afterwards so that later tests
  // do not inherit it.
  setenv(kApiKeyVariable, "from-env", 1);
  EXPECT_EQ(Parse({}).options.api_key, "from-env");
  EXPECT_EQ(Parse({"--api-key", "given"}).options.api_key, "given");
  unsetenv(kApiKeyVariable);
}

TEST(OptionsTest, Loopback) {
  // Every 127.x.x.x address counts as loopback, along with "::1" and "localhost".
  for (const char* host : {"127.0.0.1", "127.8.9.10", "::1", "localhost"}) {
    EXPECT_TRUE(IsLoopback(host)) << host;
  }
  for (const char* host : {"0.0.0.0", "::", "10.0.0.5", "192.168.1.2", "bogus"}) {
    EXPECT_FALSE(IsLoopback(host)) << host;
  }
}

}  // namespace
}  // namespace qilvo::server
