// server/json_request.h: the JSON a client sends, read into a run.
//
// INTERIM: the one place the server reads request JSON. The JSON-lines
// handling of qilvo-cli --jsonl is moving out of cli/ into a library beside
// the API; once it is there, both functions below become calls into it, so
// that the batch route writes exactly what qilvo-cli --jsonl writes.
//
// nlohmann::json; linear in the body; no state; any thread.
#ifndef QILVO_SERVER_JSON_REQUEST_H_
#define QILVO_SERVER_JSON_REQUEST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "qilvo/qilvo.h"
#include "server/errors.h"

namespace qilvo::server {

// One article to summarise: {"text": ..., "title": ..., "length": ...,
// "explain": ...}, text required.
struct ArticleRequest {
  std::string text;
  std::string title;
  int length = Options{}.length;
  bool explain = false;
};
std::variant<ArticleRequest, Problem> ParseArticleRequest(std::string_view body);

// One line of a batch, {..., "id": ...}, as its output line (no line
// break): the summary's JSON with the id first, or {"id": ..., "line": N,
// "error": ...}. `length` and `explain` are the defaults for lines that do
// not say. Sets *failed for an error line.
std::string SummariseJsonLine(std::string&& line, std::size_t number, int length, bool explain, bool* failed);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_JSON_REQUEST_H_
