// engine/encoding/encoding.cc: UTF-8 <-> GB18030 through ICU.
//
// The conversions themselves are ICU's "gb18030" converter, the same table
// edition both ways (GB18030-2005 in Debian 12's ICU 72), which gives every
// Unicode scalar value a code and reads every valid GB18030 sequence back to
// the value it came from. This file adds what the converter does not give: a
// UTF-8 check that names the first bad byte, the NUL rule, the byte-order
// mark, the line-break rules, and a replacement character for each byte of
// engine text that does not start a valid sequence, so that showing a text
// can never fail and never swallows the bytes after a bad one.
#include "engine/encoding/encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qilvo::engine {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";         // U+FFFD

BoundaryError ErrorAt(BoundaryError::Kind kind, std::size_t offset) {
  BoundaryError e;
  e.kind = kind;
  e.offset = offset;
  return e;
}

// Checks that `s` is well-formed UTF-8 without a NUL byte. Offsets in the
// error are those of `s` plus `base`. An ill-formed sequence is reported at
// its first byte: a stray continuation byte, a lead byte that cannot start a
// sequence (C0, C1, F5-FF), a sequence cut short by a wrong byte or by the
// end of the text, an overlong form, a surrogate, or a value above U+10FFFF.
BoundaryError CheckUtf8At(std::string_view s, std::size_t base) {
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

// One ICU converter, open for the length of one call (a converter holds
// the state of a conversion and must not be shared between threads).
class Converter {
 public:
  explicit Converter(const char* name) : converter_(ucnv_open(name, &status_)) {}
  ~Converter() {
    if (converter_) ucnv_close(converter_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return U_SUCCESS(status_) && converter_; }
  UConverter* get() const { return converter_; }

 private:
  UErrorCode status_ = U_ZERO_ERROR;
  UConverter* converter_;
};

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Well-formed UTF-8 to GB18030 through a pivot, a piece at a time, so that a
// huge article is never held a third time in UTF-16. False only when ICU
// fails, which its complete table does not on well-formed input.
bool Utf8ToGb18030(std::string_view utf8, std::string* out) {
  Converter from_utf8("UTF-8"), to_gb18030("gb18030");
  if (!from_utf8.ok() || !to_gb18030.ok()) return false;
  // GB18030 takes at most two bytes per UTF-8 byte (a two-byte UTF-8
  // character may need four), and for Chinese a third fewer.
  out->resize(std::max<std::size_t>(utf8.size() + utf8.size() / 8, 16));
  UChar pivot[4096];
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  const char* source = utf8.data();
  char* target = out->data();
  bool reset = true;
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(to_gb18030.get(), from_utf8.get(), &target, out->data() + out->size(), &source,
                   utf8.data() + utf8.size(), pivot, &pivot_source, &pivot_target, pivot + std::size(pivot),
                   reset, /*flush=*/true, &status);
    reset = false;
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      const std::size_t used = static_cast<std::size_t>(target - out->data());
      out->resize(out->size() * 2);
      target = out->data() + used;
      continue;
    }
    if (U_FAILURE(status)) return false;
    break;
  }
  out->resize(static_cast<std::size_t>(target - out->data()));
  return true;
}

}  // namespace

BoundaryError CheckUtf8(std::string_view text) { return CheckUtf8At(text, 0); }

std::string DecodeGb18030(std::string_view bytes, std::size_t* first_bad) {
  if (first_bad) *first_bad = std::string_view::npos;
  if (IsAscii(bytes)) return std::string(bytes);
  std::string utf8;
  utf8.reserve(bytes.size() + bytes.size() / 2);
  Converter gb18030("gb18030");
  if (!gb18030.ok()) {
    // Without a converter only ASCII can be shown as it is.
    for (const char c : bytes) {
      if (IsLeadByte(c)) {
        utf8.append(kReplacementUtf8);
      } else {
        utf8.push_back(c);
      }
    }
    return utf8;
  }
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(gb18030.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

  // The converter writes UTF-16 into `units`, which is turned into UTF-8 a
  // buffer at a time. A buffer may end between the two halves of a
  // surrogate pair; the first half then waits at the front for the second.
  UChar units[8192];
  std::size_t carried = 0;
  const auto flush_units = [&](UChar* end, bool last) {
    UChar* keep = end;
    if (!last && end > units && U16_IS_LEAD(end[-1])) --keep;
    const std::size_t at = utf8.size();
    utf8.resize(at + 3 * static_cast<std::size_t>(keep - units));  // at most three bytes a unit
    int32_t written = 0;
    UErrorCode e = U_ZERO_ERROR;
    u_strToUTF8WithSub(utf8.data() + at, static_cast<int32_t>(utf8.size() - at), &written, units,
                       static_cast<int32_t>(keep - units), 0xFFFD, nullptr, &e);
    utf8.resize(at + static_cast<std::size_t>(written));
    carried = static_cast<std::size_t>(end - keep);
    if (carried) units[0] = *keep;
  };
  const char* source = bytes.data();
  const char* const limit = bytes.data() + bytes.size();
  while (source < limit) {
    UChar* target = units + carried;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(gb18030.get(), &target, units + std::size(units), &source, limit, nullptr, /*flush=*/true,
                   &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      flush_units(target, false);
      continue;
    }
    flush_units(target, true);
    if (U_SUCCESS(status)) continue;
    // The converter stopped behind the bytes it could not read: one U+FFFD
    // for their first byte, and reading starts again right after it.
    char invalid[32];
    int8_t invalid_length = sizeof invalid;
    UErrorCode e = U_ZERO_ERROR;
    ucnv_getInvalidChars(gb18030.get(), invalid, &invalid_length, &e);
    const char* bad = std::max(source - (U_SUCCESS(e) ? invalid_length : 1), bytes.data());
    if (first_bad && *first_bad == std::string_view::npos) *first_bad = static_cast<std::size_t>(bad - bytes.data());
    utf8.append(kReplacementUtf8);
    source = bad + 1;
    ucnv_reset(gb18030.get());
  }
  return utf8;
}


BoundaryError FromUtf8(std::string_view utf8, Text* out) {
  out->clear();
  std::size_t base = 0;
  if (utf8.starts_with(kByteOrderMark)) {
    base = kByteOrderMark.size();
    utf8.remove_prefix(base);
  }
  // Offsets count from the first byte given, the byte-order mark included,
  // so that they point into the file as the user has it.
  BoundaryError e = CheckUtf8At(utf8, base);
  if (!e.ok()) return e;

  if (IsAscii(utf8)) {
    out->assign(utf8);
  } else if (!Utf8ToGb18030(utf8, out)) {
    out->clear();
    e.kind = BoundaryError::Kind::kUnreadable;
    e.detail = "ICU's gb18030 converter is missing or failed";
    return e;
  }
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
  std::string utf8 = DecodeGb18030(text);
  MakeCrLfLf(utf8);
  return utf8;
}

BoundaryError DecodeUtf16(std::string_view bytes, bool big_endian, std::string* out) {
  out->clear();
  out->reserve(bytes.size() + bytes.size() / 2);
  const auto unit_at = [&](std::size_t i) {
    const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<uint32_t>(big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0));
  };
  const auto fail = [out](BoundaryError::Kind kind, std::size_t offset) {
    out->clear();
    return ErrorAt(kind, offset);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    uint32_t cp = unit_at(i);
    if (cp == 0) return fail(BoundaryError::Kind::kNulByte, i);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(BoundaryError::Kind::kInvalidUtf16, i);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const uint32_t low = i + 3 < bytes.size() ? unit_at(i + 2) : 0;
      if (low < 0xDC00 || low > 0xDFFF) return fail(BoundaryError::Kind::kInvalidUtf16, i);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  if (i < bytes.size()) return fail(BoundaryError::Kind::kInvalidUtf16, i);  // an odd last byte
  return BoundaryError{};
}

std::string ToGbkOutput(std::string_view text) {
  std::string gbk(text);
  MakeCrLfLf(gbk);
  return gbk;
}

}  // namespace qilvo::engine
