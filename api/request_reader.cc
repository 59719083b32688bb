// api/request_reader.cc: the walk over one request with simdjson On-Demand.
//
// Where simdjson and nlohmann::json could read the same bytes differently,
// the reader declines and leaves the line to nlohmann:
//  1. A member named twice: nlohmann keeps the last, On-Demand would give
//     the first. Any of the five members, named twice, is declined.
//  2. A byte-order mark: nlohmann skips one at the start, simdjson refuses.
//  3. "length" and "explain" are taken only as the literal tokens 200, 300,
//     400, 500, true and false: nlohmann refuses 200.0 or 2e2 as a length,
//     and these need no number parsing at all.
//  4. An "id" that is an array or an object: its compact form (keys sorted,
//     numbers rewritten) is nlohmann's to write; scalars are handed back as
//     tokens for the caller to write the same way.
//  5. A document On-Demand would not walk to its end (trailing content), and
//     every error simdjson reports: nlohmann then says what is wrong.
// Strings without a backslash are their own value: simdjson's stage 1 has
// already refused invalid UTF-8 and unescaped control characters anywhere
// in the line, which nlohmann refuses as well.
#include "api/request_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

#include "api/json_lines.h"

namespace qilvo::json_lines {
namespace {

namespace od = simdjson::ondemand;

static_assert(RequestReader::kPadding >= simdjson::SIMDJSON_PADDING);

// A token without the whitespace On-Demand leaves after it.
std::string_view Trimmed(std::string_view token) {
  const std::size_t end = token.find_last_not_of(" \t\r\n");
  return token.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

// A string value: a view into the line when it holds no escape, else the
// unescaped text in the parser's buffer. Either way the value is consumed
// through a call that checks it: On-Demand skips a value nobody consumed
// without looking at what it skips.
bool ReadString(od::value& value, std::string_view* out) {
  const std::string_view token = Trimmed(value.raw_json_token());
  if (token.size() < 2 || token.front() != '"' || token.back() != '"') return false;
  const std::string_view inside = token.substr(1, token.size() - 2);
  if (inside.find('\\') == std::string_view::npos) {
    od::raw_json_string raw;
    *out = inside;
    return !value.get_raw_json_string().get(raw);
  }
  return !value.get_string().get(*out);
}

// Deeper nesting than this is left to nlohmann, whose parser keeps its
// own stack: Check's recursion stays within a few kilobytes of stack.
constexpr int kMaxDepth = 64;
// Check's values lie two levels below the request object (a member's value
// is level 2), so every line the reader takes is within the limit that
// ParseRequest holds lines to, and it needs no pass of its own to say so.
static_assert(kMaxDepth + 2 < kMaxJsonDepth);

// Checks a value nobody reads as strictly as nlohmann would: every number
// parsed, every string unescaped, every nested value walked.
bool Check(od::value value, int depth = 0) {
  if (depth > kMaxDepth) return false;
  od::json_type type;
  if (value.type().get(type)) return false;
  switch (type) {
    case od::json_type::array: {
      od::array array;
      if (value.get_array().get(array)) return false;
      for (auto element : array) {
        od::value item;
        if (std::move(element).get(item) || !Check(item, depth + 1)) return false;
      }
      return true;
    }
    case od::json_type::object: {
      od::object object;
      if (value.get_object().get(object)) return false;
      for (auto member : object) {
        od::field field;
        std::string_view key;
        if (std::move(member).get(field) || field.unescaped_key().get(key) || !Check(field.value(), depth + 1)) return false;
      }
      return true;
    }
    case od::json_type::string: {
      std::string_view text;
      return !value.get_string().get(text);
    }
    case od::json_type::number: {
      od::number number;
      return !value.get_number().get(number);
    }
    case od::json_type::boolean: {
      bool b;
      return !value.get_bool().get(b);
    }
    case od::json_type::null: {
      bool is_null = false;
      return !value.is_null().get(is_null) && is_null;
    }
  }
  return false;
}

// "id": a scalar's token, checked (and consumed) as Check checks it.
bool ReadId(od::value& value, std::string_view* token) {
  od::json_type type;
  if (value.type().get(type) || type == od::json_type::array || type == od::json_type::object) return false;
  *token = Trimmed(value.raw_json_token());
  return Check(value);
}

// "length": one of kLengths, written as a plain integer.
bool ReadLength(od::value& value, int* length) {
  const std::string_view token = Trimmed(value.raw_json_token());
  // Digits only, no leading zero: exactly how the lengths are written.
  if (token.empty() || token.front() < '1' || token.front() > '9') return false;
  int n = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), n);
  if (error != std::errc() || end != token.data() + token.size() ||
      std::find(std::begin(kLengths), std::end(kLengths), n) == std::end(kLengths)) {
    return false;
  }
  *length = n;
  return Check(value);  // consumes it
}

// "explain": the token true or false.
bool ReadExplain(od::value& value, bool* explain) {
  const std::string_view token = Trimmed(value.raw_json_token());
  if (token != "true" && token != "false") return false;
  *explain = token == "true";
  return Check(value);  // consumes it
}

bool ReadRequest(od::parser& parser, std::string_view line, RequestView* request) {
  if (line.starts_with("\xEF\xBB\xBF")) return false;
  od::document document;
  const simdjson::padded_string_view padded(line.data(), line.size(), line.size() + RequestReader::kPadding);
  od::object object;
  if (parser.iterate(padded).get(document) || document.get_object().get(object)) return false;

  bool has_text = false, has_title = false, has_length = false, has_explain = false, has_id = false;
  for (auto member : object) {
    od::field field;
    std::string_view key;
    if (std::move(member).get(field) || field.unescaped_key().get(key)) return false;
    od::value value = field.value();
    bool ok = false;
    if (key == "text") {
      ok = !std::exchange(has_text, true) && ReadString(value, &request->text);
    } else if (key == "title") {
      bool is_null = false;
      ok = !std::exchange(has_title, true) &&
           (value.is_null().get(is_null) == simdjson::SUCCESS && is_null ? true
                                                                           : ReadString(value, &request->title));
    } else if (key == "length") {
      ok = !std::exchange(has_length, true) && ReadLength(value, &request->length);
    } else if (key == "explain") {
      ok = !std::exchange(has_explain, true) && ReadExplain(value, &request->explain);
    } else if (key == "id") {
      std::string_view token;
      ok = !std::exchange(has_id, true) && ReadId(value, &token);
      request->id = token;
    } else if (key == "html" || key == "url") {
      return false;  // a web page or a link: ParseRequest reads it
    } else {
      ok = Check(value);
    }
    if (!ok) return false;
  }
  // Walked to the end: nothing may follow the object.
  const char* after = nullptr;
  if (document.current_location().get(after) != simdjson::OUT_OF_BOUNDS) return false;
  return has_text;
}

}  // namespace

struct RequestReader::Parser {
  explicit Parser(std::size_t max_line) : parser(max_line) {}
  od::parser parser;
};

RequestReader::RequestReader(std::size_t max_line) : parser_(std::make_unique<Parser>(max_line)) {}
RequestReader::~RequestReader() = default;

bool RequestReader::Read(std::string_view line, RequestView* request) {
  request->id.reset();
  request->title = {};
  return ReadRequest(parser_->parser, line, request);
}

}  // namespace qilvo::json_lines
