// server/metrics.cc: counting, and writing the counts out.
#include "server/metrics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qilvo::server {
namespace {

// Each counter stands alone and no reader relies on an order between them, so relaxed increments
// suffice.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Writes the HELP and TYPE lines that head each metric family in the exposition format.
void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  out += help;
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// Fixed notation with the shortest round-trip digits prints the bucket bounds as "0.0005", "2.5"
// and "10", never in exponent form such as "5e-04".
void AppendNumber(std::string& out, double x) {
  char buf[32];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

// Writes `name{labels} value`. With empty labels the braces are left out, as the format allows for
// a series with none.
template <typename Int>
void Sample(std::string& out, std::string_view name, std::string_view labels, Int value) {
  out += name;
  if (!labels.empty()) {
    out += '{';
    out += labels;
    out += '}';
  }
  out += ' ';
  out += std::to_string(value);
  out += '\n';
}

}  // namespace

// Only the label views are copied, so the strings they point to must outlive the object. The fetch
// counters are zeroed by `{}`, and the RouteFigures arrays by their member initialisers.
Metrics::Metrics(std::span<const std::string_view> routes, std::span<const std::string_view> fetches)
    : routes_(routes.begin(), routes.end()),
      fetch_outcomes_(fetches.begin(), fetches.end()),
      fetches_(new std::atomic<std::uint64_t>[fetches.size()]{}),
      figures_(new RouteFigures[routes.size()]) {}

// An index past the labels is ignored. With no fetch labels, every AddFetch is therefore a no-op.
void Metrics::AddFetch(std::size_t outcome) {
  if (outcome < fetch_outcomes_.size()) fetches_[outcome].fetch_add(1, kRelaxed);
}

// A route index out of range is dropped. A status absent from kStatuses makes find return end,
// whose index is kStatuses.size(), the "other" slot.
void Metrics::Record(std::size_t route, unsigned status, double seconds) {
  if (route >= routes_.size()) return;
  RouteFigures& f = figures_[route];
  const auto s = std::find(kStatuses.begin(), kStatuses.end(), status);
  f.by_status[static_cast<std::size_t>(s - kStatuses.begin())].fetch_add(1, kRelaxed);
  // lower_bound picks the first bound at or above `seconds`: 0.003 goes to 0.005 (slot 3), exactly
  // 0.01 to 0.01, and anything above 10 to slot 14, +Inf.
  const auto b = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds);
  f.buckets[static_cast<std::size_t>(b - kBuckets.begin())].fetch_add(1, kRelaxed);
  // Negative durations are clamped to 0 in the sum only; the bucket has already been chosen from
  // the raw value.
  f.microseconds.fetch_add(static_cast<std::uint64_t>(std::llround(std::max(seconds, 0.0) * 1e6)), kRelaxed);
}

void Metrics::AddArticle(std::size_t bytes) {
  articles_.fetch_add(1, kRelaxed);
  article_bytes_.fetch_add(bytes, kRelaxed);
}

std::string Metrics::Text() const {
  std::string out;
  out.reserve(4096);

  Family(out, "qilvo_http_requests_total", "counter", "Requests answered, by route and status.");
  for (std::size_t r = 0; r < routes_.size(); ++r) {
    for (std::size_t s = 0; s <= kStatuses.size(); ++s) {
      const std::uint64_t n = figures_[r].by_status[s].load(kRelaxed);
      // Zero counts are skipped, so a route and status series appears only after its first
      // request.
      if (n == 0) continue;
      const std::string status = s < kStatuses.size() ? std::to_string(kStatuses[s]) : "other";
      Sample(out, "qilvo_http_requests_total", "route=\"" + std::string(routes_[r]) + "\",status=\"" + status + "\"", n);
    }
  }

  Family(out, "qilvo_http_request_duration_seconds", "histogram",
         "Seconds from a request's head to its answer, by route.");
  for (std::size_t r = 0; r < routes_.size(); ++r) {
    const RouteFigures& f = figures_[r];
    const std::string route = "route=\"" + std::string(routes_[r]) + "\"";
    // Buckets are stored per range and summed here, because the format wants cumulative counts.
    // With 2 requests at le 0.001 and 1 at le 0.01, the output shows 2 and then 3. The +Inf value
    // is the route's total.
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
      cumulative += f.buckets[b].load(kRelaxed);
      std::string le = "+Inf";
      if (b < kBuckets.size()) {
        le.clear();
        AppendNumber(le, kBuckets[b]);
      }
      Sample(out, "qilvo_http_request_duration_seconds_bucket", route + ",le=\"" + le + "\"", cumulative);
    }
    out += "qilvo_http_request_duration_seconds_sum{" + route + "} ";
    AppendNumber(out, static_cast<double>(f.microseconds.load(kRelaxed)) / 1e6);
    out += '\n';
    // The count reuses the running total, so it always matches the +Inf bucket. It is not read
    // from by_status, so it may differ from the request counters during traffic.
    Sample(out, "qilvo_http_request_duration_seconds_count", route, cumulative);
  }

  Family(out, "qilvo_articles_summarized_total", "counter", "Articles summarised, one per batch line.");
  Sample(out, "qilvo_articles_summarized_total", "", articles_.load(kRelaxed));
  Family(out, "qilvo_article_bytes_total", "counter", "Bytes of the requests whose articles were summarised, as sent: a body, or a line of a batch.");
  Sample(out, "qilvo_article_bytes_total", "", article_bytes_.load(kRelaxed));
  Family(out, "qilvo_http_requests_in_flight", "gauge", "Requests read and not yet answered.");
  Sample(out, "qilvo_http_requests_in_flight", "", in_flight_.load(kRelaxed));
  Family(out, "qilvo_http_requests_refused_total", "counter", "Requests refused with 503 because the queue was full.");
  Sample(out, "qilvo_http_requests_refused_total", "", refused_.load(kRelaxed));
  Family(out, "qilvo_http_connections_open", "gauge", "Connections open.");
  Sample(out, "qilvo_http_connections_open", "", connections_.load(kRelaxed));
  // Written only when fetch labels were given. Every outcome is listed even at zero, unlike the
  // status series.
  if (!fetch_outcomes_.empty()) {
    Family(out, "qilvo_fetches_total", "counter",
           "Links fetched for requests, by outcome: ok, or the kind of failure.");
    for (std::size_t i = 0; i < fetch_outcomes_.size(); ++i) {
      Sample(out, "qilvo_fetches_total", "outcome=\"" + std::string(fetch_outcomes_[i]) + "\"",
             fetches_[i].load(kRelaxed));
    }
  }
  return out;
}

}  // namespace qilvo::server
