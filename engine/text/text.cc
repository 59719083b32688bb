/*
 * Cuts a text to its first or last n bytes, ignoring character boundaries; n is clamped to between
 * zero and the length.
 */
#include "engine/text/text.h"

namespace qilvo::engine {

Text LeftBytes(std::string_view text, int64_t n) {
  if (n <= 0) return Text();
  if (n >= ByteLength(text)) return Text(text);
  return Text(text.substr(0, static_cast<std::size_t>(n)));
}

Text RightBytes(std::string_view text, int64_t n) {
  if (n <= 0) return Text();
  if (n >= ByteLength(text)) return Text(text);
  // Here 0 < n < size, so size - n cannot wrap: for 5 bytes and n = 2 the cut starts at index 3.
  return Text(text.substr(text.size() - static_cast<std::size_t>(n)));
}

}  // namespace qilvo::engine
