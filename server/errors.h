// server/errors.h: how qilvo-server says no.
//
// Every error is a JSON body, {"error": {"kind": ..., "message": ...,
// "offset": N}}, with a status that fits it: the kinds the library reports
// (invalid_utf8, nul_byte, ...) and those of HTTP itself (not_found,
// body_too_large, overloaded, ...). `offset` counts bytes from 0 and is
// there only where one byte is to blame. The table below is the one list of
// kinds: the handler, the connection and /openapi.json's test read it.
// No state; any thread.
#ifndef QILVO_SERVER_ERRORS_H_
#define QILVO_SERVER_ERRORS_H_

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qilvo/qilvo.h"

namespace qilvo::server {

using Response = boost::beast::http::response<boost::beast::http::string_body>;

enum class ErrorKind {
  // The article, as the library finds it
  kInvalidUtf8,     // 400: not UTF-8 where UTF-8 is required
  kNulByte,         // 400: a NUL byte, binary data
  kNotText,         // 400: bytes of no encoding Qilvo reads
  kInvalidLength,   // 400: a length Qilvo does not offer
  kTooLarge,        // 413: more than Qilvo takes (kMaxArticleBytes)
  kOutOfMemory,     // 413: more than the server's memory holds
  kInternal,        // 503: the library is not installed whole
  kNotHtml,         // 400: a page that is empty or binary data
  kNoArticle,       // 422: a web page on which nothing reads as an article
  // The request
  kBadRequest,      // 400: not HTTP
  kBadJson,         // 400: the body is not one JSON object
  kBadField,        // 400: a field or query parameter of the wrong kind, or missing
  kIncompleteBody,  // 400: the body ended before its Content-Length
  kUnauthorized,    // 401: no key, or the wrong one
  kNotFound,        // 404
  kMethodNotAllowed,  // 405, with Allow
  kLengthRequired,  // 411: a body without Content-Length or chunks
  kBodyTooLarge,    // 413: over --max-body
  kUnsupportedMediaType,  // 415: a Content-Type or charset the route does not read
  kHeaderTooLarge,  // 431
  kOverloaded,      // 503, with Retry-After: the queue of work is full
  // A "url", with --fetch (server/link_fetch.h)
  kFetchDisabled,   // 403: the server was not started with --fetch
  kFetchRefused,    // 403: a scheme or an address the server does not go to
  kFetchFailed,     // 502: the site's answer, or its absence
  kFetchTimeout,    // 504: the site took too long
};

struct ErrorKindInfo {
  ErrorKind kind;
  std::string_view name;  // as the body says it
  boost::beast::http::status status;
};

// Every kind, in the order above.
std::span<const ErrorKindInfo> ErrorKinds();
const ErrorKindInfo& Info(ErrorKind kind);

// An error the client gets.
struct Problem {
  ErrorKind kind;
  std::string message;  // one line, in English, saying what to change
  std::optional<std::size_t> offset = std::nullopt;
};

// A library error as the server reports it.
Problem FromApiError(const Error& error);

// The response for `problem`: its status, a JSON body with its
// Content-Type and Content-Length, for HTTP/1.`version` (10 or 11).
Response ErrorResponse(const Problem& problem, unsigned version = 11);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_ERRORS_H_
