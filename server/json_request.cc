// server/json_request.cc: request JSON into runs (INTERIM, see the header).
#include "server/json_request.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

namespace qilvo::server {
namespace {

using Json = nlohmann::json;

// Writes compact JSON with no indentation and non-ASCII left as is; invalid UTF-8 in a string is
// replaced rather than thrown on, so echoing a client's id or an error message into an output line
// cannot throw.
std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// `length` and `explain` are defaults that the object's own fields override. Fields are checked in
// order, text first, and the first bad one is the Problem. A null title counts as absent, and any
// other key, such as "id", is ignored.
std::variant<ArticleRequest, Problem> FromObject(const Json& j, int length, bool explain) {
  if (!j.is_object()) return Problem{ErrorKind::kBadJson, "the body is not a JSON object"};
  ArticleRequest r;
  r.length = length;
  r.explain = explain;
  const auto text = j.find("text");
  if (text == j.end()) return Problem{ErrorKind::kBadField, "missing \"text\""};
  if (!text->is_string()) return Problem{ErrorKind::kBadField, "\"text\" is not a string"};
  r.text = text->get<std::string>();
  if (const auto title = j.find("title"); title != j.end() && !title->is_null()) {
    if (!title->is_string()) return Problem{ErrorKind::kBadField, "\"title\" is not a string"};
    r.title = title->get<std::string>();
  }
  if (const auto l = j.find("length"); l != j.end()) {
    // The value is read as long long before the range check, so 3000000000 is refused rather than
    // narrowed into an int. A float such as 3.0 fails is_number_integer and gets the same message.
    if (!l->is_number_integer() || l->get<long long>() < std::numeric_limits<int>::min() ||
        l->get<long long>() > std::numeric_limits<int>::max()) {
      return Problem{ErrorKind::kBadField, "\"length\" is not a whole number"};
    }
    r.length = l->get<int>();
  }
  if (const auto e = j.find("explain"); e != j.end()) {
    if (!e->is_boolean()) return Problem{ErrorKind::kBadField, "\"explain\" is not true or false"};
    r.explain = e->get<bool>();
  }
  return r;
}

std::variant<Json, Problem> Parse(std::string_view body) {
  try {
    return Json::parse(body);
  } catch (const Json::exception& e) {  // a parse error, or a number out of range
    std::string what = e.what();
    const std::size_t at = what.find("] ");
    return Problem{ErrorKind::kBadJson, "bad JSON: " + (at == std::string::npos ? what : what.substr(at + 2))};
  }
}

}  // namespace

// A single article takes the library's default length and explain off, where a batch line takes
// the defaults its caller passes in.
std::variant<ArticleRequest, Problem> ParseArticleRequest(std::string_view body) {
  std::variant<Json, Problem> j = Parse(body);
  if (const Problem* p = std::get_if<Problem>(&j)) return *p;
  return FromObject(std::get<Json>(j), Options{}.length, false);
}

// *failed starts true so that every early return below reports a failure; only the path that
// produces a summary clears it.
std::string SummariseJsonLine(std::string&& line, std::size_t number, int length, bool explain, bool* failed) {
  *failed = true;
  std::optional<Json> id;
  // The lambda reads `id` when it is called. An error found after the id is read therefore carries
  // it, while an empty line or bad JSON has none.
  const auto error_line = [&](const std::string& message) {
    std::string out = "{";
    if (id) out += "\"id\":" + Dump(*id) + ",";
    return out + "\"line\":" + std::to_string(number) + ",\"error\":" + Dump(Json(message)) + "}";
  };
  // One trailing CR is dropped so CRLF-terminated lines parse. A line of only spaces and tabs is
  // reported as "empty line", not as a JSON error.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.find_first_not_of(" \t") == std::string::npos) return error_line("empty line");
  std::variant<Json, Problem> j = Parse(line);
  if (const Problem* p = std::get_if<Problem>(&j)) return error_line(p->message);
  const Json& object = std::get<Json>(j);
  // The id is taken from any object, even one that then fails FromObject, so its error line can
  // still be matched to the request. It may be any JSON value.
  if (object.is_object()) {
    if (const auto it = object.find("id"); it != object.end()) id = *it;
  }
  std::variant<ArticleRequest, Problem> request = FromObject(object, length, explain);
  if (const Problem* p = std::get_if<Problem>(&request)) return error_line(p->message);
  const ArticleRequest& r = std::get<ArticleRequest>(request);
  const Result<Summary> result = Summarize(r.text, {r.title, r.length, r.explain});
  if (!result) return error_line(result.error().message);
  *failed = false;
  const std::string json = ToJson(*result);
  if (!id) return json;
  // Splices the id in front of the summary's fields by dropping the summary object's first
  // character. For example, id 7 and "{\"summary\":…}" give "{\"id\":7,\"summary\":…}".
  return "{\"id\":" + Dump(*id) + "," + json.substr(1);
}

}  // namespace qilvo::server
