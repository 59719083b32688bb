// api/json.cc: a summary as one line of JSON.
//
// Written by hand: the shape is small and fixed, the strings are UTF-8 by
// construction, and the numbers are written in the form the tables store
// them in (a score of 7/3 reads 2.333333333333, not 2.3333333333333335).
#include <charconv>
#include <cmath>

#include "qilvo/qilvo.h"

namespace qilvo {
namespace {

void AppendString(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Whole numbers as integers, others to 13 significant digits: the form a
// score is stored in.
void AppendNumber(std::string& out, double x) {
  char buf[40];
  std::to_chars_result r{};
  if (std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 1e15) {
    r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(x));
  } else if (std::isfinite(x)) {
    r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 13);
  } else {
    out += "null";
    return;
  }
  out.append(buf, r.ptr);
}

void AppendKey(std::string& out, std::string_view key) {
  AppendString(out, key);
  out += ':';
}

template <typename T, typename Fn>
void AppendArray(std::string& out, const std::vector<T>& items, Fn append_item) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    append_item(items[i]);
  }
  out += ']';
}

void AppendSentence(std::string& out, const Sentence& s) {
  out += '{';
  AppendKey(out, "ordinal");
  AppendNumber(out, s.ordinal);
  out += ',';
  AppendKey(out, "text");
  AppendString(out, s.text);
  out += ',';
  AppendKey(out, "score");
  AppendNumber(out, s.score);
  out += ',';
  AppendKey(out, "rank_key");
  AppendNumber(out, s.rank_key);
  out += ',';
  AppendKey(out, "rank");
  AppendNumber(out, s.rank);
  out += ',';
  AppendKey(out, "keywords");
  AppendArray(out, s.keywords, [&out](const std::string& k) { AppendString(out, k); });
  out += ',';
  AppendKey(out, "divisor");
  AppendNumber(out, s.divisor);
  out += ',';
  AppendKey(out, "penalties");
  AppendArray(out, s.penalties, [&out](const Penalty& p) {
    out += '{';
    AppendKey(out, "reason");
    AppendString(out, p.reason);
    out += ',';
    AppendKey(out, "divisor");
    AppendNumber(out, p.divisor);
    out += '}';
  });
  out += ',';
  AppendKey(out, "picked");
  out += s.picked ? "true" : "false";
  if (!s.picked) {
    out += ',';
    AppendKey(out, "reason");
    AppendString(out, s.reason);
  }
  out += '}';
}

}  // namespace

std::string ToJson(const Summary& summary) {
  std::string out;
  out.reserve(256 + summary.summary.size() + summary.keywords.size() * 24);
  out += '{';
  AppendKey(out, "language");
  AppendString(out, LanguageName(summary.language));
  out += ',';
  AppendKey(out, "summary");
  AppendString(out, summary.summary);
  out += ',';
  AppendKey(out, "keyword_line");
  AppendString(out, summary.keyword_line);
  out += ',';
  AppendKey(out, "status_line");
  AppendString(out, summary.status_line);
  out += ',';
  AppendKey(out, "keywords");
  AppendArray(out, summary.keywords, [&out](const Keyword& k) {
    out += '{';
    AppendKey(out, "keyword");
    AppendString(out, k.text);
    out += ',';
    AppendKey(out, "weight");
    AppendNumber(out, k.weight);
    out += '}';
  });
  if (summary.sentences) {
    out += ',';
    AppendKey(out, "sentences");
    AppendArray(out, *summary.sentences, [&out](const Sentence& s) { AppendSentence(out, s); });
  }
  out += '}';
  return out;
}

}  // namespace qilvo
