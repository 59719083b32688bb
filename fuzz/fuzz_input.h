// fuzz/fuzz_input.h: turns a fuzzer's bytes into engine text, and into
// JSON-lines requests built to a shape.
#ifndef QILVO_FUZZ_FUZZ_INPUT_H_
#define QILVO_FUZZ_FUZZ_INPUT_H_

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qilvo::fuzz {

// Engine text never holds a zero byte: the front ends refuse it. Arbitrary
// bytes are taken as they are otherwise, broken characters included.
inline std::string WithoutZeros(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (c != '\0') out += c;
  }
  return out;
}

// A request line as RequestLineBuilder made it.
struct RequestLine {
  std::string line;                 // without a line break
  std::optional<std::size_t> past;  // the bracket that opens level limit + 1, if any
  std::optional<std::size_t> fault;  // the first value nlohmann refuses (1e400, bytes not UTF-8...), if any
  bool edited = false;              // bytes changed after building: `past` may no longer hold
};

// A JSON-lines request from the fuzzer's bytes, shaped as requests are
// rather than as random bytes: an object of up to eight members ("text",
// "title", "length", "explain", "id", others, escaped names, names twice),
// each value of any JSON type: the literals, numbers that are and are not
// lengths (and one too large for a double), strings from a few bytes to
// hundreds of KB (escapes, surrogates, Chinese, brackets and quotes inside,
// raw bytes that are not UTF-8), and arrays and objects nested a few
// levels, around 64 (where the fast reader gives up), around the limit, or
// 70,000 deep. Sometimes the top is not an object, a byte-order mark or
// spaces come first, or a few bytes are edited once it is built. Builds
// iteratively: no recursion over the nesting it makes.
class RequestLineBuilder {
 public:
  RequestLineBuilder(FuzzedDataProvider& in, int limit) : in_(in), limit_(limit) {}

  RequestLine Build() {
    if (in_.ConsumeBool() && in_.ConsumeBool()) out_.line += "\xEF\xBB\xBF";
    Space();
    if (in_.ConsumeIntegralInRange(0, 15) == 0) {
      Value();  // not an object
    } else {
      Open('{');
      const int members = in_.ConsumeIntegralInRange(0, 8);
      for (int i = 0; i < members; ++i) {
        if (i > 0) out_.line += ',';
        Space();
        static constexpr const char* kNames[] = {"text", "text", "id", "title", "length", "explain", "x",
                                                 "t\\u0065xt", ""};
        const char* name = kNames[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames) - 1)];
        out_.line += '"' + std::string(name) + "\":";
        Space();
        if (std::string_view(name) == "text" && in_.ConsumeBool()) {
          String();
        } else {
          Value();
        }
        Space();
      }
      Close('}');
    }
    Space();
    if (in_.ConsumeIntegralInRange(0, 31) == 0) out_.line += '\r';
    Edit();
    return std::move(out_);
  }

 private:
  void Space() {
    static constexpr const char* kSpaces[] = {"", "", "", " ", "\t", " \r "};
    out_.line += kSpaces[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kSpaces) - 1)];
  }

  void Fault() {
    if (!out_.fault) out_.fault = out_.line.size();
  }

  void Open(char bracket) {
    if (++depth_ > limit_ && !out_.past) out_.past = out_.line.size();
    out_.line += bracket;
  }
  void Close(char bracket) {
    --depth_;
    out_.line += bracket;
  }

  void Scalar() {
    static constexpr const char* kScalars[] = {"null", "true", "false", "0", "-0", "200", "300", "400", "500",
                                               "250", "7", "-1.5e3", "2.5", "200.0", "2e2", "1e400",
                                               "123456789012345678901234567890"};
    if (in_.ConsumeBool()) {
      String();
    } else {
      const std::string_view scalar = kScalars[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kScalars) - 1)];
      if (scalar == "1e400") Fault();
      out_.line += scalar;
    }
  }

  // A string of pieces, each repeated up to 2^k times.
  void String() {
    static constexpr std::string_view kPieces[] = {
        "the bridge opened. ", "The mayor said the bridge would open. ", "新桥今天通车了。", "\\n", "\\\"",
        "\\\\", "\\u00e9", "\\ud83d\\ude00", "\\ud800", "[{]}:,", "\\/", "caf\xE9", "\x01", "\\u0000"};
    out_.line += '"';
    const int pieces = in_.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < pieces; ++i) {
      const std::string_view piece = kPieces[in_.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)];
      if (piece == "\\ud800" || piece == "caf\xE9" || piece == "\x01") Fault();  // no low surrogate follows
      const int repeat = 1 << in_.ConsumeIntegralInRange(0, 11);
      for (int r = 0; r < repeat; ++r) out_.line += piece;
    }
    out_.line += '"';
  }

  // A value: a scalar, or a spine of arrays and objects around one,
  // with a scalar before the next level now and then.
  void Value() {
    if (in_.ConsumeBool()) return Scalar();
    int levels = 0;
    switch (in_.ConsumeIntegralInRange(0, 7)) {
      case 0: case 1: case 2: levels = in_.ConsumeIntegralInRange(1, 8); break;
      case 3: levels = in_.ConsumeIntegralInRange(60, 70); break;
      case 4: case 5: levels = limit_ + in_.ConsumeIntegralInRange(-8, 8); break;
      case 6: levels = in_.ConsumeIntegralInRange(1000, 1100); break;
      default: levels = 70000; break;
    }
    const bool siblings = in_.ConsumeBool();
    std::vector<char> closers;
    bool comma = false;  // the innermost level wants a value after its comma
    for (int i = 0; i < levels; ++i) {
      const bool object = in_.ConsumeBool();
      Open(object ? '{' : '[');
      closers.push_back(object ? '}' : ']');
      comma = siblings && in_.ConsumeIntegralInRange(0, 7) == 0;
      if (comma) {
        if (object) out_.line += "\"s\":";
        Scalar();
        out_.line += ',';
      }
      if (object) out_.line += "\"a\":";
    }
    if (closers.empty() || closers.back() == '}' || comma || in_.ConsumeBool()) Scalar();
    for (; !closers.empty(); closers.pop_back()) Close(closers.back());
  }

  // Up to three bytes inserted, replaced or removed.
  void Edit() {
    if (!in_.ConsumeBool() || !in_.ConsumeBool()) return;
    static constexpr std::string_view kBytes = "{}[]\":,\\ 0tfnue.-\x80";
    for (int i = in_.ConsumeIntegralInRange(1, 3); i > 0; --i) {
      const std::size_t at = in_.ConsumeIntegralInRange<std::size_t>(0, out_.line.size());
      const char c = kBytes[in_.ConsumeIntegralInRange<std::size_t>(0, kBytes.size() - 1)];
      switch (in_.ConsumeIntegralInRange(0, 2)) {
        case 0: out_.line.insert(at, 1, c); break;
        case 1: if (at < out_.line.size()) out_.line[at] = c; break;
        default: if (at < out_.line.size()) out_.line.erase(at, 1); break;
      }
    }
    out_.edited = true;
  }

  FuzzedDataProvider& in_;
  const int limit_;
  RequestLine out_;
  int depth_ = 0;
};

}  // namespace qilvo::fuzz

#endif  // QILVO_FUZZ_FUZZ_INPUT_H_
