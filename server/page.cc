// server/page.cc: the page's files, with the length entries filled in.
#include "server/page.h"

#include <array>
#include <string>

#include "engine/session/length_entries.h"
#include "qilvo/qilvo.h"
#include "server/embedded.h"

namespace qilvo::server {
namespace {

// Where index.html wants the selector's entries.
constexpr std::string_view kLengthOptionsMark = "<!--length-options-->";

// Builds one <option> per length entry, in table order, with the entry's character count as its
// value; only the entry equal to kDefaultLength is marked selected.
std::string LengthOptions() {
  std::string out;
  for (const engine::LengthEntry& entry : engine::kLengthEntries) {
    out += "<option value=\"" + std::to_string(entry.characters) + "\"";
    if (entry.characters == kDefaultLength) out += " selected";
    out += ">";
    // Only '<' and '&' are escaped, because the label is element text and not an attribute value.
    for (const char c : entry.label) {  // "<200字 英文x2"
      if (c == '<') {
        out += "&lt;";
      } else if (c == '&') {
        out += "&amp;";
      } else {
        out += c;
      }
    }
    out += "</option>";
  }
  return out;
}

std::string IndexHtml() {
  std::string html(embedded::kIndexHtml);
  const std::size_t at = html.find(kLengthOptionsMark);
  // Only the first mark is replaced; without a mark the page goes out unchanged.
  if (at != std::string::npos) html.replace(at, kLengthOptionsMark.size(), LengthOptions());
  return html;
}

}  // namespace

const PageFile* FindPageFile(std::string_view path) {
  // Built once, at the first call; each body is a view into these statics, so a returned pointer
  // stays valid for the program's life.
  static const std::string index = IndexHtml();
  static const std::array<PageFile, 3> files = {{
      {"/", "text/html; charset=utf-8", index},
      {"/page.css", "text/css; charset=utf-8", embedded::kPageCss},
      {"/page.js", "text/javascript; charset=utf-8", embedded::kPageJs},
  }};
  // The match is exact: a path with its query still on, or "/index.html", finds nothing.
  for (const PageFile& f : files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

}  // namespace qilvo::server
