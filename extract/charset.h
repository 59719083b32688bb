// extract/charset.h: which encoding a page's bytes are in, found as a
// browser finds it, and the page decoded to UTF-8.
//
// The order: a byte-order mark; the charset the caller was given (as an
// HTTP header gives it); a <meta charset> or http-equiv Content-Type found
// by the byte prescan browsers run before parsing (over the first 1,024
// bytes, then over the rest of the page when those held none); valid UTF-8;
// ICU's charset detector; windows-1252, the web's default. Labels mean what
// the WHATWG encoding list says they mean, except that GB2312 and GBK are
// read as GB18030, their superset. No state; any thread.
#ifndef QILVO_EXTRACT_CHARSET_H_
#define QILVO_EXTRACT_CHARSET_H_

#include <optional>
#include <string>
#include <string_view>

namespace qilvo::extract {

// How the encoding was found.
enum class CharsetSource { kBom, kHeader, kMeta, kContent, kDefault };

// "bom", "header", "meta", "content" or "default".
std::string_view CharsetSourceName(CharsetSource source);

struct Charset {
  std::string name;  // the encoding's WHATWG name, e.g. "UTF-8", "GB18030", "windows-1252"
  CharsetSource source = CharsetSource::kDefault;
  std::size_t bom_bytes = 0;  // the byte-order mark's length, which decoding skips
  bool checked_utf8 = false;  // the bytes are known to be well-formed UTF-8
};

// The encoding a label names ("gb2312", " UTF8 ", "latin1"), by the WHATWG
// list; nothing for a label the list lacks or an encoding Qilvo does not
// read (UTF-16 is read only after its byte-order mark).
std::optional<std::string> EncodingForLabel(std::string_view label);

// The page's encoding. `given` is the charset from outside, may be empty.
Charset FindCharset(std::string_view page, std::string_view given);

// The page as UTF-8, each byte that starts no character of `charset` read as
// U+FFFD; nothing when ICU has no converter for it (an installation fault).
// `charset` is what FindCharset found: UTF-8 found in the content is known
// to be valid and is not checked again.
std::optional<std::string> DecodePage(std::string_view page, const Charset& charset);

}  // namespace qilvo::extract

#endif  // QILVO_EXTRACT_CHARSET_H_
