// The boundary on arbitrary bytes, taken as UTF-8 and as GBK: never a crash,
// failures only with an offset inside the input, and round trips where the
// input is valid.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/encoding/encoding.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// What a valid UTF-8 input should come back as: no byte-order mark, every
// line break "\n".
std::string Normalised(std::string_view utf8) {
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r') {
      out += '\n';
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

// The code points of well-formed UTF-8.
std::vector<uint32_t> CodePoints(std::string_view utf8) {
  std::vector<uint32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

// A valid UTF-8 input comes back as it went in, but for the few private-use
// characters that GB18030 has no code for: those come back as U+FFFD.
bool SameButUnmappable(std::string_view expected, std::string_view got) {
  const std::vector<uint32_t> want = CodePoints(expected), have = CodePoints(got);
  if (want.size() != have.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const bool private_use = want[i] >= 0xE000 && want[i] <= 0xF8FF;
    if (have[i] != want[i] && !(private_use && have[i] == 0xFFFD)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  qilvo::Text text;
  qilvo::BoundaryError error = qilvo::FromUtf8(bytes, &text);
  if (error.ok()) {
    Check(text.find('\0') == qilvo::Text::npos);
    Check(SameButUnmappable(Normalised(bytes), qilvo::ToUtf8(text)));
  } else {
    Check(text.empty() && error.offset < size);
  }

  error = qilvo::FromGbk(bytes, &text);
  if (error.ok()) {
    Check(text.find('\0') == qilvo::Text::npos);
    const std::string utf8 = qilvo::ToUtf8(text);
    qilvo::Text back;
    Check(qilvo::FromUtf8(utf8, &back).ok());
    // Characters that were valid GB18030 survive the way through UTF-8 (a
    // few have two codes in GB18030 and may come back under the other, and
    // a leading byte-order mark is dropped on the way in).
    if (utf8.find("\xEF\xBF\xBD") == std::string::npos) {
      Check(qilvo::ToUtf8(back) == Normalised(utf8));
    }
    (void)qilvo::ToGbkOutput(text);
  } else {
    Check(text.empty() && error.offset < size);
  }
  return 0;
}
