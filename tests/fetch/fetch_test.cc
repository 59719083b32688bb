// tests/fetch/fetch_test.cc: fetches against a fixture server on 127.0.0.1
// (allow_private on, so that the policy lets them through), and what is
// refused before any connection. No test reaches any other address.
#include "fetch/fetch.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/fetch/fixture_server.h"

namespace qilvo::fetch {
namespace {

using testing::FixtureServer;
using Kind = FetchError::Kind;

// Quick enough for a test, long enough for a loaded machine.
FetchOptions LocalOptions() {
  FetchOptions o;
  o.allow_private = true;
  o.connect_timeout = std::chrono::seconds(5);
  o.timeout = std::chrono::seconds(10);
  return o;
}

// 中文 in GBK: the bytes must come through undecoded.
constexpr std::string_view kGbkPage = "<p>\xD6\xD0\xCE\xC4</p>";

// The type comes back lowercased with its parameters dropped. The charset comes back lowercased
// and unquoted, or empty when the header names none. The body is compared byte for byte, so GBK
// bytes must arrive undecoded. In the gzip case (fourth reply field true) the server compresses
// the body, and the fetch must return it decompressed.
TEST(FetchTest, PagesWithTheirTypeAndCharset) {
  struct Case {
    const char* why;
    FixtureServer::Reply reply;
    std::string want_type, want_charset;
  };
  const std::string big(1000, 'x');
  const Case kCases[] = {
      {"charset in the header", {200, "text/html; charset=GBK", std::string(kGbkPage)}, "text/html", "gbk"},
      {"quoted charset, odd case", {200, "TEXT/HTML;Charset=\"UTF-8\"", "<p>x</p>"}, "text/html", "utf-8"},
      {"charset after another parameter", {200, "text/html; q=1; charset=gb2312", "<p>x</p>"}, "text/html", "gb2312"},
      {"no charset", {200, "text/html", "<p>x</p>"}, "text/html", ""},
      {"no content type at all", {200, "", "<p>x</p>"}, "", ""},
      {"plain text", {200, "text/plain; charset=iso-8859-1", "words"}, "text/plain", "iso-8859-1"},
      {"XHTML", {200, "application/xhtml+xml", "<p>x</p>"}, "application/xhtml+xml", ""},
      {"gzip", {200, "text/html; charset=utf-8", "<p>" + big + "</p>", true}, "text/html", "utf-8"},
      {"empty body", {200, "text/html", ""}, "text/html", ""},
      {"201 is a page too", {201, "text/html", "<p>x</p>"}, "text/html", ""},
  };
  FixtureServer server;
  int i = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // A fresh path per case (/page0, /page1, …) keeps each case's reply apart on the one server.
    const std::string path = "/page" + std::to_string(i++);
    server.Serve(path, c.reply);
    const FetchResult r = Fetch(server.Url(path), LocalOptions());
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(r->body, c.reply.body);
    EXPECT_EQ(r->content_type, c.want_type);
    EXPECT_EQ(r->charset, c.want_charset);
    // With no redirect, the reported URL is the one that was asked for.
    EXPECT_EQ(r->url, server.Url(path));
    EXPECT_EQ(r->status, c.reply.status);
  }
  // After the loop the last request is the 201 case. Its headers stand for every request: the
  // User-Agent carries Version(), and Accept-Encoding must offer gzip, deflate and br.
  EXPECT_EQ(server.LastRequestHeader("User-Agent"), std::string("Qilvo/") + Version());
  const std::string accepted = server.LastRequestHeader("Accept-Encoding");
  for (const char* encoding : {"gzip", "deflate", "br"}) EXPECT_NE(accepted.find(encoding), std::string::npos) << accepted;
}

// Judging by these results, each /redirect/N leads on to /redirect/N-1 until /redirect/0 answers.
// Five hops end there; a sixth is refused as kTooManyRedirects.
TEST(FetchTest, FollowsFiveRedirectsButNotSix) {
  FixtureServer server;
  const FetchResult five = Fetch(server.Url("/redirect/5"), LocalOptions());
  ASSERT_TRUE(five.ok()) << five.error().message;
  EXPECT_EQ(five->body, "<p>arrived</p>");
  // The reported URL is where the chain ended, not the one that was asked for.
  EXPECT_EQ(five->url, server.Url("/redirect/0"));

  const FetchResult six = Fetch(server.Url("/redirect/6"), LocalOptions());
  ASSERT_FALSE(six.ok());
  EXPECT_EQ(six.error().kind, Kind::kTooManyRedirects);
  EXPECT_EQ(six.error().message, "more than 5 redirects");
}

// want_status stays 0 for errors that do not come from an HTTP status. A 3xx reply without a
// Location is reported as a status error. The type alone refuses a PDF, even an empty one. The
// image's message drops the charset=binary parameter. The fifth reply field is the redirect
// target.
TEST(FetchTest, Errors) {
  struct Case {
    const char* why;
    std::string path;
    FixtureServer::Reply reply;
    Kind want;
    std::string want_message;
    int want_status = 0;
  };
  FixtureServer server;
  const Case kCases[] = {
      {"404", "/missing", {404, "text/html", "<p>gone</p>"}, Kind::kHttpStatus, "HTTP status 404 Not Found", 404},
      {"500", "/broken", {500, "text/html", "oops"}, Kind::kHttpStatus, "HTTP status 500 Internal Server Error", 500},
      {"a 3xx with nowhere to go", "/nowhere", {300, "text/html", "choose"}, Kind::kHttpStatus,
       "HTTP status 300 Multiple Choices", 300},
      {"a PDF", "/paper.pdf", {200, "application/pdf", "%PDF-1.4"}, Kind::kUnsupportedType,
       "not a web page but application/pdf"},
      {"an image", "/photo", {200, "image/png; charset=binary", "\x89PNG"}, Kind::kUnsupportedType,
       "not a web page but image/png"},
      {"an empty PDF", "/empty.pdf", {200, "application/pdf", ""}, Kind::kUnsupportedType,
       "not a web page but application/pdf"},
      {"a redirect to ftp:", "/to-ftp", {302, "text/html", "", false, "ftp://127.0.0.1:1/x"}, Kind::kRefusedScheme,
       "redirected to a scheme other than http: and https:"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    server.Serve(c.path, c.reply);
    const FetchResult r = Fetch(server.Url(c.path), LocalOptions());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, c.want);
    EXPECT_EQ(r.error().message, c.want_message);
    EXPECT_EQ(r.error().status, c.want_status);
  }
}

// At a cap of 1000, a body of exactly 1000 bytes is accepted and 1001 is refused. The gzip case is
// small on the wire but 100,000 bytes once decompressed, so it is refused too.
TEST(FetchTest, CapsTheBody) {
  FixtureServer server;
  FetchOptions o = LocalOptions();
  o.max_bytes = 1000;
  server.Serve("/at-cap", {200, "text/html", std::string(1000, 'a')});
  server.Serve("/over-cap", {200, "text/html", std::string(1001, 'a')});
  // Small on the wire, large once decompressed: the cap counts the page.
  server.Serve("/gzip-over-cap", {200, "text/html", std::string(100'000, 'a'), true});

  const FetchResult at = Fetch(server.Url("/at-cap"), o);
  ASSERT_TRUE(at.ok()) << at.error().message;
  EXPECT_EQ(at->body.size(), 1000u);
  for (const char* path : {"/over-cap", "/gzip-over-cap", "/stream"}) {
    SCOPED_TRACE(path);
    const FetchResult r = Fetch(server.Url(path), o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, Kind::kTooLarge);
    EXPECT_EQ(r.error().message, "too large: the page is larger than 1000 bytes");
  }
  // /stream offers 64 MiB without a length: the fetch hung up long before.
  EXPECT_FALSE(server.StreamFinished());
}

TEST(FetchTest, TimesOutOnASlowServer) {
  FixtureServer server;
  FetchOptions o = LocalOptions();
  o.timeout = std::chrono::milliseconds(300);
  // The 300 ms limit covers the whole fetch, and /slow answers only after 5 s, so the timeout must
  // fire. The message reports the limit in milliseconds.
  const FetchResult r = Fetch(server.Url("/slow"), o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, Kind::kTimeout);
  EXPECT_EQ(r.error().message, "timed out: the page took longer than 300 ms");
}

TEST(FetchTest, CancelsFromAnotherThread) {
  FixtureServer server;
  std::atomic<bool> cancel{false};
  FetchOptions o = LocalOptions();
  o.cancel = &cancel;
  // The initial kInternal error means a thread that never assigns a result shows up as a wrong
  // kind, not as kCancelled.
  FetchResult result = FetchError{Kind::kInternal, "not run", 0, ""};
  // The lambda captures result, server and o by reference. All three outlive the thread because of
  // the join below.
  std::thread fetching([&] { result = Fetch(server.Url("/slow"), o); });
  // Once the server holds the request (bounded: /slow answers after 5 s
  // anyway, and then the test fails).
  for (int i = 0; i < 500 && server.requests() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The polling waits at most 500 × 10 ms = 5 s for the server to hold the request. The cancel
  // flag is then set while the fetch is in flight.
  cancel = true;
  fetching.join();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, Kind::kCancelled);

  // Already set: nothing is sent.
  const int before = server.connections();
  // The flag is still true from the first fetch. This second fetch is cancelled before it
  // connects, which the unchanged connection count confirms.
  const FetchResult again = Fetch(server.Url("/slow"), o);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind, Kind::kCancelled);
  EXPECT_EQ(server.connections(), before);
}

// Refused before a connection: the fixture must see none.
TEST(FetchTest, RefusesSchemesAndBadLinks) {
  struct Case {
    std::string url;
    Kind want;
  };
  FixtureServer server;
  const std::string port = std::to_string(server.port());
  const Case kCases[] = {
      {"ftp://127.0.0.1:" + port + "/page", Kind::kRefusedScheme},
      {"file:///etc/hostname", Kind::kRefusedScheme},
      {"FILE:///etc/hostname", Kind::kRefusedScheme},
      {"gopher://127.0.0.1:" + port + "/", Kind::kRefusedScheme},
      {"javascript:alert(1)", Kind::kRefusedScheme},
      {"127.0.0.1:" + port + "/page", Kind::kBadUrl},
      {"//127.0.0.1:" + port + "/page", Kind::kBadUrl},
      {"", Kind::kBadUrl},
      {"http://", Kind::kBadUrl},
      {"http://127.0.0.1:" + port + std::string("/\0x", 3), Kind::kBadUrl},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    const FetchResult r = Fetch(c.url, LocalOptions());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, c.want) << r.error().message;
  }
  // Every case above is refused before connecting, so the fixture has seen no connection at all.
  EXPECT_EQ(server.connections(), 0);
}

// The address policy at connect time: loopback in every spelling is refused
// without allow_private, and the fixture never sees a connection.
TEST(FetchTest, RefusesLoopbackWithoutAllowPrivate) {
  FixtureServer server;
  const std::string port = std::to_string(server.port());
  FetchOptions o = LocalOptions();
  o.allow_private = false;
  // Every host here is loopback. 2130706433 is 127 × 16,777,216 + 1, the whole address as one
  // integer, and 0x7f.1 is the two-part form of 127.0.0.1. localhost reaches loopback only through
  // name resolution.
  for (const std::string host : {"127.0.0.1", "[::1]", "localhost", "2130706433", "0x7f.1", "[::ffff:127.0.0.1]"}) {
    SCOPED_TRACE(host);
    const FetchResult r = Fetch("http://" + host + ":" + port + "/page", o);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, Kind::kRefusedAddress) << r.error().message;
    // The message names the kind in parentheses, here "(loopback)".
    EXPECT_NE(r.error().message.find("(loopback)"), std::string::npos) << r.error().message;
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(FetchTest, ParsesContentType) {
  struct Case {
    std::string_view header, type, charset;
  };
  const Case kCases[] = {
      {"text/html", "text/html", ""},
      {" Text/HTML ; charset = GBK ", "text/html", "gbk"},
      {"text/html;charset=\"utf-8\"", "text/html", "utf-8"},
      {"text/html; charset=\"we\\\"ird;x\"; q=1", "text/html", "we\"ird;x"},
      {"text/html; boundary=x; charset=big5", "text/html", "big5"},
      {"text/html; charset", "text/html", ""},
      {"text/html; charset=", "text/html", ""},
      {"text/html; charset=gbk; charset=utf-8", "text/html", "gbk"},
      {"", "", ""},
      {";charset=gbk", "", "gbk"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    // Type and charset are trimmed and lowercased, and a quoted charset is unescaped. The first
    // charset parameter wins. A bare or empty charset gives "". The type may be empty while the
    // charset is still read.
    const auto [type, charset] = ParseContentType(c.header);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(charset, c.charset);
  }
  for (std::string_view page : {"", "text/html", "text/plain", "application/xhtml+xml", "application/xml"}) {
    // An empty type, meaning no Content-Type header at all, counts as a page. image/svg+xml does
    // not, even though it is XML.
    EXPECT_TRUE(IsPageType(page)) << page;
  }
  for (std::string_view other : {"application/pdf", "image/png", "image/svg+xml", "application/octet-stream",
                                 "application/json", "video/mp4"}) {
    EXPECT_FALSE(IsPageType(other)) << other;
  }
}

}  // namespace
}  // namespace qilvo::fetch
