// Tests for the extraction layer: extract/extract.h and the passes under it.
#include "extract/extract.h"

#include <gtest/gtest.h>

#include <string>

#include "extract/charset.h"
#include "extract/dates.h"
#include "extract/metadata.h"
#include "tests/testing/testing.h"

namespace qilvo::extract {
namespace {

using engine::testing::ReadFile;

std::string Page(const std::string& name) {
  return ReadFile(std::string(QILVO_SOURCE_DIR) + "/tests/extract/pages/" + name);
}

// Words of the fixtures' articles, and of what surrounds them.
constexpr std::string_view kZhFirst = "本报讯 昨天上午，市交通管理部门";
constexpr std::string_view kZhLast = "让夜间下班的市民安全回家。";
constexpr std::string_view kZhTitle = "本市调整三条公交线路运营时间";
constexpr std::string_view kEnFirst = "The city council voted on Tuesday";
constexpr std::string_view kEnLast = "how many people use the libraries at night.";
constexpr std::string_view kEnTitle = "Council extends library hours across the city";

TEST(ExtractTest, FindsTheCharsetAsABrowserDoes) {
  struct Case {
    const char* page;
    const char* given;
    const char* encoding;
    const char* source;
  };
  const Case cases[] = {
      {"gbk_none.html", "gbk", "GB18030", "header"},                  // only the header names it
      {"gbk_none.html", " X-GBK ", "GB18030", "header"},               // a label in any case, blanks around it
      {"gbk_none.html", "", "GB18030", "content"},                    // nothing names it: ICU's detector
      {"gbk_none.html", "no-such-charset", "GB18030", "content"},     // an unknown label is no answer
      {"gbk_meta.html", "", "GB18030", "meta"},                       // http-equiv, gb2312
      {"gbk_late_meta.html", "", "GB18030", "meta"},                  // a <meta charset> past the first 1,024 bytes
      {"utf8_bom.html", "gbk", "UTF-8", "bom"},                       // the mark beats header and meta
      {"script_charset.html", "", "UTF-8", "content"},                // a <script charset> and a commented meta are not the page's
      {"script_before_html.html", "", "UTF-8", "content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " given \"" + c.given + "\"");
    extract::Page out;
    const Outcome outcome = Extract(Page(c.page), c.given, "", &out);
    ASSERT_EQ(outcome.failure, Failure::kNone);
    EXPECT_EQ(out.encoding, c.encoding);
    EXPECT_EQ(out.encoding_source, c.source);
    EXPECT_NE(out.text.find(kZhFirst), std::string::npos) << out.text;
    EXPECT_NE(out.text.find(kZhLast), std::string::npos) << out.text;
  }
}

TEST(ExtractTest, MapsLabelsByTheEncodingList) {
  const std::pair<const char*, const char*> cases[] = {
      {"gb2312", "GB18030"}, {"GBK", "GB18030"},  {"x-gbk", "GB18030"},         {"gb18030", "GB18030"},
      {"big5", "Big5"},      {"shift_jis", "Shift_JIS"}, {"iso-8859-1", "windows-1252"}, {"latin1", "windows-1252"},
      {"utf8", "UTF-8"},     {"us-ascii", "windows-1252"},
  };
  for (const auto& [label, encoding] : cases) EXPECT_EQ(EncodingForLabel(label), encoding) << label;
  EXPECT_EQ(EncodingForLabel("klingon"), std::nullopt);
}

TEST(ExtractTest, DecodesWithReplacementForBadBytes) {
  const std::optional<std::string> text = DecodePage("ab\xFF\xFE" "cd", Charset{"UTF-8", CharsetSource::kHeader, 0});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "ab\xEF\xBF\xBD\xEF\xBF\xBD" "cd");
  const std::optional<std::string> gbk = DecodePage("\xD6\xD0\xCE\xC4", Charset{"GB18030", CharsetSource::kMeta, 0});
  EXPECT_EQ(gbk, "中文");
  // Former bug: UTF-8 that ICU's detector guessed was taken as checked, and
  // its stray bytes reached the article.
  EXPECT_EQ(DecodePage("ab\xC0\xB8" "cd", Charset{"UTF-8", CharsetSource::kContent, 0}),
            "ab\xEF\xBF\xBD\xEF\xBF\xBD" "cd");
}

// Each page shows one way the article sits among what is not the article.
TEST(ExtractTest, TakesTheArticleAndLeavesTheRest) {
  struct Case {
    const char* page;
    std::string_view first, last, title;
    std::vector<std::string_view> absent;  // menus, links, comments, footers, the headline
  };
  const Case cases[] = {
      {"nested_tables.html", kZhFirst, kZhLast, kZhTitle, {"栏目3", "热点新闻", "版权所有", "发布时间"}},
      {"script_before_html.html", kZhFirst, kZhLast, kZhTitle, {"首页", "相关新闻", "2005年03月01日"}},
      {"comments_related.html", kEnFirst, kEnLast, kEnTitle,
       {"Home", "Share on Facebook", "School board", "very good decision", "Copyright", "By Jane Doe", kEnTitle}},
      {"jsonld.html", kEnFirst, kEnLast, kEnTitle, {"@context"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    extract::Page out;
    ASSERT_EQ(Extract(Page(c.page), "", "", &out).failure, Failure::kNone);
    EXPECT_TRUE(out.text.starts_with(c.first)) << out.text;
    EXPECT_TRUE(out.text.ends_with(c.last)) << out.text;
    EXPECT_EQ(out.title, c.title);
    for (std::string_view a : c.absent) EXPECT_EQ(out.text.find(a), std::string::npos) << a << " in " << out.text;
    // One paragraph per line, three paragraphs.
    EXPECT_EQ(std::count(out.text.begin(), out.text.end(), '\n'), 2) << out.text;
  }
}

// The article the page's JSON-LD gives is taken without the story beside
// it, which the text alone takes in too.
TEST(ExtractTest, JsonLdBodyOverrulesTheLongerStory) {
  extract::Page out;
  ASSERT_EQ(Extract(Page("jsonld_hint.html"), "", "", &out).failure, Failure::kNone);
  EXPECT_TRUE(out.text.starts_with(kEnFirst)) << out.text;
  EXPECT_TRUE(out.text.ends_with("savings elsewhere in the budget.")) << out.text;
  // Without it, both stories read as article text: the hint is what decides.
  std::string page = Page("jsonld_hint.html");
  page.replace(page.find("application/ld+json"), 19, "application/x-other");
  ASSERT_EQ(Extract(page, "", "", &out).failure, Failure::kNone);
  EXPECT_NE(out.text.find("A second story"), std::string::npos) << out.text;
}

// An <article> that holds <article>s is a list of stories, not the story:
// it is no hint, however much text its teasers make; and of the stories in
// one element, the one that leads the others clearly is the page's own.
TEST(ExtractTest, AListOfStoriesIsNoArticle) {
  extract::Page out;
  ASSERT_EQ(Extract(Page("nested_articles.html"), "", "", &out).failure, Failure::kNone);
  EXPECT_TRUE(out.text.starts_with(kEnFirst)) << out.text;
  EXPECT_TRUE(out.text.ends_with("savings elsewhere in the budget.")) << out.text;
}

TEST(ExtractTest, ReadsTheMetadata) {
  struct Case {
    const char* page;
    const char* url;
    extract::Page want;  // text and encoding not compared
  };
  const Case cases[] = {
      {"comments_related.html", "https://example.com/a/b?c=1",
       {kEnTitle.data(), "", "By Jane Doe", "2019-11-20T08:30:00-05:00", "Example Gazette",
        "https://example.com/news/library-hours", "en", "", ""}},
      {"jsonld.html", "",
       {kEnTitle.data(), "", "Jane Doe", "2019-11-20T08:30:00Z", "Example Gazette", "", "en", "", ""}},
      {"gbk_meta.html", "http://example.cn/x.html",
       {kZhTitle.data(), "", "", "2005-03-01T10:21", "示例网", "http://example.cn/x.html", "zh", "", ""}},
      {"nested_tables.html", "", {kZhTitle.data(), "", "", "2005-03-01T10:21", "示例新闻网", "", "zh", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    extract::Page out;
    ASSERT_EQ(Extract(Page(c.page), "", c.url, &out).failure, Failure::kNone);
    EXPECT_EQ(out.title, c.want.title);
    EXPECT_EQ(out.byline, c.want.byline);
    EXPECT_EQ(out.published, c.want.published);
    EXPECT_EQ(out.site_name, c.want.site_name);
    EXPECT_EQ(out.url, c.want.url);
    EXPECT_EQ(out.lang, c.want.lang);
  }
}

TEST(ExtractTest, RefusesWhatIsNoArticlePage) {
  std::string binary = "\x89PNG\r\n\x1A\n";
  binary.append(64, '\0');
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  deep += "text";
  const std::pair<std::string, Failure> cases[] = {
      {"", Failure::kEmpty},
      {" \n\t ", Failure::kEmpty},
      {binary, Failure::kBinary},
      {std::string("<html>\0\0\0", 9), Failure::kBinary},
      {Page("no_article.html"), Failure::kNoArticle},
      {"<html><body><p>Too short.</p></body></html>", Failure::kNoArticle},
      {deep, Failure::kTooDeep},  // refused quickly, without a crash
      {std::string(kMaxPageBytes + 1, ' '), Failure::kTooLarge},
  };
  for (const auto& [page, failure] : cases) {
    SCOPED_TRACE(page.substr(0, 40));
    extract::Page out;
    EXPECT_EQ(Extract(page, "", "", &out).failure, failure);
  }
}

// NUL characters (UTF-16 allows them past the binary check) must not break
// the parser's UTF-8: found by the fuzzer.
TEST(ExtractTest, NulCharactersComeOutAsReplacements) {
  std::string utf8 = "<p>";
  utf8 += kEnFirst;
  utf8 += std::string(3, '\0') + "\xEF\x9C\x80" + std::string(3, '\0');
  utf8 += " and again later, members agreed after a long debate that ran late into the night, and the libraries ";
  utf8 += "will hire more staff for the evenings. Readers who spoke to the council welcomed the plan.</p>";
  std::string page = "\xFF\xFE";  // UTF-16 LE, each character of the text above being ASCII or U+F700
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8.compare(i, 3, "\xEF\x9C\x80") == 0) {
      page += std::string("\x00\xF7", 2);
      i += 2;
    } else {
      page += utf8[i];
      page += '\0';
    }
  }
  extract::Page out;
  ASSERT_EQ(Extract(page, "", "", &out).failure, Failure::kNone);
  EXPECT_NE(out.text.find("\xEF\xBF\xBD\xEF\x9C\x80\xEF\xBF\xBD"), std::string::npos) << out.text;
}

TEST(ExtractTest, DeepPagesWithinTheCapAreRead) {
  std::string page = "<html><body>";
  for (int i = 0; i < 300; ++i) page += "<div>";
  page += "<p>";
  page += kEnFirst;
  page += " to keep every branch open late, and members agreed after a long debate that ran into the night. ";
  page += "The libraries will hire more staff for the evenings, and the buses that stop near them will run later. ";
  page += "Readers who spoke to the council welcomed the plan.</p>";
  for (int i = 0; i < 300; ++i) page += "</div>";
  extract::Page out;
  ASSERT_EQ(Extract(page, "", "", &out).failure, Failure::kNone);
  EXPECT_TRUE(out.text.starts_with(kEnFirst)) << out.text;
}

TEST(ExtractTest, FindsDatesInTheirPrintedForms) {
  const std::pair<const char*, const char*> cases[] = {
      {"2005年03月01日 10:21", "2005-03-01T10:21"},
      {"发布时间：2005年3月1日10:21:05", "2005-03-01T10:21:05"},
      {"2005-3-1 10:21", "2005-03-01T10:21"},
      {"2005/03/01", "2005-03-01"},
      {"2019-11-20T08:30:00.000+08:00", "2019-11-20T08:30:00+08:00"},
      {"2019-11-20T08:30:00Z", "2019-11-20T08:30:00Z"},
      {"Updated: November 20, 2019 at 5:27", "2019-11-20T05:27"},
      {"Nov. 20, 2019", "2019-11-20"},
      {"20 November 2019", "2019-11-20"},
      {"2005年13月01日", nullptr},     // no such month
      {"1850-03-01", nullptr},        // not a news page's year
      {"version 2005-3", nullptr},
      {"remarkable 3 2019", nullptr},  // "mar" inside a word is no month
  };
  for (const auto& [text, want] : cases) {
    const std::optional<std::string> got = FindDate(text);
    if (want) EXPECT_EQ(got, want) << text;
    else EXPECT_EQ(got, std::nullopt) << text;
  }
}

TEST(ExtractTest, StripsTheSiteFromTheTitle) {
  const std::array<const char*, 3> cases[] = {
      {"Council extends library hours - Example Gazette", "Council extends library hours", "Example Gazette"},
      {"Council extends library hours | News | Example", "Council extends library hours", "Example"},
      {"标题写在这里很长_国内新闻_新浪网", "标题写在这里很长", "新浪网"},
      {"标题写在这里很长-示例新闻网", "标题写在这里很长", "示例新闻网"},
      {"A well-known fact about hyphen-joined words", "A well-known fact about hyphen-joined words", ""},
      {"Cats and dogs - Dogs and cats", "Cats and dogs - Dogs and cats", ""},  // parts alike: no suffix
      {"A headline without a site", "A headline without a site", ""},
  };
  for (const auto& [title, want, site] : cases) {
    std::string got_site;
    EXPECT_EQ(StripTitleSuffix(title, &got_site), want) << title;
    EXPECT_EQ(got_site, site) << title;
  }
}

}  // namespace
}  // namespace qilvo::extract
