// Tests for web pages through the public API: ExtractArticle, SummarizePage
// and the article's JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "qilvo/qilvo.h"
#include "tests/testing/testing.h"

namespace qilvo {
namespace {

std::string Page(const std::string& name) {
  return engine::testing::ReadFile(std::string(QILVO_SOURCE_DIR) + "/tests/extract/pages/" + name);
}

TEST(ExtractArticleTest, ErrorsSayWhatThePageIs) {
  struct Case {
    std::string page;
    Error::Kind kind;
    std::string_view name;
    std::string message;
  };
  const Case cases[] = {
      {"", Error::Kind::kNotHtml, "not_html", "the page is empty"},
      {std::string("%PDF-1.4\n\0", 10), Error::Kind::kNotHtml, "not_html",
       "binary data, not a web page (at byte offset 0)"},
      {Page("no_article.html"), Error::Kind::kNoArticle, "no_article", "no article found on the page"},
      {std::string(kMaxPageBytes + 1, 'x'), Error::Kind::kTooLarge, "too_large",
       "page of 67108865 bytes is larger than the 64 MiB Qilvo takes"},
  };
  for (const Case& c : cases) {
    const Result<ExtractedArticle> r = ExtractArticle(c.page);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(ErrorKindName(r.error().kind), c.name);
    EXPECT_EQ(r.error().message, c.message);
    // A page with no article is no summary either.
    const Result<Summary> s = SummarizePage(c.page);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, c.kind);
  }
}

TEST(ExtractArticleTest, TheCharsetGivenIsHonoured) {
  const Result<ExtractedArticle> r = ExtractArticle(Page("gbk_none.html"), {.charset = "gb2312", .url = {}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->encoding, "GB18030");
  EXPECT_EQ(r->encoding_source, "header");
  EXPECT_EQ(r->title, "本市调整三条公交线路运营时间");
}

// The one invariant of every surface: a page's summary is the summary of its
// text with its title as the headline, unless the caller gave one.
TEST(ExtractArticleTest, APagesSummaryIsItsTextsSummary) {
  for (const char* name : {"nested_tables.html", "comments_related.html", "gbk_meta.html"}) {
    SCOPED_TRACE(name);
    const std::string page = Page(name);
    const Result<ExtractedArticle> article = ExtractArticle(page);
    ASSERT_TRUE(article) << article.error().message;
    for (const std::string_view title : {std::string_view(), std::string_view("A headline of the caller's")}) {
      const Result<Summary> from_page = SummarizePage(page, {}, {.title = title, .length = 300});
      const Result<Summary> from_text =
          Summarize(article->text, {.title = title.empty() ? article->title : title, .length = 300});
      ASSERT_TRUE(from_page && from_text);
      EXPECT_EQ(ToJson(*from_page), ToJson(*from_text));
      EXPECT_NE(from_page->language, Language::kNone);
    }
  }
}

// How the front ends tell a page from a text: its first bytes, after a
// byte-order mark and blanks, in any letter case.
TEST(LooksLikeHtmlTest, APageIsKnownByItsStart) {
  const std::pair<std::string, bool> cases[] = {
      {"<!DOCTYPE html><html><body>", true},
      {"<!doctype HTML>", true},
      {"<html lang=\"zh\">", true},
      {"\xEF\xBB\xBF \r\n\t\f<HTML>", true},
      {"<html", true},
      {"", false},
      {"  \n", false},
      {"<htm", false},
      {"<!doctype htm", false},
      {"<!-- saved --><html>", false},  // a page only by its name, or when the user says so
      {"<head><title>x</title></head>", false},
      {"x<html>", false},
      {"\xEF\xBB\xBF\xEF\xBB\xBF<html>", false},  // one mark, not two
      {"今天的新闻 <html>", false},
  };
  for (const auto& [bytes, page] : cases) EXPECT_EQ(LooksLikeHtml(bytes), page) << bytes;
}

TEST(ExtractArticleTest, JsonHoldsEveryField) {
  const Result<ExtractedArticle> r = ExtractArticle(Page("comments_related.html"), {.url = "https://example.com/x"});
  ASSERT_TRUE(r);
  const nlohmann::json j = nlohmann::json::parse(ToJson(*r));
  EXPECT_EQ(j["title"], r->title);
  EXPECT_EQ(j["text"], r->text);
  EXPECT_EQ(j["byline"], "By Jane Doe");
  EXPECT_EQ(j["published"], "2019-11-20T08:30:00-05:00");
  EXPECT_EQ(j["site_name"], "Example Gazette");
  EXPECT_EQ(j["url"], "https://example.com/news/library-hours");
  EXPECT_EQ(j["lang"], "en");
  EXPECT_EQ(j["encoding"], "UTF-8");
  EXPECT_EQ(j["encoding_source"], "meta");
  EXPECT_EQ(j.size(), 9u);
}

}  // namespace
}  // namespace qilvo
