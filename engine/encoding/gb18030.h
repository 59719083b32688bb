// engine/encoding/gb18030.h: GB18030 one character at a time, as ICU's
// "gb18030" converter maps it.
//
// ICU decides every code. What a converter costs to set up and to pivot
// through UTF-16 is paid once per character of the Basic Multilingual Plane
// and once per two-byte code, in a process: the answer is remembered, so a
// news article costs a table lookup per character. The memory of answers is
// shared by all threads; each entry is written whole, by whichever thread
// asks first, and every thread that asks gets the same answer. Characters
// outside the Basic Multilingual Plane and four-byte codes, which are rare,
// are asked of ICU each time.
#ifndef QILVO_ENGINE_ENCODING_GB18030_H_
#define QILVO_ENGINE_ENCODING_GB18030_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qilvo::engine {

namespace gb18030_internal {
// Answers remembered, 0 where not asked yet: the packed bytes of each
// character of the Basic Multilingual Plane (first byte lowest), and the
// scalar value + 1 of each two-byte code ((lead - 0x80) * 256 + trail), or
// kInvalid. The inline functions below read them; what they do not know
// goes to ICU through the functions of gb18030.cc.
inline constexpr uint32_t kInvalid = 0xFFFFFFFF;
extern std::atomic<uint32_t> encoded_bmp[0x10000];
extern std::atomic<uint32_t> decoded_two[0x8000];
int PutAsking(uint32_t cp, char* out);
std::size_t ReadAsking(const char* p, std::size_t left, uint32_t* cp);
}  // namespace gb18030_internal

// Writes the GB18030 bytes of scalar value `cp` (not a surrogate, not
// above U+10FFFF) at `out`, which has room for four: how many, 1, 2 or 4;
// 0 only when ICU is missing.
inline int PutGb18030(uint32_t cp, char* out) {
  if (cp < 0x10000) {
    // A two-byte code known already: most of a Chinese text.
    const uint32_t packed = gb18030_internal::encoded_bmp[cp].load(std::memory_order_relaxed);
    if (packed >= 0x100 && packed <= 0xFFFF) {
      out[0] = static_cast<char>(packed & 0xFF);
      out[1] = static_cast<char>(packed >> 8);
      return 2;
    }
  }
  return gb18030_internal::PutAsking(cp, out);
}

// Reads the GB18030 character at `p` (with `left` bytes there): its scalar
// value into *cp and its length, 1, 2 or 4; 0 when the bytes at `p` start no
// valid sequence.
inline std::size_t ReadGb18030(const char* p, std::size_t left, uint32_t* cp) {
  const auto b0 = static_cast<unsigned char>(p[0]);
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  if (left >= 2 && b0 != 0xFF) {
    const auto b1 = static_cast<unsigned char>(p[1]);
    const uint32_t answer =
        gb18030_internal::decoded_two[(b0 - 0x80) * 256 + b1].load(std::memory_order_relaxed);
    if (answer != 0 && answer != gb18030_internal::kInvalid) {
      *cp = answer - 1;
      return 2;
    }
  }
  return gb18030_internal::ReadAsking(p, left, cp);
}

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_ENCODING_GB18030_H_
