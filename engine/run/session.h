// engine/run/session.h: the shared state of summarisation runs.
//
// A front end owns one Session and hands it to StartSummary for every press
// of the start button. The session keeps what the window keeps between runs
// (the work tables, WorkText, CharArray); each stage empties the table it
// fills, so a run never sees rows of an earlier run that it has not rebuilt.
// A session is used by one thread at a time; sessions are independent.
#ifndef QILVO_ENGINE_RUN_SESSION_H_
#define QILVO_ENGINE_RUN_SESSION_H_

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/run/fields.h"
#include "engine/tables/tables.h"
#include "engine/text/text.h"

namespace qilvo {

// The characters of a text, each a one- or two-byte view into the copy of
// the text the list was built from (a lone final lead byte is an entry of
// its own). Holding offsets instead of one string per character keeps a
// 100 MB article's list at four bytes a character.
class CharList {
 public:
  // Rebuilds the list from `text`, character by character from byte 1.
  void Build(std::string_view text);
  void Clear();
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

enum class Language { kNone, kChinese, kEnglish };

struct Session {
  explicit Session(Fields& fields) : fields(fields) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Text WorkText;
  CharList CharArray;
  Table SentenceTable{3};  // sentence, score, ordinal
  Table KeywordTable{2};   // keyword, weight
  Table PickTable{2};      // picked sentence, order key
  Fields& fields;
  // Lets the window handle waiting events; the keyword stages call it inside
  // their long loops. Does nothing unless a front end sets it.
  std::function<void()> PumpEvents = [] {};
};

}  // namespace qilvo

#endif  // QILVO_ENGINE_RUN_SESSION_H_
