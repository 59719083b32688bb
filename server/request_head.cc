// server/request_head.cc: a request target's parts and a media type.
#include "server/request_head.h"

#include <algorithm>
#include <boost/beast/http/rfc7230.hpp>
#include <cctype>

namespace qilvo::server {
namespace {

// The value of one hex digit in either case, or -1, which PercentDecode takes as a bad escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // Each byte goes through unsigned char so that bytes above 0x7F reach tolower as non-negative
  // values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Only spaces and tabs are stripped, the whitespace HTTP allows around header values.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

Target SplitTarget(std::string_view target) {
  // The fragment goes first, so a "?" inside it starts no query: "/a#x?y" gives path "/a" and
  // query "". Both parts are views into `target`, which must outlive them.
  if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return {target, {}};
  return {target.substr(0, question), target.substr(question + 1)};
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else {
      // A "%" needs two more bytes after it, so a trailing "%" or "%4" fails.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // For "%41", high 4 and low 1 give the byte 0x41; the loop then steps over both digits.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

std::optional<std::vector<QueryParameter>> ParseQuery(std::string_view query) {
  std::vector<QueryParameter> out;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // Without another "&" the rest is the last pair and the loop ends; a name given twice appears
    // twice, in order.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;  // "a=1&&b=2"
    const std::size_t eq = pair.find('=');
    std::optional<std::string> name = PercentDecode(pair.substr(0, eq));
    // A pair without "=" takes the whole pair as its name and "" as its value.
    std::optional<std::string> value =
        eq == std::string_view::npos ? std::optional<std::string>("") : PercentDecode(pair.substr(eq + 1));
    // One bad escape rejects the whole query rather than dropping its pair.
    if (!name || !value) return std::nullopt;
    out.push_back({std::move(*name), std::move(*value)});
  }
  return out;
}

MediaType ParseMediaType(std::string_view content_type) {
  MediaType out;
  const std::size_t semicolon = content_type.find(';');
  out.type = Lower(Trim(content_type.substr(0, semicolon)));
  if (semicolon == std::string_view::npos) return out;
  // param_list is given the text from the semicolon on, the ";name=value" form it reads; when
  // charset appears twice, the last one is kept.
  for (const auto& param : boost::beast::http::param_list(content_type.substr(semicolon))) {
    if (Lower(param.first) != "charset") continue;
    std::string_view value = param.second;
    // Quotes come off only when both ends carry one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    out.charset = Lower(Trim(value));
  }
  return out;
}

}  // namespace qilvo::server
