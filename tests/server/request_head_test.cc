// Tests for reading a request's target and media type.
#include "server/request_head.h"

#include <gtest/gtest.h>

namespace qilvo::server {
namespace {

TEST(RequestHeadTest, Targets) {
  struct Case {
    std::string_view target, path, query;
  };
  // The fragment ends the target, so in "/#x?y" the '?' belongs to the fragment and the query is
  // empty. A bare trailing '?' also gives an empty query.
  const Case kCases[] = {
      {"/v1/summarize", "/v1/summarize", ""},
      {"/v1/summarize?length=300", "/v1/summarize", "length=300"},
      {"/?a=1#frag", "/", "a=1"},
      {"/#x?y", "/", ""},
      {"/x?", "/x", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    const Target t = SplitTarget(c.target);
    EXPECT_EQ(t.path, c.path);
    EXPECT_EQ(t.query, c.query);
  }
}

TEST(RequestHeadTest, QueryParameters) {
  // '+' decodes to a space, the empty pair between "&&" is skipped, and a name without '=' gets an
  // empty value, which leaves 4 parameters.
  const auto q = ParseQuery("title=%E6%96%B0+%E6%A1%A5&length=300&&explain&empty=");
  ASSERT_TRUE(q.has_value());
  ASSERT_EQ(q->size(), 4u);
  EXPECT_EQ((*q)[0].name, "title");
  EXPECT_EQ((*q)[0].value, "新 桥");
  EXPECT_EQ((*q)[1].value, "300");
  EXPECT_EQ((*q)[2].name, "explain");
  EXPECT_EQ((*q)[2].value, "");
  EXPECT_EQ((*q)[3].value, "");
  // Any bytes may come out; a broken escape is refused.
  EXPECT_EQ(PercentDecode("%00%ff%2B"), std::string("\0\xff+", 3));
  // In "%%41", the first '%' is followed by "%4", which is not two hex digits.
  for (const char* bad : {"%", "%4", "%4g", "a=%zz", "%%41"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseQuery(bad).has_value());
  }
}

TEST(RequestHeadTest, MediaTypes) {
  struct Case {
    std::string_view value, type, charset;
  };
  // Type and charset come back lowercased, with quotes and surrounding spaces removed and any
  // other parameter ignored.
  const Case kCases[] = {
      {"text/plain", "text/plain", ""},
      {"Text/Plain; Charset=GBK", "text/plain", "gbk"},
      {"text/plain;charset=\"utf-8\"", "text/plain", "utf-8"},
      {"application/json; foo=bar; charset=utf-8", "application/json", "utf-8"},
      {"", "", ""},
      {" text/plain ; charset=gb18030 ", "text/plain", "gb18030"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    const MediaType m = ParseMediaType(c.value);
    EXPECT_EQ(m.type, c.type);
    EXPECT_EQ(m.charset, c.charset);
  }
}

}  // namespace
}  // namespace qilvo::server
