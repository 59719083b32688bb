// api/request_reader.h: a JSON-lines request read in place, without a tree:
// the batch's fast path in front of ParseRequest (json_lines.h).
//
// simdjson's On-Demand API walks the line once. "text" and "title" come
// out as views into the line itself when they hold no escape, and are
// unescaped once, into the reader's own buffer, when they do; "id" comes
// out as its JSON token, which the caller writes in compact form.
//
// The reader takes only the plain good request, and reads it exactly as
// ParseRequest (nlohmann::json) does: the same members, the same values.
// Whatever else a line may be (not JSON, not an object, a member missing or
// of the wrong type, a member named twice, an id that is an array or an
// object, a byte-order mark, a number nlohmann would not read, a web page
// given as "html"), it declines,
// and the caller reads the line again with ParseRequest, whose answer and
// message stand. Every other member's value is checked as strictly as
// nlohmann checks it (numbers parsed, strings unescaped, nesting walked),
// since nlohmann refuses a line for a bad value anywhere in it. The fast
// path therefore changes no output byte: tests/cli/jsonl_golden and
// tests/api/request_reader_test.cc hold it to that.
//
// Costs: one pass of simdjson's stage 1 over the line (gigabytes a second)
// and one walk over its members; no allocation once the reader has grown to
// the longest line it has read. Its buffers, about six bytes of address
// space for each byte of that line (only what a line uses is touched), stay
// with the reader for the next line: a reader that lives long (one per
// thread) is for lines up to a bound; a longer line is best read by a
// reader of its own, let go once its request has run.
// Bytes: the line is UTF-8 (anything else is declined) and kPadding bytes
// after its end must be readable; their values do not matter.
// Thread safety: one reader per thread; readers are independent.
#ifndef QILVO_API_REQUEST_READER_H_
#define QILVO_API_REQUEST_READER_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "qilvo/qilvo.h"

namespace qilvo::json_lines {

// A request as the reader found it. The views point into the line or into
// the reader, and are valid until its next Read while the line lives.
struct RequestView {
  std::optional<std::string_view> id = {};  // "id"'s JSON token (a string, number, true, false or null)
  std::string_view text = {};
  std::string_view title = {};  // "" for none
  int length = Options{}.length;
  bool explain = false;

  Options options() const { return {.title = title, .length = length, .explain = explain}; }
};

class RequestReader {
 public:
  // Bytes after a line that the reader may read (simdjson's padding).
  static constexpr std::size_t kPadding = 64;

  // Reads lines of up to `max_line` bytes; declines longer ones.
  explicit RequestReader(std::size_t max_line);
  ~RequestReader();
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  // Reads `line`, with `length` and `explain` from `request` where the line
  // does not say. True when the line is a plain good request, now in
  // *request; false for anything else, with *request unspecified.
  // REQUIRES: kPadding readable bytes after line.end().
  bool Read(std::string_view line, RequestView* request);

 private:
  struct Parser;  // simdjson's, kept out of this header
  std::unique_ptr<Parser> parser_;
};

}  // namespace qilvo::json_lines

#endif  // QILVO_API_REQUEST_READER_H_
