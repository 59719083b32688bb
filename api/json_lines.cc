// api/json_lines.cc: requests read with simdjson where they are plain and
// with nlohmann::json where they are not, answers written with Qilvo's
// writer.
#include "api/json_lines.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "api/json_writer.h"
#include "api/length_list.h"
#include "api/request_reader.h"

namespace qilvo::json_lines {
namespace {

using Json = nlohmann::json;

// A JSON value as compact text, any invalid UTF-8 replaced.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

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
  const Result<Summary> result = Summarize(std::move(request.text), options);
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

  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception& e) {
    // nlohmann's messages: "[json.exception.parse_error.101] parse error at
    // line 1, column 5: ...", "[json.exception.out_of_range.406] number
    // overflow parsing '1e400'".
    const std::string what = e.what();
    const std::size_t at = what.find("] ");
    return fail(Fault::kBadJson, "bad JSON: " + (at == std::string::npos ? what : what.substr(at + 2)));
  }
  if (!j.is_object()) return fail(Fault::kBadJson, "not a JSON object");
  if (const auto id = j.find("id"); id != j.end()) request.id = Dump(*id);

  const auto article = j.find("text");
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
