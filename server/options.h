// server/options.h: qilvo-server's command line.
//
//   qilvo-server [--host ADDR] [--port N] [--threads N] [--max-body SIZE]
//                [--api-key KEY] [--grace SECONDS] [--queue N] [--io-threads N]
//                [--header-timeout SECONDS] [--idle-timeout SECONDS] [--body-timeout SECONDS]
//                [--fetch [--fetch-allow-private] [--fetch-timeout SECONDS] [--fetch-threads N]]
//
// ServerOptions is the only place the server's defaults are written; --help
// shows them from there. The key may also come from the environment
// (QILVO_SERVER_API_KEY), so that a systemd unit need not put it on a command
// line every user can read. Parsing is CLI11's; no state, any thread.
#ifndef QILVO_SERVER_OPTIONS_H_
#define QILVO_SERVER_OPTIONS_H_

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "qilvo/qilvo.h"

namespace qilvo::server {

// The largest request body taken by default: the window's cap on an article
// file, so that what the window opens the server takes too.
inline constexpr std::uint64_t kDefaultMaxBody = kDefaultInputCap;

// The environment variable that may hold the key.
inline constexpr const char* kApiKeyVariable = "QILVO_SERVER_API_KEY";

struct ServerOptions {
  std::string host = "127.0.0.1";        // --host: the address to listen on
  int port = 8080;                       // --port: 0 picks a free one
  int threads = 0;                       // --threads: summary workers; 0 for one per core
  int io_threads = 1;                    // --io-threads: threads that move bytes
  std::uint64_t max_body = kDefaultMaxBody;  // --max-body: bytes of one article (a batch: of one line),
                                             // at most the library's kMaxArticleBytes
  std::string api_key;                   // --api-key: "" lets anyone in
  int queue = 0;                         // --queue: requests waiting for a worker; 0 for 64 per worker
  double grace = 10;                     // --grace: seconds in-flight requests get after SIGTERM
  double header_timeout = 10;            // --header-timeout: from a request's first byte to its blank line
  double idle_timeout = 60;              // --idle-timeout: a kept-alive connection waiting for a request
  double body_timeout = 30;              // --body-timeout: each read or write of a body that stalls
  bool fetch = false;                    // --fetch: a request's "url" is fetched
  bool fetch_allow_private = false;      // --fetch-allow-private: also from loopback, private, link-local
                                         // and unique-local addresses
  double fetch_timeout = 30;             // --fetch-timeout: a whole fetch, redirects included
  int fetch_threads = 16;                // --fetch-threads: fetches at once
};

// Exit codes.
inline constexpr int kExitOk = 0;     // stopped by SIGTERM or SIGINT; also --help and --version
inline constexpr int kExitUsage = 2;  // bad arguments, or the address cannot be listened on

// Fills `o` from the command line and the environment. Returns the exit
// code when the program should stop now: after --help or --version (text
// on `out`), or on a usage error (one line on `err`).
std::optional<int> ParseOptions(int argc, char** argv, ServerOptions& o, std::ostream& out, std::ostream& err);

// True for an address only this machine can reach (127.0.0.0/8, ::1,
// "localhost").
bool IsLoopback(const std::string& host);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_OPTIONS_H_
