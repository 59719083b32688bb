// engine/text/text.h: engine text and the byte operations on it that need no
// scan: lengths, lead bytes, joining, comparing, cutting.
//
// Text holds GBK/GB18030 bytes and never a zero byte. Scanning from the first
// byte of the text at hand, a byte >= 0x80 opens a two-byte character; a lone
// final one is a character by itself. Positions are 1-based, lengths are
// bytes, "not found" is -1. Every function is total: odd input gives "", -1
// or 0, never undefined behaviour, and nothing is read past the end.
//
// The other operations have headers of their own, which the stages include
// as they need them: scan.h (character starts, searching, splitting),
// replace.h (ReplaceAll and replacement sequences), number_text.h (numbers
// as text and back), case.h (ASCII letter case).
//
// Costs: each function here takes constant time or one copy of what it
// returns. No state; any thread.
#ifndef QILVO_ENGINE_TEXT_TEXT_H_
#define QILVO_ENGINE_TEXT_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qilvo::engine {

using Text = std::string;

// True when `c` opens a two-byte character (byte value 0x80 or more).
// Takes care of the signed-char trap: compares as unsigned.
inline bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Bytes of the character that starts at 0-based `i` of `text`: 2 for a lead
// byte with a byte after it, else 1.
inline std::size_t CharWidthAt(std::string_view text, std::size_t i) {
  return (IsLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
}

// Number of bytes.
inline int64_t ByteLength(std::string_view text) {
  return static_cast<int64_t>(text.size());
}

// The texts joined in the order given.
template <typename... Parts>
Text Concatenate(const Parts&... parts) {
  Text out;
  out.reserve((std::string_view(parts).size() + ... + 0));
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Exactly the same bytes; letter case counts. Two empty texts are the same.
inline bool SameText(std::string_view a, std::string_view b) { return a == b; }

// The first (last) n bytes, whatever the character boundaries; n <= 0 gives
// "", n at or above the length gives the whole text.
Text LeftBytes(std::string_view text, int64_t n);
Text RightBytes(std::string_view text, int64_t n);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_TEXT_TEXT_H_
