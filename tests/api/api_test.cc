// Tests for the public API: what a caller of qilvo/qilvo.h can rely on.
#include "qilvo/qilvo.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/testing/articles.h"

namespace qilvo {
namespace {

using engine::testing::GeneratedUtf8;
using engine::testing::SampleUtf8;

// Two short Chinese lines, used by the JSON tests below for a summary with its explanation.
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
  // Offsets count every byte of the input as given, marks included: three mark bytes and "ab" put
  // the bad byte at 5, two marks put the NUL at 6, and a headline's offsets count within the
  // headline.
  const Case kCases[] = {
      {"invalid UTF-8", "The caf\xE9", {}, Error::Kind::kInvalidUtf8, "invalid UTF-8 at byte offset 7", 7},
      {"offset counts the byte-order mark", "\xEF\xBB\xBF" "ab\xFF", {}, Error::Kind::kInvalidUtf8,
       "invalid UTF-8 at byte offset 5", 5},
      {"NUL", std::string("the\0end", 7), {}, Error::Kind::kNulByte, "NUL byte at byte offset 3", 3},
      {"NUL after two marks", std::string("\xEF\xBB\xBF\xEF\xBB\xBF\0", 7), {}, Error::Kind::kNulByte,
       "NUL byte at byte offset 6", 6},
      {"bad headline", "the end", {.title = "ab\xC0"}, Error::Kind::kInvalidUtf8,
       "headline: invalid UTF-8 at byte offset 2", 2},
      {"bad headline after its mark", "the end", {.title = "\xEF\xBB\xBF\xC0"}, Error::Kind::kInvalidUtf8,
       "headline: invalid UTF-8 at byte offset 3", 3},
      {"length not offered", "the end", {.length = 250}, Error::Kind::kInvalidLength,
       "length 250 is not one of 200, 300, 400, 500", std::nullopt},
  };
  // SCOPED_TRACE names the failing case, since every case runs under one test.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const Result<Summary> r = Summarize(c.article, c.options);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().offset, c.offset);
  }
}

// An empty article and a French one both succeed with language kNone and every field empty; with
// explain, sentences is present but holds nothing.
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
  // Two copies are made from the sample by rewriting each "\n": one with "\r\n", one with a lone
  // "\r".
  for (const char c : lf) {
    crlf += c == '\n' ? "\r\n" : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  // The comparison is by JSON, so every field, status line and keywords included, must equal the
  // LF version's.
  const std::string want = ToJson(*Summarize(lf));
  EXPECT_EQ(ToJson(*Summarize(crlf)), want);
  EXPECT_EQ(ToJson(*Summarize(cr)), want);
  EXPECT_EQ(ToJson(*Summarize("\xEF\xBB\xBF" + lf)), want);
}

// A leading byte-order mark is dropped exactly once, whichever way the text
// comes: a string, or file bytes through DecodeText in any encoding. A
// U+FEFF after it is text, which the status line counts (four GB18030
// bytes, two characters).
TEST(SummarizeTest, ByteOrderMarkIsDroppedOnce) {
  const std::string lf = SampleUtf8("default_article"), title = SampleUtf8("default_title");
  const std::string bom = "\xEF\xBB\xBF", gb_bom = "\x84\x31\x95\x33";
  const Result<Summary> plain = Summarize(lf, {.title = title});
  const Result<Summary> kept = Summarize(bom + bom + lf, {.title = title});
  ASSERT_TRUE(plain.ok() && kept.ok());
  // The count before the first "，" shows the marks: two leading marks raise it from 1124 to 1126,
  // since one is dropped and the next is counted as text; a mark before the headline changes
  // nothing.
  EXPECT_EQ(plain->status_line.substr(0, plain->status_line.find("，")), "原文1124字");
  EXPECT_EQ(kept->status_line.substr(0, kept->status_line.find("，")), "原文1126字");
  EXPECT_EQ(ToJson(*Summarize(lf, {.title = bom + title})), ToJson(*plain));

  // UTF-8 (valid, within the BMP) as UTF-16 bytes.
  const auto utf16 = [](std::string_view utf8, bool big_endian) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size();) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      // The lead byte sets the length: under 0x80 one byte, under 0xE0 two, otherwise three. For
      // U+00E9, C3 A9 gives n = 2 and unit (0x03 << 6) | 0x29 = 0xE9, written E9 00 little-endian.
      // Four-byte forms are not handled, so inputs stay within the BMP.
      const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
      uint32_t unit = n == 1 ? c : c & (n == 2 ? 0x1F : 0x0F);
      for (std::size_t k = 1; k < n; ++k) unit = unit << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      // No mark is added here: a mark in the UTF-8 input becomes the U+FEFF unit that starts the
      // UTF-16 bytes.
      bytes += big_endian ? std::string{high, low} : std::string{low, high};
      i += n;
    }
    return bytes;
  };
  struct Case {
    const char* why;
    std::string bytes;
    Encoding encoding;
    const Summary* want;
  };
  const std::string gbk = EncodeGb18030(lf);
  // Each case names the Summary it must equal: plain when the bytes carry one mark in all, kept
  // when they carry two.
  const Case kCases[] = {
      {"UTF-8, one mark", bom + lf, Encoding::kAuto, &*plain},
      {"UTF-8, two marks", bom + bom + lf, Encoding::kAuto, &*kept},
      {"UTF-8 named, two marks", bom + bom + lf, Encoding::kUtf8, &*kept},
      {"UTF-16 LE, two marks", utf16(bom + bom + lf, false), Encoding::kAuto, &*kept},
      {"UTF-16 BE, one mark", utf16(bom + lf, true), Encoding::kAuto, &*plain},
      {"GB18030, its own mark", gb_bom + gbk, Encoding::kAuto, &*plain},
      {"GB18030 named, two marks", gb_bom + gb_bom + gbk, Encoding::kGb18030, &*kept},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // DecodeText keeps a leading mark as U+FEFF, so in every encoding it is Summarize that drops
    // exactly one.
    const Result<std::string> text = DecodeText(c.bytes, c.encoding);
    ASSERT_TRUE(text.ok()) << text.error().message;
    EXPECT_EQ(ToJson(*Summarize(*text, {.title = title})), ToJson(*c.want));
  }
}

// The size limit is checked before anything is read: an article a byte over
// it is refused without a page of it touched (the mapping has none).
TEST(SummarizeTest, ArticleLargerThanTheLimitIsRefusedBySize) {
  // One byte over kMaxArticleBytes; the messages below give it as 1073741825 bytes.
  const std::size_t size = kMaxArticleBytes + 1;
  // An anonymous read-only mapping with MAP_NORESERVE, so a view this large costs no memory while
  // its pages go unread.
  void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const std::string_view huge(static_cast<const char*>(pages), size);

  const Result<Summary> r = Summarize(huge);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, Error::Kind::kTooLarge);
  EXPECT_EQ(r.error().message, "article of 1073741825 bytes is larger than the 1 GiB Qilvo takes");
  EXPECT_EQ(r.error().offset, std::nullopt);

  // DecodeText refuses by size as well, its message saying "text" where Summarize says "article".
  const Result<std::string> d = DecodeText(huge);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().kind, Error::Kind::kTooLarge);
  EXPECT_EQ(d.error().message, "text of 1073741825 bytes is larger than the 1 GiB Qilvo takes");
  ASSERT_EQ(munmap(pages, size), 0);
}

// Many threads at once give exactly what one gives.
TEST(SummarizeTest, ManyThreadsAgreeWithOne) {
  std::vector<Article> articles;
  // Sixty generated articles, odd seeds Chinese and even ones English, of sizes 597 to 6320, each
  // with a 30-long title generated on another seed.
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    const engine::Language language = seed % 2 ? engine::Language::kChinese : engine::Language::kEnglish;
    articles.push_back({GeneratedUtf8(language, 500 + 97 * seed, seed), GeneratedUtf8(language, 30, seed + 1000)});
  }
  // An article in no language and one with an invalid byte add an empty summary and an error to
  // the results compared.
  articles.push_back({"Un pont neuf.", ""});
  articles.push_back({"bad \xFF", ""});
  const std::vector<Result<Summary>> many = SummarizeMany(articles, 300, true, 4);
  ASSERT_EQ(many.size(), articles.size());
  for (std::size_t i = 0; i < articles.size(); ++i) {
    SCOPED_TRACE(i);
    // The same article through Summarize with the same title, length 300 and explain; results are
    // compared by JSON, or by message when both fail.
    const Result<Summary> one = Summarize(articles[i].text, {articles[i].title, 300, true});
    ASSERT_EQ(many[i].ok(), one.ok());
    if (one.ok()) {
      EXPECT_EQ(ToJson(*many[i]), ToJson(*one));
    } else {
      EXPECT_EQ(many[i].error().message, one.error().message);
    }
  }
  // An empty batch gives an empty result.
  EXPECT_TRUE(SummarizeMany({}, 200).empty());
}

// The explanation agrees with the summary it explains: the picked sentences,
// joined in article order, are the summary (English ones with at most one
// space at each join, Chinese ones with none); ranks run 1..n; the rank key
// is the whole part of the score; every sentence not picked says why.
TEST(ExplainTest, AgreesWithTheSummary) {
  // Forty generated articles, alternating language, of sizes 457 to 6580, each summarised at every
  // offered length.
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

      const std::string& summary = plain->summary;
      const std::size_t most_spaces = language == engine::Language::kEnglish ? 1 : 0;
      std::size_t at = 0;
      std::vector<int> ranks;
      for (const Sentence& s : *explained->sentences) {
        if (s.picked) {
          // `at` walks the summary; a picked sentence starts right at it or after one space. For
          // summary "A. B." with "A." and "B." picked, the second is not at 2, a space is, so
          // spaces is 1 and `at` ends at 5, the summary's size.
          const bool follows = summary.compare(at, s.text.size(), s.text) == 0;
          const std::size_t spaces = !follows && at > 0 && summary.compare(at, 1, " ") == 0 ? 1 : 0;
          EXPECT_LE(spaces, most_spaces) << s.ordinal;
          EXPECT_EQ(summary.substr(at + spaces, s.text.size()), s.text) << s.ordinal;
          at += spaces + s.text.size();
        }
        // Checked both ways: a picked sentence also has an empty reason.
        EXPECT_EQ(s.picked, s.reason.empty()) << s.ordinal;
        EXPECT_EQ(s.rank_key, static_cast<int>(s.score));
        ranks.push_back(s.rank);
        // No sentence lists more than six keywords.
        EXPECT_LE(s.keywords.size(), 6u);
      }
      EXPECT_EQ(at, summary.size());
      // Sorted, the ranks must read 1, 2, ..., n, none skipped or shared.
      std::sort(ranks.begin(), ranks.end());
      for (std::size_t i = 0; i < ranks.size(); ++i) EXPECT_EQ(ranks[i], static_cast<int>(i + 1));
    }
  }
}

// A hand-made article whose every sentence has a known fate.
TEST(ExplainTest, SaysWhyEachSentenceWasOrWasNotPicked) {
  // Five lines give four sentences: the fourth line yields none, so s[3] is the fifth line.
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
  // A repeat is listed with empty text and names by number the sentence it repeats.
  EXPECT_EQ(s[2].text, "");
  EXPECT_EQ(s[3].penalties.at(0).reason, "question word 是否");
  EXPECT_EQ(s[3].divisor, 2);
}

// DecodeText under detection and under a named encoding; for an error case, `want` holds the whole
// expected message.
TEST(DecodeTextTest, Cases) {
  const std::string zh = "中文的摘要";
  const std::string gbk = "\xD6\xD0\xCE\xC4\xB5\xC4\xD5\xAA\xD2\xAA";
  // The UTF-16 strings are built with explicit lengths; each starts with its two-byte mark, which
  // the cases expect to come through as U+FEFF.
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
  // Five UTF-16 bytes leave one over, reported at offset 4; under detection, bytes that are
  // neither UTF-8 nor GB18030 give kNotText with both offsets, while named GB18030 turns each bad
  // byte into U+FFFD instead of failing.
  const Case kCases[] = {
      // A mark comes through as U+FEFF, for Summarize to drop.
      {"UTF-8", zh, Encoding::kAuto, zh},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + zh, Encoding::kAuto, "\xEF\xBB\xBF" + zh},
      {"GBK without a mark", gbk, Encoding::kAuto, zh},
      {"UTF-16 LE", utf16le, Encoding::kAuto, "\xEF\xBB\xBF" + zh},
      {"UTF-16 BE", utf16be, Encoding::kAuto, "\xEF\xBB\xBF" + zh},
      {"UTF-16 cut short", utf16le.substr(0, 5), Encoding::kAuto, "invalid UTF-16 at byte offset 4",
       Error::Kind::kInvalidUtf8, 4},
      {"neither", "caf\xE9 ok", Encoding::kAuto,
       "neither UTF-8 (invalid at byte offset 3) nor GB18030 (invalid at byte offset 3)", Error::Kind::kNotText, 3},
      {"binary", std::string("ab\0c", 4), Encoding::kAuto, "NUL byte at byte offset 2", Error::Kind::kNulByte, 2},
      {"UTF-8 named", zh, Encoding::kUtf8, zh},
      {"not UTF-8 when named", gbk, Encoding::kUtf8, "invalid UTF-8 at byte offset 0", Error::Kind::kInvalidUtf8, 0},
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
  // Each of these spellings is accepted; "latin1" is not.
  for (const char* name : {"auto", "UTF-8", "utf8", "GBK", "gb18030", "gb2312", "CP936"}) {
    EXPECT_TRUE(ParseEncodingName(name).has_value()) << name;
  }
  EXPECT_FALSE(ParseEncodingName("latin1").has_value());
  // zh plus a newline encodes to the gbk bytes plus a newline.
  EXPECT_EQ(EncodeGb18030(zh + "\n"), gbk + "\n");
}

// File bytes summarised directly are summarised as their decoded text is:
// every form of every case above and of generated articles, in each
// encoding, errors and all.
TEST(SummarizeBytesTest, IsDecodeThenSummarize) {
  // `same` builds the expectation as DecodeText then Summarize, carrying a decode error over
  // unchanged, and requires SummarizeBytes to match it in kind, message and offset, or in JSON.
  const auto same = [](const std::string& bytes, Encoding encoding, const Options& options) {
    const Result<std::string> text = DecodeText(bytes, encoding);
    const Result<Summary> want = text ? Summarize(*text, options) : Result<Summary>(text.error());
    const Result<Summary> got = SummarizeBytes(bytes, encoding, options);
    // The message streamed is whichever side's error exists, showing why only one of them failed.
    ASSERT_EQ(got.ok(), want.ok()) << (got.ok() ? want.error().message : got.error().message);
    if (!want.ok()) {
      EXPECT_EQ(got.error().kind, want.error().kind);
      EXPECT_EQ(got.error().message, want.error().message);
      EXPECT_EQ(got.error().offset, want.error().offset);
    } else {
      EXPECT_EQ(ToJson(*got), ToJson(*want));
    }
  };
  // Nine texts: four seeds for each language, then the sample.
  std::vector<std::string> texts;
  for (const auto language : {engine::Language::kChinese, engine::Language::kEnglish}) {
    for (uint64_t seed = 1; seed <= 4; ++seed) texts.push_back(GeneratedUtf8(language, 400 + 300 * seed, seed));
  }
  texts.push_back(SampleUtf8("default_article"));
  const std::size_t articles = texts.size();
  // The bound stays at nine, so the CRLF and marked copies appended are not copied again: 27 texts
  // in all. Indexing keeps texts[i] valid while the vector grows.
  for (std::size_t i = 0; i < articles; ++i) {
    std::string crlf;
    for (const char c : texts[i]) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    texts.push_back(crlf);
    texts.push_back("\xEF\xBB\xBF" + texts[i]);
  }
  for (const std::string& utf8 : texts) {
    SCOPED_TRACE(utf8.substr(0, 40));
    // Each text goes in as UTF-8 and as GB18030 bytes under all three encodings, so a named
    // encoding also meets bytes of the other kind.
    const std::string gbk = EncodeGb18030(utf8);
    for (const Encoding encoding : {Encoding::kAuto, Encoding::kUtf8, Encoding::kGb18030}) {
      same(utf8, encoding, {.title = "新闻 the", .length = 300, .explain = true});
      same(gbk, encoding, {.length = 200});
    }
  }
  // The edges: marks of every kind (GB18030's own, 84 31 95 33, included),
  // stray bytes, NUL, emptiness, a bad headline or length.
  const std::string gb_mark = "\x84\x31\x95\x33";
  const std::string zh = EncodeGb18030(SampleUtf8("default_article"));
  // Edges: empty input, GB18030 marks alone and doubled, UTF-16 marks with whole and partial
  // units, stray bytes, NUL, and a UTF-8 mark before other bytes.
  const std::string kEdges[] = {"", gb_mark, gb_mark + gb_mark + zh, gb_mark + zh, "\xFF\xFE\x2D\x4E\x87\x65",
                                "\xFE\xFF\x4E\x2D", "\xFF\xFE\x2D", "caf\xE9 the ok", zh + "\xFF\x81 the",
                                std::string("the\0x", 5), zh + std::string(1, '\0'), "\xEF\xBB\xBF\xD6\xD0"};
  for (const std::string& bytes : kEdges) {
    // PrintToString escapes the raw bytes so the trace stays readable; only the first 20 are
    // shown.
    SCOPED_TRACE(testing::PrintToString(bytes.substr(0, 20)));
    for (const Encoding encoding : {Encoding::kAuto, Encoding::kUtf8, Encoding::kGb18030}) {
      // Each edge runs with a valid length, with a headline that is not UTF-8, and with the length
      // 250 that is not offered, so both paths must also agree on which error comes first.
      same(bytes, encoding, {.length = 400});
      same(bytes, encoding, {.title = "a\xFF", .length = 400});
      same(bytes, encoding, {.length = 250});
    }
  }
}

// JSON: one line, keys in order, strings escaped, weights and scores numbers
// written as the tables store them.
TEST(ToJsonTest, ShapeAndEscaping) {
  Summary s;
  s.language = Language::kEnglish;
  s.summary = "a \"quoted\"\\ line\nand a tab\t\x01";
  // 7.0 / 3 shows how a fraction is written, with twelve digits after the point, while 6 is
  // written as an integer.
  s.keywords = {{"bridge", 6}, {"x", 7.0 / 3}};
  EXPECT_EQ(ToJson(s),
            R"({"language":"english","summary":"a \"quoted\"\\ line\nand a tab\t\u0001","keyword_line":"",)"
            R"("status_line":"","keywords":[{"keyword":"bridge","weight":6},{"keyword":"x","weight":2.333333333333}]})");
  // Parsing the output back with nlohmann::json shows that the explained form is valid JSON too,
  // with a sentences array.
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
  // Without leading members AppendJson adds ToJson's text unchanged after what the buffer already
  // holds.
  AppendJson(out, s);
  EXPECT_EQ(out, "x\n" + json);
  out.clear();
  // Leading members go right after "{" with a comma after them; json.substr(1) drops ToJson's own
  // "{" for the comparison.
  AppendJson(out, s, R"("id":[1],"line":2)");
  EXPECT_EQ(out, R"({"id":[1],"line":2,)" + json.substr(1));
  out.clear();
  // A default Summary writes language "none", empty fields and an empty keywords array, and no
  // sentences key.
  AppendJson(out, Summary{}, R"("file":"a")");
  EXPECT_EQ(out, R"({"file":"a","language":"none","summary":"","keyword_line":"","status_line":"","keywords":[]})");
}

}  // namespace
}  // namespace qilvo
