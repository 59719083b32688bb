// api/json_writer.h: Qilvo's JSON writer, for the library's summaries and the
// lines and bodies the front ends build around them.
//
// Writers append to the caller's string, so a front end writes a result
// straight into its output buffer. Strings are taken as UTF-8 and written as
// they are, with escapes only for '"', '\\' and the control characters below
// 0x20 (\n, \r, \t, \b, \f by name, the others as \u00XX): the escaping
// nlohmann::json's dump uses on valid UTF-8, so the two write the same bytes.
// Text that may not be valid UTF-8 (file names, parser messages) goes
// through nlohmann::json with replacement instead (api/json_lines.h). Numbers
// are written as Qilvo's tables store them: whole numbers as integers, others
// to 13 significant digits (a score of 7/3 reads 2.333333333333), NaN and the
// infinities as null.
//
// Costs: one pass over each string, eight bytes at a time, copying runs of
// plain bytes whole; no allocation beyond the output's own growth. Header only, so the shared
// library and the static front-end libraries each compile their own copy
// (hidden, never exported). No state; any thread, one writer per output
// string.
#ifndef QILVO_API_JSON_WRITER_H_
#define QILVO_API_JSON_WRITER_H_

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qilvo::json {

// The length of the run at the start of `s` that needs no escape: no '"',
// no '\\', no byte below 0x20. Eight bytes at a time, each word tested for
// those bytes at once (the bit tricks of "has a zero byte" and "has a byte
// less than n"), then byte by byte from the word that holds one.
inline std::size_t PlainRun(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  const auto has_zero = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (((w - kOnes * 0x20) & ~w & kHighs) | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) break;
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == '"' || c == '\\') break;
  }
  return i;
}

// Appends `s` as a JSON string, quotes included. Runs of bytes that need
// no escape are copied whole.
inline void AppendString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (;;) {
    const std::size_t run = PlainRun(s);
    out.append(s.data(), run);
    if (run == s.size()) break;
    const char c = s[run];
    s.remove_prefix(run + 1);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        out += "\\u00";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
    }
  }
  out += '"';
}

// Appends `x`: below 1e15 a whole number as an integer, others to 13
// significant digits; NaN and the infinities as null.
inline void AppendNumber(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += "null";
    return;
  }
  char buf[40];
  const std::to_chars_result r = x == std::floor(x) && std::fabs(x) < 1e15
                                     ? std::to_chars(buf, buf + sizeof buf, static_cast<long long>(x))
                                     : std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 13);
  out.append(buf, r.ptr);
}

// One JSON object, written member by member into `out`; the writer puts
// the braces and commas itself:
//
//   json::ObjectWriter o(out);
//   o.String("keyword", "bridge").Number("weight", 6);
//   o.Close();                                   // {"keyword":"bridge","weight":6}
//
// Keys are the writer's own names, which need no escape (REQUIRES: no '"',
// '\\' or control character): they are written as they are, unscanned.
// Close once, last.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // Members written already, as JSON text ("\"id\":7,\"line\":2"); nothing
  // when empty.
  ObjectWriter& Members(std::string_view members) {
    if (members.empty()) return *this;
    Separate();
    out_ += members;
    return *this;
  }
  // A member whose value is JSON text written already.
  ObjectWriter& Raw(std::string_view key, std::string_view value) {
    Key(key);
    out_ += value;
    return *this;
  }
  ObjectWriter& String(std::string_view key, std::string_view value) {
    Key(key);
    AppendString(out_, value);
    return *this;
  }
  ObjectWriter& Number(std::string_view key, double value) {
    Key(key);
    AppendNumber(out_, value);
    return *this;
  }
  ObjectWriter& Bool(std::string_view key, bool value) {
    Key(key);
    out_ += value ? "true" : "false";
    return *this;
  }
  // An array member: append_item(out, item) writes each item.
  template <typename Items, typename AppendItem>
  ObjectWriter& Array(std::string_view key, const Items& items, AppendItem&& append_item) {
    Key(key);
    out_ += '[';
    bool first = true;
    for (const auto& item : items) {
      if (!first) out_ += ',';
      first = false;
      append_item(out_, item);
    }
    out_ += ']';
    return *this;
  }
  void Close() { out_ += '}'; }

 private:
  void Separate() {
    if (!empty_) out_ += ',';
    empty_ = false;
  }
  void Key(std::string_view key) {
    assert(PlainRun(key) == key.size());
    Separate();
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }

  std::string& out_;
  bool empty_ = true;
};

// `"key":value` as member text, for ObjectWriter::Members and AppendJson's
// leading members; `value` is JSON text written already.
inline std::string Member(std::string_view key, std::string_view value) {
  std::string out;
  out.reserve(key.size() + value.size() + 3);
  AppendString(out, key);
  out += ':';
  out += value;
  return out;
}

}  // namespace qilvo::json

#endif  // QILVO_API_JSON_WRITER_H_
