// api/text_io.cc: text as files hold it, to UTF-8 and back.
#include <algorithm>
#include <cctype>
#include <new>

#include "engine/encoding/encoding.h"
#include "qilvo/qilvo.h"

namespace qilvo {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

Error Refuse(Error::Kind kind, std::string message, std::size_t offset) {
  return Error{kind, std::move(message), offset};
}

Error NulByte(std::size_t offset) {
  return Refuse(Error::Kind::kNulByte, "NUL byte at byte " + std::to_string(offset), offset);
}

// UTF-8 after a byte-order mark of `skip` bytes (offsets count from the
// first byte given).
Result<std::string> AsUtf8(std::string_view bytes, std::size_t skip) {
  const engine::BoundaryError e = engine::CheckUtf8(bytes.substr(skip));
  if (e.kind == engine::BoundaryError::Kind::kNulByte) return NulByte(skip + e.offset);
  if (!e.ok()) {
    return Refuse(Error::Kind::kInvalidUtf8, "invalid UTF-8 at byte " + std::to_string(skip + e.offset),
                  skip + e.offset);
  }
  return std::string(bytes.substr(skip));
}

Result<std::string> AsUtf16(std::string_view bytes, bool big_endian) {
  std::string utf8;
  const engine::BoundaryError e = engine::DecodeUtf16(bytes.substr(2), big_endian, &utf8);
  if (e.kind == engine::BoundaryError::Kind::kNulByte) return NulByte(2 + e.offset);
  if (!e.ok()) {
    return Refuse(Error::Kind::kInvalidUtf8, "invalid UTF-16 at byte " + std::to_string(2 + e.offset),
                  2 + e.offset);
  }
  return utf8;
}

Result<std::string> Decode(std::string_view bytes, Encoding encoding) {
  if (encoding == Encoding::kUtf8) return AsUtf8(bytes, bytes.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0);
  if (encoding == Encoding::kAuto) {
    if (bytes.starts_with(kUtf8Bom)) return AsUtf8(bytes, kUtf8Bom.size());
    if (bytes.starts_with(kUtf16LeBom)) return AsUtf16(bytes, false);
    if (bytes.starts_with(kUtf16BeBom)) return AsUtf16(bytes, true);
  }
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) return NulByte(nul);
  if (encoding == Encoding::kAuto) {
    const engine::BoundaryError e = engine::CheckUtf8(bytes);
    if (e.ok()) return std::string(bytes);
    std::size_t first_bad = std::string_view::npos;
    std::string utf8 = engine::DecodeGb18030(bytes, &first_bad);
    if (first_bad != std::string_view::npos) {
      return Refuse(Error::Kind::kNotText,
                    "neither UTF-8 (invalid at byte " + std::to_string(e.offset) + ") nor GB18030 (invalid at byte " +
                        std::to_string(first_bad) + ")",
                    first_bad);
    }
    return utf8;
  }
  // GB18030: a byte that starts no valid sequence shows as U+FFFD.
  std::string utf8 = engine::DecodeGb18030(bytes);
  if (utf8.starts_with(kUtf8Bom)) utf8.erase(0, kUtf8Bom.size());
  return utf8;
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
  try {
    return Decode(bytes, encoding);
  } catch (const std::bad_alloc&) {
    return Error{Error::Kind::kOutOfMemory, "text too large for the memory available", std::nullopt};
  }
}

std::string EncodeGb18030(std::string_view utf8) {
  engine::Text text;
  if (!engine::FromUtf8(utf8, &text).ok()) return std::string();
  return engine::ToGbkOutput(text);
}

}  // namespace qilvo
