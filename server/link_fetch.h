// server/link_fetch.h: the page behind a request's "url", for a server
// started with --fetch.
//
// A link is fetched with fetch/fetch.h under the server's settings: its
// time-out, the largest article it takes, and the address policy (only
// public addresses unless --fetch-allow-private). A failure becomes the
// error the client gets:
//   - 400 bad_field      the "url" is not an absolute http(s) address
//   - 403 fetch_refused  a scheme or an address the server does not go to
//   - 504 fetch_timeout  the site took longer than --fetch-timeout
//   - 502 fetch_failed   anything else the site did: no such host, an error
//                        status, a PDF, a page over the cap, a broken
//                        connection (the message says which)
// Each fetch is counted in Metrics by its outcome. Blocks for as long as the
// fetch takes: call it on a fetch worker, never on a summary worker or an
// I/O thread. Any thread.
#ifndef QILVO_SERVER_LINK_FETCH_H_
#define QILVO_SERVER_LINK_FETCH_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "api/json_lines.h"
#include "server/errors.h"
#include "server/metrics.h"

namespace qilvo::server {

struct LinkSettings {
  bool allow_private = false;                // --fetch-allow-private
  std::chrono::milliseconds timeout{30'000};  // --fetch-timeout: the whole fetch, redirects included
  std::uint64_t max_bytes = 0;               // the largest page taken: the server's --max-body
  const std::atomic<bool>* cancel = nullptr;  // set: fetches in progress stop (the grace is over)
};

// The page at `url`, or the error to answer with.
std::variant<json_lines::LinkedPage, Problem> FetchLinkedPage(std::string_view url, const LinkSettings& settings,
                                                              Metrics* metrics);

// The labels of the fetches' outcomes in /metrics, in the order Metrics
// counts them: "ok", then every kind of fetch error.
std::span<const std::string_view> FetchOutcomeLabels();

}  // namespace qilvo::server

#endif  // QILVO_SERVER_LINK_FETCH_H_
