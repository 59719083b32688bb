#include "engine/session/char_list.h"

#include <utility>

namespace qilvo::engine {

void CharList::Build(Text text) {
  text_ = std::move(text);
  first_.clear();
  wide_.clear();
  count_ = 0;
  const std::size_t n = text_.size();
  const char* const data = text_.data();
  // At most a block for every 64 bytes (one-byte characters throughout).
  first_.reserve(n / 64 + 1);
  wide_.reserve(n / 64 + 1);
  std::size_t p = 0;
  while (p < n) {
    // One block: up to 64 characters from p.
    first_.push_back(static_cast<uint32_t>(p));
    uint64_t wide = 0;
    unsigned j = 0;
    for (; j < 64 && p < n; ++j) {
      const bool two = IsLeadByte(data[p]) && p + 1 < n;
      wide |= static_cast<uint64_t>(two) << j;
      p += 1 + static_cast<std::size_t>(two);
    }
    wide_.push_back(wide);
    count_ += j;
  }
}

}  // namespace qilvo::engine
