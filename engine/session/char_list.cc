#include "engine/session/char_list.h"

#include <utility>

namespace qilvo::engine {

void CharList::Build(Text text) {
  text_ = std::move(text);
  first_.clear();
  wide_.clear();
  count_ = 0;
  const std::size_t n = text_.size();
  for (std::size_t p = 0; p < n; ++count_) {
    if ((count_ & 63) == 0) {
      first_.push_back(static_cast<uint32_t>(p));
      wide_.push_back(0);
    }
    if (IsLeadByte(text_[p]) && p + 1 < n) {
      wide_.back() |= uint64_t{1} << (count_ & 63);
      p += 2;
    } else {
      p += 1;
    }
  }
}

}  // namespace qilvo::engine
