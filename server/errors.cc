// server/errors.cc: the error kinds, their statuses, their JSON.
#include "server/errors.h"

#include <boost/beast/http/field.hpp>
#include <iterator>
#include <nlohmann/json.hpp>

namespace qilvo::server {
namespace {

namespace http = boost::beast::http;

// The library's kinds keep the library's names.
const ErrorKindInfo kKinds[] = {
    {ErrorKind::kInvalidUtf8, ErrorKindName(Error::Kind::kInvalidUtf8), http::status::bad_request},
    {ErrorKind::kNulByte, ErrorKindName(Error::Kind::kNulByte), http::status::bad_request},
    {ErrorKind::kNotText, ErrorKindName(Error::Kind::kNotText), http::status::bad_request},
    {ErrorKind::kInvalidLength, ErrorKindName(Error::Kind::kInvalidLength), http::status::bad_request},
    {ErrorKind::kTooLarge, ErrorKindName(Error::Kind::kTooLarge), http::status::payload_too_large},
    {ErrorKind::kOutOfMemory, ErrorKindName(Error::Kind::kOutOfMemory), http::status::payload_too_large},
    {ErrorKind::kInternal, ErrorKindName(Error::Kind::kInternal), http::status::service_unavailable},
    {ErrorKind::kNotHtml, ErrorKindName(Error::Kind::kNotHtml), http::status::bad_request},
    {ErrorKind::kNoArticle, ErrorKindName(Error::Kind::kNoArticle), http::status::unprocessable_entity},
    {ErrorKind::kBadRequest, "bad_request", http::status::bad_request},
    {ErrorKind::kBadJson, "bad_json", http::status::bad_request},
    {ErrorKind::kBadField, "bad_field", http::status::bad_request},
    {ErrorKind::kIncompleteBody, "incomplete_body", http::status::bad_request},
    {ErrorKind::kUnauthorized, "unauthorized", http::status::unauthorized},
    {ErrorKind::kNotFound, "not_found", http::status::not_found},
    {ErrorKind::kMethodNotAllowed, "method_not_allowed", http::status::method_not_allowed},
    {ErrorKind::kLengthRequired, "length_required", http::status::length_required},
    {ErrorKind::kBodyTooLarge, "body_too_large", http::status::payload_too_large},
    {ErrorKind::kUnsupportedMediaType, "unsupported_media_type", http::status::unsupported_media_type},
    {ErrorKind::kHeaderTooLarge, "header_too_large", http::status::request_header_fields_too_large},
    {ErrorKind::kOverloaded, "overloaded", http::status::service_unavailable},
    {ErrorKind::kFetchDisabled, "fetch_disabled", http::status::forbidden},
    {ErrorKind::kFetchRefused, "fetch_refused", http::status::forbidden},
    {ErrorKind::kFetchFailed, "fetch_failed", http::status::bad_gateway},
    {ErrorKind::kFetchTimeout, "fetch_timeout", http::status::gateway_timeout},
};

// How long a refused client should wait before it tries again, in seconds.
constexpr const char* kRetryAfterSeconds = "1";

}  // namespace

// The span covers the whole table, one row per ErrorKind, in the order the enum declares them.
std::span<const ErrorKindInfo> ErrorKinds() { return kKinds; }

// Finds the row by a linear scan over the 25 rows; since every ErrorKind has a row, the scan
// returns for any valid kind.
const ErrorKindInfo& Info(ErrorKind kind) {
  for (const ErrorKindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  // Indexing by the enum's value works only because the table keeps the enum's order: kInternal is
  // the seventh enumerator, so index 6 is its 503 row.
  return kKinds[static_cast<std::size_t>(ErrorKind::kInternal)];
}

// Maps the library's kind to the server kind of the same name; starting from kInternal means a
// library kind the switch does not name is reported as internal (503). The message and the byte
// offset pass through unchanged.
Problem FromApiError(const Error& error) {
  ErrorKind kind = ErrorKind::kInternal;
  switch (error.kind) {
    case Error::Kind::kInvalidUtf8: kind = ErrorKind::kInvalidUtf8; break;
    case Error::Kind::kNulByte: kind = ErrorKind::kNulByte; break;
    case Error::Kind::kNotText: kind = ErrorKind::kNotText; break;
    case Error::Kind::kInvalidLength: kind = ErrorKind::kInvalidLength; break;
    case Error::Kind::kTooLarge: kind = ErrorKind::kTooLarge; break;
    case Error::Kind::kOutOfMemory: kind = ErrorKind::kOutOfMemory; break;
    case Error::Kind::kInternal: kind = ErrorKind::kInternal; break;
    case Error::Kind::kNotHtml: kind = ErrorKind::kNotHtml; break;
    case Error::Kind::kNoArticle: kind = ErrorKind::kNoArticle; break;
  }
  return Problem{kind, error.message, error.offset};
}

// Builds the response from the table row. For example, {kNotFound, "nothing at /x"} gives a 404
// whose body is {"error":{"kind":"not_found","message":"nothing at /x"}} and a newline. "offset"
// appears only when the problem carries one.
Response ErrorResponse(const Problem& problem, unsigned version) {
  const ErrorKindInfo& info = Info(problem.kind);
  nlohmann::json detail = {{"kind", info.name}, {"message", problem.message}};
  if (problem.offset) detail["offset"] = *problem.offset;
  Response response{info.status, version};
  response.set(http::field::content_type, "application/json");
  // Only overloaded answers get Retry-After, and only unauthorized answers get WWW-Authenticate,
  // naming the Bearer scheme that KeyMatches reads.
  if (problem.kind == ErrorKind::kOverloaded) response.set(http::field::retry_after, kRetryAfterSeconds);
  if (problem.kind == ErrorKind::kUnauthorized) response.set(http::field::www_authenticate, "Bearer");
  // Compact output; the replace handler turns bytes that are not UTF-8 into U+FFFD rather than
  // throwing, since a message may echo bytes taken from the request, such as a query value or a
  // Content-Type.
  response.body() = nlohmann::json{{"error", std::move(detail)}}.dump(-1, ' ', false,
                                                                      nlohmann::json::error_handler_t::replace) +
                    "\n";
  // Sets Content-Length from the finished body, so the connection can keep the stream open for a
  // next request.
  response.prepare_payload();
  return response;
}

}  // namespace qilvo::server
