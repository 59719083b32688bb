// tests/fetch/curl_library_test.cc: libcurl as the fetch layer loads it at
// run time, and what it says when a library cannot serve.
#include "fetch/curl_library.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qilvo::fetch {
namespace {

TEST(CurlLibraryTest, LoadsLibcurlOnce) {
  std::string error;
  const CurlLibrary* curl = Curl(&error);
  ASSERT_NE(curl, nullptr) << error;
  EXPECT_EQ(Curl(&error), curl);

  // A plain and a variadic function, called through the table.
  const auto cleanup = [curl](CURL* c) { curl->easy_cleanup(c); };
  const std::unique_ptr<CURL, decltype(cleanup)> handle(curl->easy_init(), cleanup);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(curl->easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https"), CURLE_OK);
  long status = -1;
  EXPECT_EQ(curl->easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status), CURLE_OK);
  EXPECT_EQ(status, 0);
}

TEST(CurlLibraryTest, SaysWhyALibraryCannotServe) {
  struct Case {
    const char* why;
    const char* file;
    std::string start;   // the message opens with it
    std::string reason;  // and goes on with the loader's reason
  };
  const Case kCases[] = {
      {"no such library", "libqilvo-no-such-curl.so.4", "libqilvo-no-such-curl.so.4 could not be loaded: ",
       "cannot open shared object file"},
      {"a library without libcurl's functions", "libc.so.6",
       "libc.so.6 is not a libcurl Qilvo can use: it lacks curl_global_init (", "undefined symbol"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string error;
    EXPECT_FALSE(LoadCurlLibrary(c.file, &error).has_value());
    EXPECT_EQ(error.substr(0, c.start.size()), c.start) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace qilvo::fetch
