// Tests for /metrics' text: Prometheus's exposition format.
#include "server/metrics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace qilvo::server {
namespace {

// Record takes a route index into this array, so "/a" is 0 and "/b" is 1.
constexpr std::string_view kRoutes[] = {"/a", "/b"};

// For this check, names are non-empty and made only of lowercase letters and underscores.
bool IsName(std::string_view s) {
  return !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") == std::string_view::npos;
}

// A sample line: name, then optionally {label="value",...}, a space, a number.
bool IsSample(std::string_view line) {
  // The value is whatever follows the last space on the line.
  const std::size_t space = line.rfind(' ');
  if (space == std::string_view::npos) return false;
  const std::string value(line.substr(space + 1));
  char* end = nullptr;
  // strtod must consume the whole value, which also admits "+Inf".
  std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0') return false;
  std::string_view head = line.substr(0, space);
  const std::size_t brace = head.find('{');
  if (brace == std::string_view::npos) return IsName(head);
  if (!IsName(head.substr(0, brace)) || head.back() != '}') return false;
  // The label list runs from just past '{' up to, but not including, the final '}'.
  std::string_view labels = head.substr(brace + 1, head.size() - brace - 2);
  while (!labels.empty()) {  // name="value", comma between
    const std::size_t eq = labels.find("=\"");
    // Each value runs to the next '"', so a value containing a quote fails this check.
    const std::size_t close = eq == std::string_view::npos ? eq : labels.find('"', eq + 2);
    if (close == std::string_view::npos || !IsName(labels.substr(0, eq))) return false;
    // Everything through the closing quote is dropped, and the next pair must follow a comma.
    labels.remove_prefix(close + 1);
    if (!labels.empty()) {
      if (labels.front() != ',') return false;
      labels.remove_prefix(1);
    }
  }
  return true;
}

TEST(MetricsTest, CountsInTheExpositionFormat) {
  Metrics m(kRoutes);
  // With cumulative buckets, 0.0003 lands in le=0.0005, 0.002 in le=0.0025, and 20 only in +Inf,
  // giving counts 1, 2, 2 and 3. The sum is 0.0003 + 0.002 + 20 = 20.0023.
  m.Record(0, 200, 0.0003);
  m.Record(0, 200, 0.002);
  m.Record(0, 418, 20);  // a status not listed counts as "other"
  m.Record(1, 503, 0.001);
  m.Record(7, 200, 1);   // no such route: not counted
  m.AddArticle(100);
  m.AddRefused();
  m.RequestBegins();
  m.ConnectionOpens();
  const std::string text = m.Text();
  for (const char* line : {
           "qilvo_http_requests_total{route=\"/a\",status=\"200\"} 2",
           "qilvo_http_requests_total{route=\"/a\",status=\"other\"} 1",
           "qilvo_http_requests_total{route=\"/b\",status=\"503\"} 1",
           "qilvo_http_request_duration_seconds_bucket{route=\"/a\",le=\"0.0005\"} 1",
           "qilvo_http_request_duration_seconds_bucket{route=\"/a\",le=\"0.0025\"} 2",
           "qilvo_http_request_duration_seconds_bucket{route=\"/a\",le=\"10\"} 2",
           "qilvo_http_request_duration_seconds_bucket{route=\"/a\",le=\"+Inf\"} 3",
           "qilvo_http_request_duration_seconds_sum{route=\"/a\"} 20.0023",
           "qilvo_http_request_duration_seconds_count{route=\"/a\"} 3",
           "qilvo_http_request_duration_seconds_bucket{route=\"/b\",le=\"0.001\"} 1",
           "qilvo_articles_summarized_total 1",
           "qilvo_article_bytes_total 100",
           "qilvo_http_requests_refused_total 1",
           "qilvo_http_requests_in_flight 1",
           "qilvo_http_connections_open 1",
       }) {
    // Appending "\n" makes each match cover the whole line, so a wanted "... 2" cannot match a
    // line ending in "... 20".
    EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << text;
  }
  // Every line is a comment or a sample, and every family has its HELP and TYPE.
  std::istringstream lines(text);
  std::string line, family;
  while (std::getline(lines, line)) {
    if (line.starts_with("# HELP ")) {
      // The family is the word after "# HELP ". The TYPE line and the samples that follow must
      // start with it, which the _bucket, _sum and _count lines do.
      family = line.substr(7, line.find(' ', 7) - 7);
    } else if (line.starts_with("# TYPE ")) {
      EXPECT_TRUE(line.starts_with("# TYPE " + family + " ")) << line;
    } else {
      EXPECT_TRUE(IsSample(line)) << line;
      EXPECT_TRUE(line.starts_with(family)) << line;
    }
  }
}

}  // namespace
}  // namespace qilvo::server
