// engine/encoding/encoding.h: the boundary between the outside world's text
// (UTF-8, as Qt and files give it) and engine text (GB18030 bytes, which
// equal GBK for every character GBK has and keep the characters GBK lacks).
//
// This is the only place that converts. On the way in every line break (CR
// LF, lone LF, lone CR) becomes CR LF, as a Windows edit box gives it; on the
// way out CR LF becomes "\n". Failures exist only here, where bytes come in.
#ifndef QILVO_ENGINE_ENCODING_ENCODING_H_
#define QILVO_ENGINE_ENCODING_ENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/text/text.h"

namespace qilvo::engine {

struct BoundaryError {
  enum class Kind { kNone, kInvalidUtf8, kInvalidUtf16, kNulByte, kUnreadable };
  Kind kind = Kind::kNone;
  std::size_t offset = 0;  // first bad byte, 0-based
  std::string detail;      // file name or OS reason
  bool ok() const { return kind == Kind::kNone; }
};

// UTF-8 -> engine text, line breaks made CR LF. Invalid UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF) or a NUL byte fail with the offset of the first bad byte,
// counted from the first byte given; on failure *out is empty. Every other
// character has a GB18030 code and comes back from ToUtf8 as itself, U+FEFF
// included wherever it stands: a byte-order mark belongs to the bytes of a
// file, and whoever reads one drops it before the text comes here.
BoundaryError FromUtf8(std::string_view utf8, Text* out);

// Engine text -> UTF-8, CR LF made "\n". Never fails: bytes that are not
// valid GB18030 (a lone lead byte left by a cut, say) become U+FFFD.
std::string ToUtf8(std::string_view text);

// Checks that `text` is well-formed UTF-8 without a NUL byte; a failure
// gives the offset of the first bad byte.
BoundaryError CheckUtf8(std::string_view text);

// GB18030 bytes (GBK and GB2312 included) as UTF-8, line breaks as they are.
// Each byte that starts no valid sequence becomes U+FFFD, and reading goes
// on at the next byte. `first_bad`, when given, receives the offset of the
// first such byte, or npos when every byte was read.
std::string DecodeGb18030(std::string_view bytes, std::size_t* first_bad = nullptr);

// GB18030 bytes straight into engine text: exactly what FromUtf8 makes of
// DecodeGb18030's UTF-8, in one pass and without the UTF-8 between. Each
// character is read and written again in its own GB18030 form, line breaks
// become CR LF, and each byte that starts no valid sequence becomes U+FFFD
// (its offset in *first_bad, when given, as DecodeGb18030 gives it). The
// bytes must hold no NUL: refuse those first. A U+FEFF stays, as in FromUtf8.
void FromGb18030(std::string_view bytes, Text* out, std::size_t* first_bad = nullptr);

// UTF-16 as UTF-8 (a byte-order mark comes through as U+FEFF). A lone surrogate or an odd
// last byte fails (kInvalidUtf16), a NUL character fails (kNulByte), each
// with the offset of its first byte; on failure *out is empty.
BoundaryError DecodeUtf16(std::string_view bytes, bool big_endian, std::string* out);

// Engine text -> GBK/GB18030 bytes for output, CR LF made "\n".
std::string ToGbkOutput(std::string_view text);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_ENCODING_ENCODING_H_
