// qilvo/qilvo.h: Qilvo's public C++ API.
//
// Qilvo writes an extractive summary of a Chinese or English news article:
// the most telling sentences in article order, a keyword line with the three
// heaviest keywords, and a status line with the lengths of article and
// summary. Everything here is UTF-8 and plain types.
//
//   #include <qilvo/qilvo.h>
//
//   const qilvo::Result<qilvo::Summary> r = qilvo::Summarize(article, {.title = headline, .length = 300});
//   if (!r) {
//     std::cerr << r.error().message << "\n";
//   } else {
//     std::cout << r->summary << "\n" << r->keyword_line << "\n" << r->status_line << "\n";
//   }
//
// Every function may be called from many threads at once: each call works
// on state of its own, and nothing is kept between calls. Errors are values,
// never exceptions or aborts. Link with Qilvo::qilvo (CMake) or `pkg-config
// --libs qilvo`.
#ifndef QILVO_QILVO_H_
#define QILVO_QILVO_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#if defined(__GNUC__)
#define QILVO_API __attribute__((visibility("default")))
#else
#define QILVO_API
#endif

namespace qilvo {

// The library's version, "1.2.0".
QILVO_API const char* Version();

// ---------------------------------------------------------------------------
// Results and errors

struct Error {
  enum class Kind {
    kInvalidUtf8,    // the text is not well-formed UTF-8
    kNulByte,        // the text holds a NUL byte: binary data, not text
    kNotText,        // bytes that are neither UTF-8 nor GB18030 (DecodeText)
    kInvalidLength,  // a length not in kLengths
    kTooLarge,       // the article is larger than kMaxArticleBytes
    kOutOfMemory,    // the article is too large for the memory available
    kInternal,       // the converter is missing: an installation fault
    kNotHtml,        // a page that is empty or binary data, not a web page (ExtractArticle)
    kNoArticle,      // a web page on which nothing reads as an article (ExtractArticle)
  };
  Kind kind;
  std::string message;                // one line, e.g. "invalid UTF-8 at byte offset 7"
  std::optional<std::size_t> offset;  // the first bad byte, counted from 0, where there is one
};

// The largest article Qilvo takes: 1 GiB, in bytes of UTF-8 for Summarize
// and of the bytes given for DecodeText. Both refuse a larger text with
// kTooLarge before they do any work (they look at its size only), and so do
// qilvo-cli, the window and the Python package.
//
// Why 1 GiB: a run keeps byte positions in its texts as 32-bit numbers, so
// no text of a run may reach 4 GiB. The longest is the article with its
// sentences marked, and no byte of the article grows to more than three on
// the way there:
//   - GB18030, the run's encoding, takes at most twice a character's UTF-8
//     bytes (a two-byte letter such as "é" takes four), and a line break
//     becomes CR LF, two bytes for one;
//   - English marking puts the two-byte mark "〓" behind every ".", "!", "?"
//     and ";", and makes each line break a "." first: three bytes for one;
//   - Chinese marking makes a line break "。〓" and a space "〓". A line break
//     takes four bytes only with a byte of another kind beside it (a run of
//     full stops is halved twice), so the worst is a break and a space in
//     turn: "。〓〓", six bytes for two.
// Every other step keeps or shrinks a text, so 1 GiB of article makes at
// most 3 GiB and a few bytes: within 32 bits, with room to spare.
inline constexpr std::size_t kMaxArticleBytes = std::size_t{1} << 30;

// The largest article file the window opens, and the largest request body
// qilvo-server takes unless told otherwise: 32 MiB. No news article comes
// near it, and a text box holding more grows slow to scroll and edit.
inline constexpr std::size_t kDefaultInputCap = std::size_t{32} << 20;
static_assert(kDefaultInputCap <= kMaxArticleBytes);

// "invalid_utf8", "nul_byte", "not_text", "invalid_length", "too_large",
// "out_of_memory", "internal", "not_html" or "no_article": how JSON and the
// Python package name a kind.
QILVO_API std::string_view ErrorKindName(Error::Kind kind);

// A value or an error, like C++23's std::expected.
template <typename T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}          // NOLINT: implicit on purpose
  Result(Error error) : v_(std::move(error)) {}      // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // The value; only when ok().
  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  // The error; only when !ok().
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// ---------------------------------------------------------------------------
// Summaries

enum class Language { kNone, kChinese, kEnglish };

// "chinese", "english" or "none".
QILVO_API std::string_view LanguageName(Language language);

// The four lengths: Chinese summaries of at most 200 to 500 characters,
// English ones of at most twice as many bytes. The one list every front end
// offers and checks against.
inline constexpr int kLengths[] = {200, 300, 400, 500};
// The length when none is chosen; front ends take their defaults from here
// (or from a default-built Options).
inline constexpr int kDefaultLength = kLengths[0];

struct Options {
  std::string_view title = {};     // the headline, UTF-8; may be empty
  int length = kDefaultLength;     // one of kLengths
  bool explain = false;            // also report every sentence (Summary::sentences)
};

struct Keyword {
  std::string text;
  double weight;  // occurrences, with those of longer keywords holding it, doubled by the headline
};

// Why a sentence's score was divided.
struct Penalty {
  std::string reason;  // e.g. "numeral 三 in the first four bytes", "ends with a question mark"
  double divisor;
};

// One sentence of the article as the run saw it (with explain).
struct Sentence {
  int ordinal;                        // its place among the article's sentences, from 1
  std::string text;                   // as it would stand in the summary
  double score;                       // 1 plus its keywords' weights, after the penalties
  int rank_key;                       // the whole part of the score: what the ranking compares
  int rank;                           // its place in the ranking, from 1
  std::vector<std::string> keywords;  // the keywords it holds among the six that count
  double divisor;                     // all penalties together; 1 for none
  std::vector<Penalty> penalties;
  bool picked;                        // it stands in the summary
  std::string reason;                 // when not picked: why not
};

struct Summary {
  Language language = Language::kNone;
  std::string summary;       // the picked sentences in article order; "\n" line breaks
  std::string keyword_line;  // "关键词： " and the three heaviest keywords
  std::string status_line;   // "原文" N "字，摘要" M "字"
  std::vector<Keyword> keywords;                 // heaviest first, after the headline boost
  std::optional<std::vector<Sentence>> sentences;  // in article order, with explain
};

// Summarises one article. The article and headline are UTF-8: a leading
// byte-order mark (U+FEFF) is dropped, once, and a U+FEFF after it is text;
// CR LF, LF and CR all break lines, and every character survives (those GBK
// lacks are carried through GB18030). A text of neither language is no
// error: its Summary has language kNone and empty texts. Errors: invalid
// UTF-8 or a NUL byte (with the offset, counted from the first byte given,
// the mark included; a headline's message starts "headline: "), a length
// not in kLengths, an article larger than kMaxArticleBytes, out of memory.
QILVO_API Result<Summary> Summarize(std::string_view article, const Options& options = {});
// The same for an article handed over (an rvalue): its memory is freed as
// soon as it has been read in, which on a huge article saves the run a copy.
QILVO_API Result<Summary> Summarize(std::string&& article, const Options& options = {});
inline Result<Summary> Summarize(const char* article, const Options& options = {}) {
  return Summarize(std::string_view(article), options);
}

// One article of a batch.
struct Article {
  std::string text;
  std::string title;
};

// Summarises many articles on `workers` threads (0: one per core), one
// session per article, and returns the results in input order. Each result
// is exactly what Summarize gives for its article.
QILVO_API std::vector<Result<Summary>> SummarizeMany(const std::vector<Article>& articles,
                                                     int length = kDefaultLength,
                                                     bool explain = false, int workers = 0);

// The summary as one line of JSON (no line break): language, summary,
// keyword_line, status_line, keywords [{keyword, weight}], and with explain
// sentences [{ordinal, text, score, rank_key, rank, keywords, divisor,
// penalties [{reason, divisor}], picked, reason}].
QILVO_API std::string ToJson(const Summary& summary);

// Appends the same JSON to `out`. `leading_members`, when not empty, is JSON
// member text written first inside the braces, e.g. "\"id\":7" (valid JSON
// members, without a trailing comma): how a batch line puts its id or file
// name before the summary. Writing into the caller's buffer saves a copy per
// result.
QILVO_API void AppendJson(std::string& out, const Summary& summary, std::string_view leading_members = {});

// ---------------------------------------------------------------------------
// Text as files hold it

enum class Encoding {
  kAuto,     // a byte-order mark (UTF-8, UTF-16 LE or BE) decides; else valid UTF-8 is UTF-8; else GB18030
  kUtf8,
  kGb18030,  // GBK and GB2312 are subsets of it
};

// "auto", "utf-8"/"utf8", "gbk"/"gb18030"/"gb2312"/"cp936", in any letter
// case; nothing for any other name.
QILVO_API std::optional<Encoding> ParseEncodingName(std::string_view name);

// File bytes as UTF-8. A byte-order mark (of UTF-8, UTF-16 or GB18030)
// comes through as one U+FEFF at the start, which Summarize drops: so a file
// decoded here and then summarised loses its mark exactly once, and a second
// U+FEFF after it stays text. Whoever shows the text drops the mark itself.
// kUtf8 refuses invalid UTF-8; kGb18030 shows each byte that starts no valid
// sequence as U+FFFD; kAuto refuses text that is valid in neither, naming
// the first byte GB18030 cannot read. All refuse a NUL byte (binary data),
// with its offset, and bytes larger than kMaxArticleBytes.
QILVO_API Result<std::string> DecodeText(std::string_view bytes, Encoding encoding = Encoding::kAuto);

// Summarises an article given as file bytes: exactly
// Summarize(*DecodeText(bytes, encoding), options), errors included (but a
// text too large is an "article"), without the UTF-8 between where it can
// do without: GB18030 (GBK) goes straight in, UTF-8 is read where it lies.
// The cheaper call for GBK files, and for bytes of any kind that are not
// needed as text afterwards.
QILVO_API Result<Summary> SummarizeBytes(std::string_view bytes, Encoding encoding,
                                         const Options& options = {});
// The same for bytes handed over: freed as soon as they have been read in.
QILVO_API Result<Summary> SummarizeBytes(std::string&& bytes, Encoding encoding, const Options& options = {});

// UTF-8 text as GB18030 bytes, for output in that encoding; line breaks
// come out as "\n". Text that is not UTF-8 gives the empty string.
QILVO_API std::string EncodeGb18030(std::string_view utf8);

// ---------------------------------------------------------------------------
// Web pages

// The largest page ExtractArticle takes: 64 MiB. The largest news pages run
// to a few megabytes, and a page's parse tree takes several times its size.
inline constexpr std::size_t kMaxPageBytes = std::size_t{64} << 20;
static_assert(kMaxPageBytes <= kMaxArticleBytes);

struct ExtractOptions {
  std::string_view charset = {};  // the charset from outside, as an HTTP Content-Type gives it ("gbk"); may be empty
  std::string_view url = {};      // the page's address; may be empty
};

// The article on a web page. Every text is UTF-8; a field the page does not
// give is empty.
struct ExtractedArticle {
  std::string title;      // the headline, without the site's name after it
  std::string text;       // the body: one paragraph per line ("\n" between), without headline, menus, comments
  std::string byline;
  std::string published;  // ISO 8601: "2005-03-01", "2005-03-01T10:21", "2005-03-01T10:21:00+08:00"
  std::string site_name;
  std::string url;        // the canonical address the page names, else the one given
  std::string lang;       // as the page declares it ("zh-CN", "en-US"), else "zh" or "en" by its text
  std::string encoding;         // what the bytes were read as: "UTF-8", "GB18030", "windows-1252"...
  std::string encoding_source;  // how that was found: "bom", "header", "meta", "content" or "default"
};

// The article on a web page, from its bytes as served or saved. The page is
// decoded as a browser decodes it (byte-order mark, then options.charset,
// then the page's <meta>, then its bytes: valid UTF-8, else ICU's guess;
// GB2312 and GBK read as GB18030) and parsed into the tree a browser builds.
// Errors: kNotHtml for an empty page or binary data (with the offset of the
// first binary byte); kNoArticle for a page on which nothing reads as an
// article; kTooLarge for a page over kMaxPageBytes or nested deeper than
// browsers lay out; kOutOfMemory.
QILVO_API Result<ExtractedArticle> ExtractArticle(std::string_view page, const ExtractOptions& options = {});

// Whether `bytes` start as a web page does: "<!doctype html" or "<html", in
// any letter case, after a UTF-8 byte-order mark and white space. How the
// front ends tell a page from a text when nothing else says which (a file
// named .html or .htm is a page whatever it starts with); only the first
// bytes are looked at.
QILVO_API bool LooksLikeHtml(std::string_view bytes);

// The summary of a web page: exactly Summarize(article.text) with the
// article's title as the headline, unless options.title is given. Errors:
// ExtractArticle's, then Summarize's.
QILVO_API Result<Summary> SummarizePage(std::string_view page, const ExtractOptions& extract_options = {},
                                        const Options& options = {});

// The article as one line of JSON: title, text, byline, published,
// site_name, url, lang, encoding, encoding_source.
QILVO_API std::string ToJson(const ExtractedArticle& article);

}  // namespace qilvo

#endif  // QILVO_QILVO_H_
