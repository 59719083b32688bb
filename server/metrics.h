// server/metrics.h: the figures /metrics shows, in Prometheus's text format.
//
// Requests answered by route and status, a histogram of the time from a
// request's head to its answer by route, articles and their bytes
// summarised, requests in flight, requests refused for want of a worker,
// and connections open. Routes are named by the caller's fixed list of
// labels (an index into it), statuses by a fixed list of the ones the server
// gives, so the series are bounded whatever the clients send.
//
// Every counter is a relaxed atomic: recording costs a few uncontended
// increments, from any thread, without a lock. Text() reads them one by one,
// so a scrape during traffic may see one figure a request ahead of another.
#ifndef QILVO_SERVER_METRICS_H_
#define QILVO_SERVER_METRICS_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qilvo::server {

class Metrics {
 public:
  // `routes`: the label of each route, in the order Record's index counts;
  // `fetches`: the label of each outcome of a fetch, in the order AddFetch's
  // index counts (none: the server does not fetch, and /metrics shows no
  // fetches). The views must outlive the object.
  explicit Metrics(std::span<const std::string_view> routes, std::span<const std::string_view> fetches = {});
  Metrics(const Metrics&) = delete;
  Metrics& operator=(const Metrics&) = delete;

  // One request answered: its route's index, the status, and the seconds
  // from its head to its answer.
  void Record(std::size_t route, unsigned status, double seconds);
  // An article was summarised (single, or a line of a batch).
  void AddArticle(std::size_t bytes);
  // A link was fetched, with the outcome at `outcome` in the labels.
  void AddFetch(std::size_t outcome);
  void AddRefused() { refused_.fetch_add(1, std::memory_order_relaxed); }
  // A request whose head has been read and that has no answer yet.
  void RequestBegins() { in_flight_.fetch_add(1, std::memory_order_relaxed); }
  void RequestEnds() { in_flight_.fetch_sub(1, std::memory_order_relaxed); }
  void ConnectionOpens() { connections_.fetch_add(1, std::memory_order_relaxed); }
  void ConnectionCloses() { connections_.fetch_sub(1, std::memory_order_relaxed); }

  // Everything, in the exposition format (text/plain; version=0.0.4).
  std::string Text() const;

  // The histogram's upper bounds, in seconds (+Inf comes after them).
  static constexpr std::array<double, 14> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,    0.25,  0.5,    1,     2.5,   5,    10};
  // The statuses counted one by one; any other is counted as "other".
  static constexpr std::array<unsigned, 14> kStatuses = {200, 400, 401, 403, 404, 405, 411,
                                                         413, 415, 422, 431, 502, 503, 504};

 private:
  struct RouteFigures {
    std::array<std::atomic<std::uint64_t>, kStatuses.size() + 1> by_status{};
    std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{};  // not cumulative; +Inf last
    std::atomic<std::uint64_t> microseconds{0};
  };

  std::vector<std::string_view> routes_;
  std::vector<std::string_view> fetch_outcomes_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> fetches_;
  std::unique_ptr<RouteFigures[]> figures_;
  std::atomic<std::uint64_t> articles_{0}, article_bytes_{0}, refused_{0};
  std::atomic<std::int64_t> in_flight_{0}, connections_{0};
};

}  // namespace qilvo::server

#endif  // QILVO_SERVER_METRICS_H_
