#include "engine/session/char_list.h"

namespace qilvo::engine {

void CharList::Build(std::string_view text) {
  text_.assign(text);
  starts_.clear();
  std::size_t count = 0;
  for (std::size_t p = 0; p < text.size(); p += CharWidthAt(text, p)) ++count;
  starts_.reserve(count);  // exactly, so a huge article's list is never doubled
  for (std::size_t p = 0; p < text.size(); p += CharWidthAt(text, p)) {
    starts_.push_back(static_cast<uint32_t>(p));
  }
}

}  // namespace qilvo::engine
