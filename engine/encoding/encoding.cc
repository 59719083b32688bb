// engine/encoding/encoding.cc: UTF-8 <-> GB18030 through glibc's iconv.
//
// The conversions themselves are iconv's; this file adds what iconv does not
// give: a UTF-8 check that names the first bad byte, the NUL rule, the
// byte-order mark, the line-break rules and a replacement character on the
// way out, so that showing a text can never fail.
#include "engine/encoding/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qilvo {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";         // U+FFFD
constexpr std::string_view kReplacementGb18030 = "\x84\x31\xA4\x37";  // U+FFFD

BoundaryError ErrorAt(BoundaryError::Kind kind, std::size_t offset) {
  BoundaryError e;
  e.kind = kind;
  e.offset = offset;
  return e;
}

// Bytes of the UTF-8 sequence that lead byte `c` opens; 1 for anything else.
std::size_t Utf8SequenceLength(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// Checks that `s` is well-formed UTF-8 without a NUL byte. Offsets in the
// error are those of `s` plus `base`. An ill-formed sequence is reported at
// its first byte: a stray continuation byte, a lead byte that cannot start a
// sequence (C0, C1, F5-FF), a sequence cut short by a wrong byte or by the
// end of the text, an overlong form, a surrogate, or a value above U+10FFFF.
BoundaryError CheckUtf8(std::string_view s, std::size_t base) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == 0) return ErrorAt(BoundaryError::Kind::kNulByte, base + i);
      ++i;
      continue;
    }
    const BoundaryError bad = ErrorAt(BoundaryError::Kind::kInvalidUtf8, base + i);
    uint32_t cp;
    std::size_t len;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return bad;
    }
    if (n - i < len) return bad;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) return bad;
      cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) return bad;
    i += len;
  }
  return BoundaryError{};
}

// Makes every line break CR LF: a lone LF gains a CR before it, a lone CR an
// LF after it. Works in place: the growth is counted first, then the text is
// rewritten from the back, so a large article is not copied again.
void MakeBreaksCrLf(std::string& s) {
  const std::size_t n = s.size();
  std::size_t extra = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) ++extra;
    if (s[i] == '\r' && (i + 1 == n || s[i + 1] != '\n')) ++extra;
  }
  if (extra == 0) return;
  s.resize(n + extra);
  // i reads the old text, j writes the new one; j - i is the growth still to
  // come, so writes never reach a byte that has not been read yet.
  std::size_t i = n;
  std::size_t j = n + extra;
  while (i > 0 && j > i) {
    const char c = s[--i];
    if (c == '\n') {
      s[--j] = '\n';
      s[--j] = '\r';
      if (i > 0 && s[i - 1] == '\r') --i;  // the CR of a CR LF pair
    } else if (c == '\r') {
      // A CR before an LF was taken with its LF above, so this one is lone.
      s[--j] = '\n';
      s[--j] = '\r';
    } else {
      s[--j] = c;
    }
  }
}

// Makes every CR LF a lone LF, in place. Lone CRs and LFs stay.
void MakeCrLfLf(std::string& s) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    s[j++] = s[i];
  }
  s.resize(j);
}

// One iconv conversion descriptor, open for the length of one call.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of `in`. Where iconv cannot take the bytes at the current
  // position (EILSEQ, or EINVAL for a sequence cut by the end), writes
  // `replacement` and skips skip_bad(rest) bytes, at least one. `expected` is
  // a guess at the output size; the buffer doubles when it runs out.
  template <typename SkipBad>
  std::string Convert(std::string_view in, std::size_t expected, std::string_view replacement,
                      SkipBad skip_bad) {
    std::string buf(std::max<std::size_t>(expected, 16), '\0');
    std::size_t used = 0;
    // iconv's signature takes char** but only reads the input.
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    while (src_left > 0) {
      char* dst = buf.data() + used;
      std::size_t dst_left = buf.size() - used;
      const std::size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
      used = buf.size() - dst_left;
      if (r != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        buf.resize(buf.size() * 2);
        continue;
      }
      // EILSEQ or EINVAL: replace the bytes at src and go on after them.
      if (buf.size() - used < replacement.size()) buf.resize(buf.size() * 2);
      std::memcpy(buf.data() + used, replacement.data(), replacement.size());
      used += replacement.size();
      const std::size_t skip =
          std::clamp<std::size_t>(skip_bad(std::string_view(src, src_left)), 1, src_left);
      src += skip;
      src_left -= skip;
    }
    buf.resize(used);
    return buf;
  }

 private:
  iconv_t cd_;
};

}  // namespace

BoundaryError FromUtf8(std::string_view utf8, Text* out) {
  out->clear();
  std::size_t base = 0;
  if (utf8.starts_with(kByteOrderMark)) {
    base = kByteOrderMark.size();
    utf8.remove_prefix(base);
  }
  // Offsets count from the first byte given, the byte-order mark included,
  // so that they point into the file as the user has it.
  BoundaryError e = CheckUtf8(utf8, base);
  if (!e.ok()) return e;

  Converter to_gb18030("GB18030", "UTF-8");
  if (!to_gb18030.ok()) {
    e.kind = BoundaryError::Kind::kUnreadable;
    e.detail = "this system's iconv has no UTF-8 to GB18030 converter";
    return e;
  }
  // The input is well-formed, so iconv refuses only a character GB18030 has
  // no code for in glibc's tables (a few dozen private-use ones whose old
  // codes now stand for standard characters): it becomes U+FFFD.
  *out = to_gb18030.Convert(utf8, utf8.size(), kReplacementGb18030, [](std::string_view rest) {
    return Utf8SequenceLength(static_cast<unsigned char>(rest[0]));
  });
  MakeBreaksCrLf(*out);
  return e;
}

BoundaryError FromGbk(std::string_view gbk, Text* out) {
  out->clear();
  const std::size_t nul = gbk.find('\0');
  if (nul != std::string_view::npos) return ErrorAt(BoundaryError::Kind::kNulByte, nul);
  out->assign(gbk);
  MakeBreaksCrLf(*out);
  return BoundaryError{};
}

std::string ToUtf8(std::string_view text) {
  std::string utf8;
  Converter to_utf8("UTF-8", "GB18030");
  if (to_utf8.ok()) {
    // Each byte iconv cannot read becomes U+FFFD, and reading goes on at the
    // next byte, so a lone lead byte costs one character and no more.
    utf8 = to_utf8.Convert(text, text.size() + text.size() / 2, kReplacementUtf8,
                           [](std::string_view) { return std::size_t{1}; });
  } else {
    // Without a converter only ASCII can be shown as it is.
    for (const char c : text) {
      if (IsLeadByte(c)) {
        utf8.append(kReplacementUtf8);
      } else {
        utf8.push_back(c);
      }
    }
  }
  MakeCrLfLf(utf8);
  return utf8;
}

std::string ToGbkOutput(std::string_view text) {
  std::string gbk(text);
  MakeCrLfLf(gbk);
  return gbk;
}

}  // namespace qilvo
