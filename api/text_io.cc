// api/text_io.cc: text as files hold it, to UTF-8 and back.
//
// Decoding keeps a byte-order mark, as U+FEFF: the mark is dropped once, by
// Summarize (or by the window as it shows a file), so that a file that
// starts with two marks keeps its second as the text it is.
#include <algorithm>
#include <cctype>
#include <new>

#include "api/errors.h"
#include "engine/encoding/encoding.h"
#include "qilvo/qilvo.h"

namespace qilvo {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

Result<std::string> AsUtf8(std::string_view bytes) {
  const engine::BoundaryError e = engine::CheckUtf8(bytes);
  if (e.kind == engine::BoundaryError::Kind::kNulByte) return api::NulByte(e.offset);
  if (!e.ok()) return api::InvalidEncoding("UTF-8", e.offset);
  return std::string(bytes);
}

// UTF-16 from its byte-order mark on, the mark read as U+FEFF.
Result<std::string> AsUtf16(std::string_view bytes, bool big_endian) {
  std::string utf8;
  const engine::BoundaryError e = engine::DecodeUtf16(bytes, big_endian, &utf8);
  if (e.kind == engine::BoundaryError::Kind::kNulByte) return api::NulByte(e.offset);
  if (!e.ok()) return api::InvalidEncoding("UTF-16", e.offset);
  return utf8;
}

Result<std::string> Decode(std::string_view bytes, Encoding encoding) {
  if (encoding == Encoding::kUtf8) return AsUtf8(bytes);
  if (encoding == Encoding::kAuto) {
    if (bytes.starts_with(kUtf8Bom)) return AsUtf8(bytes);
    if (bytes.starts_with(kUtf16LeBom)) return AsUtf16(bytes, false);
    if (bytes.starts_with(kUtf16BeBom)) return AsUtf16(bytes, true);
  }
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) return api::NulByte(nul);
  if (encoding == Encoding::kAuto) {
    const engine::BoundaryError e = engine::CheckUtf8(bytes);
    if (e.ok()) return std::string(bytes);
    std::size_t first_bad = std::string_view::npos;
    std::string utf8 = engine::DecodeGb18030(bytes, &first_bad);
    if (first_bad != std::string_view::npos) {
      return Error{Error::Kind::kNotText,
                   "neither UTF-8 (invalid " + api::AtByteOffset(e.offset) + ") nor GB18030 (invalid " +
                       api::AtByteOffset(first_bad) + ")",
                   first_bad};
    }
    return utf8;
  }
  // GB18030: a byte that starts no valid sequence shows as U+FFFD.
  return engine::DecodeGb18030(bytes);
}

}  // namespace

std::optional<Encoding> ParseEncodingName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "auto") return Encoding::kAuto;
  if (lower == "utf-8" || lower == "utf8") return Encoding::kUtf8;
  if (lower == "gbk" || lower == "gb18030" || lower == "gb2312" || lower == "cp936") return Encoding::kGb18030;
  return std::nullopt;
}

Result<std::string> DecodeText(std::string_view bytes, Encoding encoding) {
  // By the size alone, before a byte is read.
  if (bytes.size() > kMaxArticleBytes) return api::TooLarge("text", bytes.size());
  try {
    return Decode(bytes, encoding);
  } catch (const std::bad_alloc&) {
    return api::OutOfMemory("text");
  }
}

std::string EncodeGb18030(std::string_view utf8) {
  engine::Text text;
  if (!engine::FromUtf8(utf8, &text).ok()) return std::string();
  return engine::ToGbkOutput(text);
}

}  // namespace qilvo
