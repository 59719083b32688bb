// api/errors.h: the errors the public API reports, each worded once.
//
// A message is one line of English. A position in it is a byte offset
// counted from 0, "at byte offset 7", the same number as Error::offset; the
// window, which speaks Chinese, turns it into an ordinal of its own. No
// state; any thread.
#ifndef QILVO_API_ERRORS_H_
#define QILVO_API_ERRORS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "qilvo/qilvo.h"

namespace qilvo::api {

// "at byte offset 7".
inline std::string AtByteOffset(std::size_t offset) { return "at byte offset " + std::to_string(offset); }

// "invalid UTF-8 at byte offset 7"; `encoding` names what the bytes broke.
inline Error InvalidEncoding(std::string_view encoding, std::size_t offset) {
  return Error{Error::Kind::kInvalidUtf8, "invalid " + std::string(encoding) + " " + AtByteOffset(offset), offset};
}

// "NUL byte at byte offset 3".
inline Error NulByte(std::size_t offset) {
  return Error{Error::Kind::kNulByte, "NUL byte " + AtByteOffset(offset), offset};
}

// "article of 1073741825 bytes is larger than the 1 GiB Qilvo takes";
// `what` names the text.
static_assert(kMaxArticleBytes % (std::size_t{1} << 30) == 0, "the limit is said in whole GiB");
inline Error TooLarge(std::string_view what, std::size_t bytes) {
  return Error{Error::Kind::kTooLarge,
               std::string(what) + " of " + std::to_string(bytes) + " bytes is larger than the " +
                   std::to_string(kMaxArticleBytes >> 30) + " GiB Qilvo takes",
               std::nullopt};
}

// "text of more than 1 GiB is larger than Qilvo takes": for a stream that
// gives no size, read only up to the limit.
inline std::string TooLargeUnsized(std::string_view what) {
  return std::string(what) + " of more than " + std::to_string(kMaxArticleBytes >> 30) +
         " GiB is larger than Qilvo takes";
}

// "article too large for the memory available".
inline Error OutOfMemory(std::string_view what) {
  return Error{Error::Kind::kOutOfMemory, std::string(what) + " too large for the memory available", std::nullopt};
}

// The same error with `prefix` before its message ("headline: ").
inline Error WithPrefix(Error error, std::string_view prefix) {
  error.message.insert(0, prefix);
  return error;
}

}  // namespace qilvo::api

#endif  // QILVO_API_ERRORS_H_
