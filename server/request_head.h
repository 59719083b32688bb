// server/request_head.h: what a request's head says beyond HTTP's framing:
// the path and query parameters of its target, and its media type.
//
// Beast parses the message; these read two of its values. Query parameters
// are percent-decoded ("+" is a space, as forms and curl -G write it) into
// bytes, which may be any bytes: the caller checks them as UTF-8 where it
// needs text. Linear in the input; no state; any thread.
#ifndef QILVO_SERVER_REQUEST_HEAD_H_
#define QILVO_SERVER_REQUEST_HEAD_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qilvo::server {

struct Target {
  std::string_view path;   // up to "?" or "#", as sent
  std::string_view query;  // after "?", up to "#"; "" for none
};
Target SplitTarget(std::string_view target);

// Percent-decodes `text`, "+" as a space. Nothing for a "%" not followed by
// two hex digits.
std::optional<std::string> PercentDecode(std::string_view text);

struct QueryParameter {
  std::string name, value;  // decoded
};
// The parameters of `query` ("a=1&b=&c"), decoded, in order; a name without
// "=" has the value "". Nothing when one does not decode.
std::optional<std::vector<QueryParameter>> ParseQuery(std::string_view query);

// A Content-Type value: "text/plain; charset=GBK" is {"text/plain", "gbk"}.
struct MediaType {
  std::string type;     // lower case, without parameters; "" when absent
  std::string charset;  // lower case, quotes taken off; "" when absent
};
MediaType ParseMediaType(std::string_view content_type);

}  // namespace qilvo::server

#endif  // QILVO_SERVER_REQUEST_HEAD_H_
