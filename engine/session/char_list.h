// engine/session/char_list.h: CharArray, the characters of a text.
#ifndef QILVO_ENGINE_SESSION_CHAR_LIST_H_
#define QILVO_ENGINE_SESSION_CHAR_LIST_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/text/text.h"

namespace qilvo::engine {

// The characters of a text, each a one- or two-byte view into the copy of
// the text the list was built from (a lone final lead byte is an entry of
// its own). Holding offsets instead of one string per character keeps a
// 100 MB article's list at four bytes a character.
class CharList {
 public:
  // Rebuilds the list from `text`, character by character from byte 1.
  void Build(std::string_view text);
  std::size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const uint32_t begin = starts_[i];
    const uint32_t end = i + 1 < starts_.size() ? starts_[i + 1] : static_cast<uint32_t>(text_.size());
    return std::string_view(text_).substr(begin, end - begin);
  }
  // The text the list was built from, and the 0-based byte where entry i starts.
  const Text& text() const { return text_; }
  uint32_t start(std::size_t i) const { return starts_[i]; }

 private:
  Text text_;
  std::vector<uint32_t> starts_;
};

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_SESSION_CHAR_LIST_H_
