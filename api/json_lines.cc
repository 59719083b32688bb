// api/json_lines.cc: requests read with simdjson where they are plain and
// with nlohmann::json where they are not, answers written with Qilvo's
// writer.
#include "api/json_lines.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "api/errors.h"
#include "api/json_writer.h"
#include "api/length_list.h"
#include "api/request_reader.h"

namespace qilvo::json_lines {
namespace {

using Json = nlohmann::json;

// A JSON value as compact text, any invalid UTF-8 replaced.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The byte of the bracket that opens an array or object kMaxJsonDepth + 1
// levels deep, or nothing. One pass, no recursion: a string is skipped to
// its closing quote (the next quote after an even run of backslashes), so
// brackets inside strings do not count. On JSON it agrees with any parser's
// depth; on a line that stops being JSON, nlohmann stops first, so a line
// this finds nothing in never takes nlohmann deeper than the limit.
std::optional<std::size_t> NestingPastLimit(std::string_view json) {
  const char* const begin = json.data();
  const char* const end = begin + json.size();
  int depth = 0;
  for (const char* p = begin; p < end; ++p) {
    switch (*p) {
      case '[':
      case '{':
        if (++depth > kMaxJsonDepth) return static_cast<std::size_t>(p - begin);
        break;
      case ']':
      case '}':
        --depth;
        break;
      case '"':
        for (;;) {
          p = static_cast<const char*>(std::memchr(p + 1, '"', static_cast<std::size_t>(end - p - 1)));
          if (p == nullptr) return std::nullopt;  // never closed: nlohmann says so
          const char* run = p;  // stops at the opening quote at the latest
          while (run[-1] == '\\') --run;
          if ((p - run) % 2 == 0) break;
        }
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

bool ErrorLine(const std::optional<std::string>& id, std::size_t number, std::string_view message,
               std::string& out) {
  json::ObjectWriter o(out);
  if (id) o.Raw("id", *id);
  o.Number("line", static_cast<double>(number)).Raw("error", JsonString(message));
  o.Close();
  return false;
}

// An id token as the compact JSON nlohmann writes for it: plain strings,
// plain integers and the literals as they are, anything else through
// nlohmann (which rewrites 1e2 as 100.0 and -0 as 0). Nothing when nlohmann
// cannot read it.
std::optional<std::string> CompactId(std::string_view token) {
  const bool plain_string = token.size() >= 2 && token.front() == '"' && token.find('\\') == std::string_view::npos;
  const std::string_view digits = token.starts_with('-') ? token.substr(1) : token;
  const bool plain_integer = token == "0" || (!digits.empty() && digits.size() <= 18 && digits.front() != '0' &&
                                              digits.find_first_not_of("0123456789") == std::string_view::npos);
  if (plain_string || plain_integer || token == "true" || token == "false" || token == "null") {
    return std::string(token);
  }
  try {
    return Dump(Json::parse(token));
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The slow path: nlohmann reads the line, and says what is wrong with it.
bool SummariseParsed(std::string_view line, std::size_t number, const Defaults& defaults, std::string& out) {
  Request request = ParseRequest(line, defaults);
  if (!request.ok()) return ErrorLine(request.id, number, request.error, out);
  const Options options = request.options();
  Result<Summary> result = Error{};
  switch (request.source) {
    case Source::kText:
      result = Summarize(std::move(request.text), options);
      break;
    case Source::kPage:
      result = SummarizePage(request.text, kPageInJson, options);
      break;
    case Source::kLink: {
      if (!defaults.fetch) return ErrorLine(request.id, number, kNoFetchMessage, out);
      std::variant<LinkedPage, std::string> page = defaults.fetch(request.text);
      if (const std::string* why = std::get_if<std::string>(&page)) {
        return ErrorLine(request.id, number, request.text + ": " + *why, out);
      }
      const LinkedPage& linked = std::get<LinkedPage>(page);
      result = SummarizePage(linked.bytes, {.charset = linked.charset, .url = linked.url}, options);
      break;
    }
  }
  if (!result) return ErrorLine(request.id, number, result.error().message, out);
  AppendJson(out, *result, request.id ? json::Member("id", *request.id) : std::string());
  return true;
}

bool SummariseLine(std::string_view line, std::size_t number, const Defaults& defaults, std::string& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.find_first_not_of(" \t") == std::string_view::npos) return ErrorLine(std::nullopt, number, "empty line", out);

  // The fast path, for a plain good request; anything else is read again.
  // Each thread keeps a reader for lines up to 1 MiB; a longer line gets
  // one of its own, whose buffers go when the line is done.
  constexpr std::size_t kKeptReaderLimit = std::size_t{1} << 20;
  thread_local RequestReader kept_reader(kKeptReaderLimit);
  std::optional<RequestReader> own_reader;
  RequestReader& reader = line.size() <= kKeptReaderLimit ? kept_reader : own_reader.emplace(line.size());
  RequestView request{.length = defaults.length, .explain = defaults.explain};
  if (!reader.Read(line, &request)) return SummariseParsed(line, number, defaults, out);
  std::optional<std::string> id;
  if (request.id && !(id = CompactId(*request.id))) return SummariseParsed(line, number, defaults, out);
  const Result<Summary> result = Summarize(request.text, request.options());
  if (!result) return ErrorLine(id, number, result.error().message, out);
  AppendJson(out, *result, id ? json::Member("id", *id) : std::string());
  return true;
}

}  // namespace

Request ParseRequest(std::string_view text, const Defaults& defaults) {
  Request request;
  request.length = defaults.length;
  request.explain = defaults.explain;
  const auto fail = [&request](Fault fault, std::string message) {
    request.fault = fault;
    request.error = std::move(message);
    return std::move(request);
  };

  // A line nested too deep is read only up to the bracket that goes past
  // the limit: nlohmann, which reads from the left, either finds a fault
  // of its own before it (the same, message and all, as in the whole
  // line) or runs out of input just after it.
  const std::optional<std::size_t> too_deep = NestingPastLimit(text);
  const auto nested_too_deep = [&] {
    request.offset = *too_deep;
    return fail(Fault::kBadJson, "bad JSON: nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels " +
                                     api::AtByteOffset(*too_deep));
  };
  Json j;
  try {
    j = Json::parse(too_deep ? text.substr(0, *too_deep + 1) : text);
    if (too_deep) return nested_too_deep();  // not reached: the bracket is never closed
  } catch (const Json::exception& e) {
    // Input ends just past the bracket: nlohmann counts the end as the byte
    // after it.
    const auto* parse_error = dynamic_cast<const Json::parse_error*>(&e);
    if (too_deep && parse_error != nullptr && parse_error->byte > *too_deep + 1) return nested_too_deep();
    // nlohmann's messages: "[json.exception.parse_error.101] parse error at
    // line 1, column 5: ...", "[json.exception.out_of_range.406] number
    // overflow parsing '1e400'".
    const std::string what = e.what();
    const std::size_t at = what.find("] ");
    return fail(Fault::kBadJson, "bad JSON: " + (at == std::string::npos ? what : what.substr(at + 2)));
  }
  if (!j.is_object()) return fail(Fault::kBadJson, "not a JSON object");
  if (const auto id = j.find("id"); id != j.end()) request.id = Dump(*id);

  auto article = j.find("text");
  for (const auto& [key, source] : {std::pair{"html", Source::kPage}, std::pair{"url", Source::kLink}}) {
    const auto other = j.find(key);
    if (other == j.end()) continue;
    if (article != j.end()) return fail(Fault::kBadField, "give only one of \"text\", \"html\" and \"url\"");
    if (!other->is_string()) return fail(Fault::kBadField, "\"" + std::string(key) + "\" is not a string");
    article = other;
    request.source = source;
  }
  if (article == j.end()) return fail(Fault::kBadField, "missing \"text\"");
  if (!article->is_string()) return fail(Fault::kBadField, "\"text\" is not a string");
  if (const auto title = j.find("title"); title != j.end() && !title->is_null()) {
    if (!title->is_string()) return fail(Fault::kBadField, "\"title\" is not a string");
    request.title = std::move(title->get_ref<std::string&>());
  }
  if (const auto length = j.find("length"); length != j.end()) {
    const bool offered = length->is_number_integer() && std::find(std::begin(kLengths), std::end(kLengths),
                                                                  length->get<long long>()) != std::end(kLengths);
    if (!offered) return fail(Fault::kBadLength, "\"length\" is not one of " + LengthList());
    request.length = length->get<int>();
  }
  if (const auto explain = j.find("explain"); explain != j.end()) {
    if (!explain->is_boolean()) return fail(Fault::kBadField, "\"explain\" is not true or false");
    request.explain = explain->get<bool>();
  }
  request.text = std::move(article->get_ref<std::string&>());
  return request;
}

bool SummariseLineInPlace(std::string_view line, std::size_t number, const Defaults& defaults, std::string& out) {
  const std::size_t start = out.size();
  try {
    return SummariseLine(line, number, defaults, out);
  } catch (const std::bad_alloc&) {
    out.resize(start);
    return ErrorLine(std::nullopt, number, "line too large for the memory available", out);
  }
}

bool SummariseJsonLine(std::string&& line, std::size_t number, const Defaults& defaults, std::string& out) {
  const std::size_t size = line.size();
  try {
    line.append(kLinePadding, '\0');
  } catch (const std::bad_alloc&) {
    return ErrorLine(std::nullopt, number, "line too large for the memory available", out);
  }
  return SummariseLineInPlace(std::string_view(line.data(), size), number, defaults, out);
}

std::string JsonString(std::string_view text) { return Dump(Json(text)); }

}  // namespace qilvo::json_lines
