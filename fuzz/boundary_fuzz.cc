// The boundary on arbitrary bytes, taken as UTF-8 and as engine text: never
// a crash, failures only with an offset inside the input, and round trips
// where the input is valid.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/encoding/encoding.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// What a valid UTF-8 input should come back as: every line break "\n".
std::string Normalised(std::string_view utf8) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  qilvo::engine::Text text;
  qilvo::engine::BoundaryError error = qilvo::engine::FromUtf8(bytes, &text);
  if (error.ok()) {
    Check(text.find('\0') == qilvo::engine::Text::npos);
    // Every character has a GB18030 code and comes back as itself.
    Check(qilvo::engine::ToUtf8(text) == Normalised(bytes));
  } else {
    Check(text.empty() && error.offset < size);
  }

  // The same bytes as engine text, as a cut or a GB18030 file may leave
  // them (broken characters included; never a NUL): showing them never
  // fails, and the characters that are valid GB18030 survive the way
  // through UTF-8 and back.
  if (bytes.find('\0') == std::string_view::npos) {
    const std::string utf8 = qilvo::engine::ToUtf8(bytes);
    qilvo::engine::Text back;
    Check(qilvo::engine::FromUtf8(utf8, &back).ok());
    if (utf8.find("\xEF\xBF\xBD") == std::string::npos) {
      Check(qilvo::engine::ToUtf8(back) == Normalised(utf8));
    }
    (void)qilvo::engine::ToGbkOutput(bytes);
  }
  return 0;
}
