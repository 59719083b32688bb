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

#include <cstddef>
#include <cstdint>

namespace qilvo::engine {

// Writes the GB18030 bytes of scalar value `cp` (not a surrogate, not
// above U+10FFFF) at `out`, which has room for four: how many, 1, 2 or 4;
// 0 only when ICU is missing.
int PutGb18030(uint32_t cp, char* out);

// Reads the GB18030 character at `p` (with `left` bytes there): its scalar
// value into *cp and its length, 1, 2 or 4; 0 when the bytes at `p` start no
// valid sequence.
std::size_t ReadGb18030(const char* p, std::size_t left, uint32_t* cp);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_ENCODING_GB18030_H_
