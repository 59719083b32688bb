// server/link_fetch.cc: a link's page through fetch/, its failures as the
// server's errors.
#include "server/link_fetch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "fetch/fetch.h"

namespace qilvo::server {
namespace {

using Kind = fetch::FetchError::Kind;

// Every kind, in the order of the enum, after "ok".
constexpr Kind kKinds[] = {Kind::kBadUrl,     Kind::kRefusedScheme, Kind::kRefusedAddress,  Kind::kResolve,
                           Kind::kConnect,    Kind::kTimeout,       Kind::kTooManyRedirects, Kind::kTooLarge,
                           Kind::kHttpStatus, Kind::kUnsupportedType, Kind::kCancelled,    Kind::kTls,
                           Kind::kNetwork,    Kind::kInternal};

// Built once at static initialisation. Slot 0 is "ok" and slot i+1 is the name of kKinds[i], so
// each label sits at the index OutcomeIndex gives its kind.
const std::array<std::string_view, std::size(kKinds) + 1> kLabels = [] {
  std::array<std::string_view, std::size(kKinds) + 1> labels{"ok"};
  for (std::size_t i = 0; i < std::size(kKinds); ++i) labels[i + 1] = fetch::FetchErrorKindName(kKinds[i]);
  return labels;
}();

// The kind's position in kKinds plus one: kTimeout is at 5, so it counts at 6. A kind missing from
// kKinds gives one past the labels' end, which Metrics::AddFetch drops.
std::size_t OutcomeIndex(Kind kind) {
  return static_cast<std::size_t>(std::find(std::begin(kKinds), std::end(kKinds), kind) - std::begin(kKinds)) + 1;
}

// Only a bad URL, a refusal, a timeout and an internal error have kinds of their own. Resolve,
// connect, status, type, size, TLS, cancel and network failures all become kFetchFailed.
ErrorKind ServerKind(Kind kind) {
  switch (kind) {
    case Kind::kBadUrl:
      return ErrorKind::kBadField;
    case Kind::kRefusedScheme:
    case Kind::kRefusedAddress:
      return ErrorKind::kFetchRefused;
    case Kind::kTimeout:
      return ErrorKind::kFetchTimeout;
    case Kind::kInternal:
      return ErrorKind::kInternal;
    default:
      return ErrorKind::kFetchFailed;
  }
}

}  // namespace

std::variant<json_lines::LinkedPage, Problem> FetchLinkedPage(std::string_view url, const LinkSettings& settings,
                                                              Metrics* metrics) {
  fetch::FetchResult r = fetch::Fetch(url, {.timeout = settings.timeout,
                                            .max_bytes = static_cast<std::size_t>(settings.max_bytes),
                                            .allow_private = settings.allow_private,
                                            .cancel = settings.cancel});
  if (!r) {
    const fetch::FetchError& e = r.error();
    // Each fetch is counted exactly once: a failure at its kind's index, a success at 0. A Metrics
    // built without fetch labels ignores both.
    if (metrics != nullptr) metrics->AddFetch(OutcomeIndex(e.kind));
    // The message names the url, so a client sending several requests can tell which link failed.
    return Problem{ServerKind(e.kind), "\"url\" " + std::string(url) + ": " + e.message};
  }
  if (metrics != nullptr) metrics->AddFetch(0);
  // The body, charset and url are moved out of the fetch result, not copied.
  return json_lines::LinkedPage{std::move(r->body), std::move(r->charset), std::move(r->url)};
}

// Metrics must be constructed with these labels for the indexes FetchLinkedPage passes to AddFetch
// to line up with them.
std::span<const std::string_view> FetchOutcomeLabels() { return kLabels; }

}  // namespace qilvo::server
