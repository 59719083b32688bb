// server/options.cc: qilvo-server's arguments, through CLI11.
#include "server/options.h"

#include <CLI/CLI.hpp>
#include <boost/asio/ip/address.hpp>
#include <ostream>

#include "qilvo/qilvo.h"

namespace qilvo::server {
namespace {

constexpr const char* kToolName = "qilvo-server";

// Shown below the options in --help.
constexpr const char* kHelpFooter =
    "Routes: POST /v1/summarize (a JSON object, the article's bytes as\n"
    "text/plain, or a web page as text/html), POST /v1/summarize/batch (JSON\n"
    "lines in, JSON lines out), POST /v1/extract (a web page's article),\n"
    "POST /v1/decode, GET /healthz, GET /metrics, GET /openapi.json, and the\n"
    "web page at /. With --api-key every route but /healthz and the page needs\n"
    "\"Authorization: Bearer KEY\"; the key may also come from the environment\n"
    "variable QILVO_SERVER_API_KEY.\n"
    "\n"
    "With --fetch, a JSON request to /v1/summarize or /v1/extract may give\n"
    "\"url\" in place of the page: the server fetches it (http and https, at\n"
    "most 5 redirects, at most --max-body bytes), from public addresses only\n"
    "unless --fetch-allow-private.\n"
    "\n"
    "SIGTERM or SIGINT: stop accepting, let the requests in flight finish\n"
    "(at most --grace seconds), exit 0.";

}  // namespace

// Returns an exit code when the program should stop (help, version or a usage error) and nullopt
// when it should run. Options that are not given keep the values already in `o`.
std::optional<int> ParseOptions(int argc, char** argv, ServerOptions& o, std::ostream& out, std::ostream& err) {
  CLI::App app{"Serves Qilvo's summaries over HTTP: a JSON API and a web page.", kToolName};
  app.footer(kHelpFooter);
  // CLI11 reports --version by throwing CallForVersion with this string, which the catch below
  // prints.
  app.set_version_flag("--version", std::string(kToolName) + " " + Version());
  app.add_option("--host", o.host, "Address to listen on")->type_name("ADDR")->capture_default_str();
  app.add_option("--port", o.port, "Port to listen on; 0 picks a free one and prints it")
      ->check(CLI::Range(0, 65535))
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--threads", o.threads, "Summary workers (default: one per core)")
      ->check(CLI::Range(1, 1024))
      ->type_name("N");
  app.add_option("--io-threads", o.io_threads, "Threads that read and write connections")
      ->check(CLI::Range(1, 64))
      ->type_name("N")
      ->capture_default_str();
  // The transform runs before the check, so the range sees bytes. With `false`, K, M and G are
  // powers of 1024, so "32M" becomes 33554432 and must fall between 1 and kMaxArticleBytes.
  app.add_option("--max-body", o.max_body, "Largest article (of a batch: line) in bytes; 512K, 32M, 1G also do")
      ->transform(CLI::AsSizeValue(false))
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{kMaxArticleBytes}))
      ->type_name("SIZE")
      ->capture_default_str();
  // When --api-key is absent, CLI11 takes the value from the variable named by kApiKeyVariable.
  app.add_option("--api-key", o.api_key, "Require \"Authorization: Bearer KEY\" on every route but /healthz and the page")
      ->envname(kApiKeyVariable)
      ->type_name("KEY");
  app.add_option("--queue", o.queue, "Requests that may wait for a worker before more get 503 (default: 64 per worker)")
      ->check(CLI::Range(1, 1 << 20))
      ->type_name("N");
  // --grace alone may be 0: the requests in flight then get no time after SIGTERM.
  const auto seconds = CLI::Range(0.0, 86400.0);
  app.add_option("--grace", o.grace, "Seconds the requests in flight get to finish after SIGTERM")
      ->check(seconds)
      ->type_name("SECONDS")
      ->capture_default_str();
  // The timeouts' lower bound is 0.01, not 0.
  app.add_option("--header-timeout", o.header_timeout, "Seconds from a request's first byte to the end of its head")
      ->check(CLI::Range(0.01, 86400.0))
      ->type_name("SECONDS")
      ->capture_default_str();
  app.add_option("--idle-timeout", o.idle_timeout, "Seconds a kept-alive connection may wait for its next request")
      ->check(CLI::Range(0.01, 86400.0))
      ->type_name("SECONDS")
      ->capture_default_str();
  app.add_option("--body-timeout", o.body_timeout, "Seconds a body's read or write may stall")
      ->check(CLI::Range(0.01, 86400.0))
      ->type_name("SECONDS")
      ->capture_default_str();
  // --fetch and --fetch-allow-private are plain flags that take no value.
  app.add_flag("--fetch", o.fetch, "Fetch the page of a request's \"url\"");
  app.add_flag("--fetch-allow-private", o.fetch_allow_private,
               "With --fetch, also fetch from loopback, private, link-local and unique-local addresses");
  app.add_option("--fetch-timeout", o.fetch_timeout, "Seconds a whole fetch may take, redirects included")
      ->check(CLI::Range(0.01, 3600.0))
      ->type_name("SECONDS")
      ->capture_default_str();
  app.add_option("--fetch-threads", o.fetch_threads, "Fetches at once; more wait, and past 16 each get 503")
      ->check(CLI::Range(1, 1024))
      ->type_name("N")
      ->capture_default_str();

  // CLI11 signals --help and --version by exceptions that derive from ParseError. They must be
  // caught before ParseError, or they would be reported as usage errors with kExitUsage.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help() << std::flush;
    return kExitOk;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n' << std::flush;
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    err << kToolName << ": " << e.what() << " (see qilvo-server --help)\n" << std::flush;
    return kExitUsage;
  }
  // The fetch options are refused without --fetch. count() is used because --fetch-timeout and
  // --fetch-threads have defaults, so their values cannot show whether they were given.
  // fetch_allow_private starts false and is checked directly.
  if (!o.fetch && (o.fetch_allow_private || app.count("--fetch-timeout") > 0 || app.count("--fetch-threads") > 0)) {
    err << kToolName << ": --fetch-allow-private, --fetch-timeout and --fetch-threads go with --fetch\n"
        << std::flush;
    return kExitUsage;
  }
  boost::system::error_code ec;
  // "localhost" is taken as given; any other host must parse as an IP literal, so a host name is
  // refused. For "localhost", ec stays clear because make_address is never called.
  if (o.host != "localhost") boost::asio::ip::make_address(o.host, ec);
  if (ec) {
    err << kToolName << ": --host " << o.host << ": not an IP address (give one such as 127.0.0.1, 0.0.0.0 or ::1)\n"
        << std::flush;
    return kExitUsage;
  }
  return std::nullopt;
}

// True for "localhost" or a literal loopback address; a string that does not parse as an address
// gives false.
bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

}  // namespace qilvo::server
