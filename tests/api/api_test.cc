// Tests for the public API: what a caller of qilvo/qilvo.h can rely on.
#include "qilvo/qilvo.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/testing/articles.h"

namespace qilvo {
namespace {

using engine::testing::GeneratedUtf8;
using engine::testing::SampleUtf8;

constexpr std::string_view kChinese = "新桥今天的通车仪式吸引了许多市民。\n市长表示，这座桥将缩短两岸的通勤时间。\n";

TEST(SummarizeTest, ErrorsAreValues) {
  struct Case {
    const char* why;
    std::string article;
    Options options;
    Error::Kind kind;
    std::string message;
    std::optional<std::size_t> offset;
  };
  const Case kCases[] = {
      {"invalid UTF-8", "The caf\xE9", {}, Error::Kind::kInvalidUtf8, "invalid UTF-8 at byte 7", 7},
      {"offset counts the byte-order mark", "\xEF\xBB\xBF" "ab\xFF", {}, Error::Kind::kInvalidUtf8,
       "invalid UTF-8 at byte 5", 5},
      {"NUL", std::string("the\0end", 7), {}, Error::Kind::kNulByte, "NUL byte at byte 3", 3},
      {"bad headline", "the end", {.title = "ab\xC0"}, Error::Kind::kInvalidUtf8,
       "headline: invalid UTF-8 at byte 2", 2},
      {"length not offered", "the end", {.length = 250}, Error::Kind::kInvalidLength,
       "length 250 is not one of 200, 300, 400, 500", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result<Summary> r = Summarize(c.article, c.options);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().offset, c.offset);
  }
}

TEST(SummarizeTest, NeitherLanguageIsAnEmptySummary) {
  for (const std::string article : {"", "Un pont neuf a ouvert lundi."}) {
    const Result<Summary> r = Summarize(article, {.explain = true});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->language, Language::kNone);
    EXPECT_EQ(r->summary, "");
    EXPECT_EQ(r->keyword_line, "");
    EXPECT_EQ(r->status_line, "");
    EXPECT_TRUE(r->keywords.empty());
    ASSERT_TRUE(r->sentences.has_value());
    EXPECT_TRUE(r->sentences->empty());
  }
}

// Line breaks of every kind and a byte-order mark make no difference.
TEST(SummarizeTest, SameArticleWhateverItsLineBreaks) {
  const std::string lf = SampleUtf8("default_article");
  std::string crlf, cr;
  for (const char c : lf) {
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  const std::string want = ToJson(*Summarize(lf));
  EXPECT_EQ(ToJson(*Summarize(crlf)), want);
  EXPECT_EQ(ToJson(*Summarize(cr)), want);
  EXPECT_EQ(ToJson(*Summarize("\xEF\xBB\xBF" + lf)), want);
}

// Many threads at once give exactly what one gives.
TEST(SummarizeTest, ManyThreadsAgreeWithOne) {
  std::vector<Article> articles;
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    const engine::Language language = seed % 2 ? engine::Language::kChinese : engine::Language::kEnglish;
    articles.push_back({GeneratedUtf8(language, 500 + 97 * seed, seed), GeneratedUtf8(language, 30, seed + 1000)});
  }
  articles.push_back({"Un pont neuf.", ""});
  articles.push_back({"bad \xFF", ""});
  const std::vector<Result<Summary>> many = SummarizeMany(articles, 300, true, 4);
  ASSERT_EQ(many.size(), articles.size());
  for (std::size_t i = 0; i < articles.size(); ++i) {
    SCOPED_TRACE(i);
    const Result<Summary> one = Summarize(articles[i].text, {articles[i].title, 300, true});
    ASSERT_EQ(many[i].ok(), one.ok());
    if (one.ok()) {
      EXPECT_EQ(ToJson(*many[i]), ToJson(*one));
    } else {
      EXPECT_EQ(many[i].error().message, one.error().message);
    }
  }
  EXPECT_TRUE(SummarizeMany({}, 200).empty());
}

// The explanation agrees with the summary it explains: the picked sentences,
// joined in article order, are the summary; ranks run 1..n; the rank key is
// the whole part of the score; every sentence not picked says why.
TEST(ExplainTest, AgreesWithTheSummary) {
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    const engine::Language language = seed % 2 ? engine::Language::kChinese : engine::Language::kEnglish;
    const std::string article = GeneratedUtf8(language, 300 + 157 * seed, seed);
    for (const int length : kLengths) {
      SCOPED_TRACE(std::to_string(seed) + " at " + std::to_string(length));
      const Result<Summary> plain = Summarize(article, {.length = length});
      const Result<Summary> explained = Summarize(article, {.length = length, .explain = true});
      ASSERT_TRUE(plain.ok() && explained.ok());
      EXPECT_FALSE(plain->sentences.has_value());
      ASSERT_TRUE(explained->sentences.has_value());
      // Explaining changes nothing else.
      Summary without = *explained;
      without.sentences.reset();
      EXPECT_EQ(ToJson(without), ToJson(*plain));

      std::string joined;
      std::vector<int> ranks;
      for (const Sentence& s : *explained->sentences) {
        if (s.picked) joined += s.text;
        EXPECT_EQ(s.picked, s.reason.empty()) << s.ordinal;
        EXPECT_EQ(s.rank_key, static_cast<int>(s.score));
        ranks.push_back(s.rank);
        EXPECT_LE(s.keywords.size(), 6u);
      }
      EXPECT_EQ(joined, plain->summary);
      std::sort(ranks.begin(), ranks.end());
      for (std::size_t i = 0; i < ranks.size(); ++i) EXPECT_EQ(ranks[i], static_cast<int>(i + 1));
    }
  }
}

// A hand-made article whose every sentence has a known fate.
TEST(ExplainTest, SaysWhyEachSentenceWasOrWasNotPicked) {
  const std::string article =
      "经济的发展很快，经济的发展很好。\n"      // 1
      "三、经济的发展还要看今年的情况吗？\n"    // 2: numeral, list mark, question
      "经济的发展很快，经济的发展很好。\n"      // 3: a repeat of 1
      "（附件）\n"                               // 4: empty once the aside goes... (too short to be a row)
      "城市的经济发展是否还会继续下去呢。\n";   // 5: question word
  const Result<Summary> r = Summarize(article, {.explain = true});
  ASSERT_TRUE(r.ok());
  const std::vector<Sentence>& s = *r->sentences;
  ASSERT_EQ(s.size(), 4u);
  EXPECT_TRUE(s[0].picked);
  EXPECT_EQ(s[1].divisor, 3 * 3 * 5);
  ASSERT_EQ(s[1].penalties.size(), 3u);
  EXPECT_EQ(s[1].penalties[0].reason, "numeral 三 in the first four bytes");
  EXPECT_EQ(s[1].penalties[1].reason, "list mark 、 in the first four bytes");
  EXPECT_EQ(s[1].penalties[2].reason, "ends with a question mark");
  EXPECT_FALSE(s[2].picked);
  EXPECT_EQ(s[2].reason, "repeats sentence 1");
  EXPECT_EQ(s[2].text, "");
  EXPECT_EQ(s[3].penalties.at(0).reason, "question word 是否");
  EXPECT_EQ(s[3].divisor, 2);
}

TEST(DecodeTextTest, Cases) {
  const std::string zh = "中文的摘要";
  const std::string gbk = "\xD6\xD0\xCE\xC4\xB5\xC4\xD5\xAA\xD2\xAA";
  const std::string utf16le = std::string("\xFF\xFE", 2) + std::string("\x2D\x4E\x87\x65\x84\x76\x58\x64\x81\x89", 10);
  const std::string utf16be = std::string("\xFE\xFF", 2) + std::string("\x4E\x2D\x65\x87\x76\x84\x64\x58\x89\x81", 10);
  struct Case {
    const char* why;
    std::string bytes;
    Encoding encoding;
    std::string want;  // or, when `kind` is set, the start of the message
    std::optional<Error::Kind> kind = std::nullopt;
    std::size_t offset = 0;
  };
  const Case kCases[] = {
      {"UTF-8", zh, Encoding::kAuto, zh},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + zh, Encoding::kAuto, zh},
      {"GBK without a mark", gbk, Encoding::kAuto, zh},
      {"UTF-16 LE", utf16le, Encoding::kAuto, zh},
      {"UTF-16 BE", utf16be, Encoding::kAuto, zh},
      {"UTF-16 cut short", utf16le.substr(0, 5), Encoding::kAuto, "invalid UTF-16 at byte 4",
       Error::Kind::kInvalidUtf8, 4},
      {"neither", "caf\xE9 ok", Encoding::kAuto, "neither UTF-8 (invalid at byte 3) nor GB18030 (invalid at byte 3)",
       Error::Kind::kNotText, 3},
      {"binary", std::string("ab\0c", 4), Encoding::kAuto, "NUL byte at byte 2", Error::Kind::kNulByte, 2},
      {"UTF-8 named", zh, Encoding::kUtf8, zh},
      {"not UTF-8 when named", gbk, Encoding::kUtf8, "invalid UTF-8 at byte 0", Error::Kind::kInvalidUtf8, 0},
      {"GB18030 named", gbk, Encoding::kGb18030, zh},
      {"bad GB18030 bytes each become U+FFFD", "a\xFF\x81", Encoding::kGb18030, "a\uFFFD\uFFFD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result<std::string> r = DecodeText(c.bytes, c.encoding);
    if (!c.kind) {
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind, *c.kind);
      EXPECT_EQ(r.error().message, c.want);
      EXPECT_EQ(r.error().offset, c.offset);
    }
  }
  for (const char* name : {"auto", "UTF-8", "utf8", "GBK", "gb18030", "gb2312", "CP936"}) {
    EXPECT_TRUE(ParseEncodingName(name).has_value()) << name;
  }
  EXPECT_FALSE(ParseEncodingName("latin1").has_value());
  EXPECT_EQ(EncodeGb18030(zh + "\n"), gbk + "\n");
}

// JSON: one line, keys in order, strings escaped, weights and scores numbers
// written as the tables store them.
TEST(ToJsonTest, ShapeAndEscaping) {
  Summary s;
  s.language = Language::kEnglish;
  s.summary = "a \"quoted\"\\ line\nand a tab\t\x01";
  s.keywords = {{"bridge", 6}, {"x", 7.0 / 3}};
  EXPECT_EQ(ToJson(s),
            R"({"language":"english","summary":"a \"quoted\"\\ line\nand a tab\t\u0001","keyword_line":"",)"
            R"("status_line":"","keywords":[{"keyword":"bridge","weight":6},{"keyword":"x","weight":2.333333333333}]})");
  const auto j = nlohmann::json::parse(ToJson(*Summarize(kChinese, {.explain = true})));
  ASSERT_TRUE(j["sentences"].is_array());
  for (const auto& sentence : j["sentences"]) {
    EXPECT_TRUE(sentence["score"].is_number());
    EXPECT_TRUE(sentence["picked"].is_boolean());
  }
}

// AppendJson writes the same object after what the buffer holds, with any
// leading members first.
TEST(ToJsonTest, AppendJsonPutsLeadingMembersFirst) {
  const Summary s = *Summarize(kChinese, {.explain = true});
  const std::string json = ToJson(s);
  std::string out = "x\n";
  AppendJson(out, s);
  EXPECT_EQ(out, "x\n" + json);
  out.clear();
  AppendJson(out, s, R"("id":[1],"line":2)");
  EXPECT_EQ(out, R"({"id":[1],"line":2,)" + json.substr(1));
  out.clear();
  AppendJson(out, Summary{}, R"("file":"a")");
  EXPECT_EQ(out, R"({"file":"a","language":"none","summary":"","keyword_line":"","status_line":"","keywords":[]})");
}

}  // namespace
}  // namespace qilvo
