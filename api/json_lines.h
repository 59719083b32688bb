// api/json_lines.h: one summary request as a JSON object, and one line of a
// JSON-lines batch, as every front end reads and answers them.
//
// A request is an object {"text": ..., "title": ..., "length": ...,
// "explain": ..., "id": ...}: "text" a string, required, or in its place
// "html", a web page as a string, or "url", a link to one, whose article is
// summarised under the page's own headline unless "title" gives one (a link
// only where the front end fetches: see Defaults::fetch); "title" a string or
// null; "length" one of kLengths; "explain" true or false; "id" any JSON
// value, echoed. qilvo-cli --jsonl answers each line with SummariseJsonLine,
// and the server's batch route answers each line of its body with the same
// call, so both write the same bytes; the server's one-article route reads
// its body with ParseRequest.
//
// Answers are one line of JSON without the line break: the summary's object
// (as ToJson writes it) with "id" first when the line has one, or
// {"id": ..., "line": N, "error": "..."} for a line that cannot run ("id"
// only when the object got as far as having one). Messages, ids and any
// text that may not be valid UTF-8 are written by nlohmann::json, each
// invalid byte replaced by U+FFFD.
//
// Costs: a batch line is read in place with simdjson (api/request_reader.h):
// no tree, and the article is not copied unless it holds escapes (then
// once, unescaped); it takes only lines nested a few levels deep. A line
// that reader declines, and every request read by ParseRequest, has its
// nesting measured (kMaxJsonDepth below: a pass at gigabytes a second,
// strings skipped with memchr) and then goes through nlohmann::json, which
// parses the whole line into a tree first (about as much memory again as
// the line); the article is then moved out of it. Either way the answer is
// the same, byte for byte, and so is every message. Built as the static
// library qilvo_json_lines over the public API; not part of libqilvo and
// not installed. A little state per thread (the reader's buffers, which grow to
// the longest line up to 1 MiB); any thread.
#ifndef QILVO_API_JSON_LINES_H_
#define QILVO_API_JSON_LINES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qilvo/qilvo.h"

namespace qilvo::json_lines {

// How deep a request's arrays and objects may nest, the request object
// itself being level 1 ({"id": [[1]]} is 3 levels deep). A deeper line is
// bad JSON, "bad JSON: nesting deeper than 512 levels at byte offset N", N
// the bracket that went past, found by one pass over the line before any
// parser sees it. Why a limit: nothing on the way in recurses over a line's
// nesting except writing an "id" back (nlohmann's dump, one call per level,
// on whatever thread runs the request), and 70,000 levels overflowed a
// thread's stack; 512 levels take about 60 KB of it in a release build and
// 350-450 KB under AddressSanitizer, well inside the 2 MB or more a thread
// gets. Requests people write nest a few levels; simdjson's own default
// stops at 1,024.
inline constexpr int kMaxJsonDepth = 512;

// How a page given as "html" is read: a JSON string is text already, so
// its bytes are UTF-8 whatever the page's <meta> says.
inline constexpr ExtractOptions kPageInJson{.charset = "utf-8"};

// The page a link led to, as a fetch gave it: its bytes and how to read
// them.
struct LinkedPage {
  std::string bytes;
  std::string charset;  // as the server named it; "" for none
  std::string url;      // the address the bytes came from, after redirects
};

// Fetches the page of a request's "url": the page, or why not, in one line
// without the address ("HTTP status 404 Not Found"). Called on the thread
// that answers the line; must be safe to call from several at once.
using LinkFetcher = std::function<std::variant<LinkedPage, std::string>(std::string_view url)>;

// What a request does not say: the front end's own settings.
struct Defaults {
  int length = Options{}.length;
  bool explain = Options{}.explain;
  // How a "url" is fetched; none: a line with one is an error (see
  // kNoFetchMessage).
  LinkFetcher fetch = nullptr;
};

// A batch line's error for a "url" where nothing fetches.
inline constexpr std::string_view kNoFetchMessage = "\"url\" is not fetched here: give the page as \"html\"";

// What a request gives to summarise.
enum class Source {
  kText,  // "text": the article
  kPage,  // "html": a web page
  kLink,  // "url": the address of one
};

// What is wrong with a request, for a front end that answers by kind (the
// server's error kinds).
enum class Fault {
  kNone,
  kBadJson,    // not JSON, nested past kMaxJsonDepth, or not an object
  kBadField,   // no "text", or a member of the wrong type
  kBadLength,  // a "length" Qilvo does not offer
};

// One request, read: the article and how to summarise it, or why it
// cannot run.
struct Request {
  std::optional<std::string> id;  // "id" as compact JSON, when the object has one (even when it failed)
  std::string error;              // why it cannot run; empty when it can
  Fault fault = Fault::kNone;     // its kind
  std::optional<std::size_t> offset;  // the one byte to blame, where there is one (nesting too deep)
  std::string text;               // the article, UTF-8; or the web page, or its address (see `source`)
  Source source = Source::kText;  // which of "text", "html" and "url" the request gave
  std::string title;              // the headline; "" for none (a page's own then)
  int length = Options{}.length;
  bool explain = false;

  bool ok() const { return error.empty(); }
  // Options over this request's title: valid while the request lives.
  Options options() const { return {.title = title, .length = length, .explain = explain}; }
};

// Reads one request object from `json`. Errors, in the order they are
// looked for: "bad JSON: <parser's message>" or "bad JSON: nesting deeper
// than 512 levels at byte offset N" (whichever comes first in the line;
// `offset` N), "not a JSON object",
// "missing \"text\"", "give only one of \"text\", \"html\" and \"url\"",
// "\"text\" is not a string", "\"html\" is not a string", "\"url\" is not a
// string", "\"title\" is not a string", "\"length\" is not one of 200, 300, 400, 500", "\"explain\" is not
// true or false". May throw std::bad_alloc.
Request ParseRequest(std::string_view json, const Defaults& defaults);

// Bytes that must be readable after a line given to SummariseLineInPlace.
inline constexpr std::size_t kLinePadding = 64;

// Answers line `number` (counted from 1) of a batch, appending its output
// line to `out`, and returns whether it ran (a text of neither language
// runs). A trailing CR is dropped; a line of only spaces and tabs is an
// "empty line". Never throws: running out of memory is the line's error.
bool SummariseJsonLine(std::string&& line, std::size_t number, const Defaults& defaults, std::string& out);

// The same for a line read in place, which is not copied: `line` (without
// its line break) stays valid during the call, and kLinePadding bytes after
// its end must be readable (their values do not matter), as in a block of
// input with room after its last line.
bool SummariseLineInPlace(std::string_view line, std::size_t number, const Defaults& defaults, std::string& out);

// `text` as a JSON string, each byte that is not valid UTF-8 replaced by
// U+FFFD: for names and messages that come from outside.
std::string JsonString(std::string_view text);

}  // namespace qilvo::json_lines

#endif  // QILVO_API_JSON_LINES_H_
