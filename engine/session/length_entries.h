// engine/session/length_entries.h: the four entries of the length selector
// (组合框1) and the summary bounds they stand for, written here once: the
// selection stages read the bounds, the window the entries' labels, and the
// public API the entry of the length it is given. The lengths callers ask
// for are the public header's (qilvo/qilvo.h).
#ifndef QILVO_ENGINE_SESSION_LENGTH_ENTRIES_H_
#define QILVO_ENGINE_SESSION_LENGTH_ENTRIES_H_

#include <cstdint>
#include <iterator>
#include <string_view>

namespace qilvo::engine {

struct LengthEntry {
  int characters;         // the Chinese bound in characters, as the label says
  int64_t english_bytes;  // the English bound in bytes: twice the characters
  std::string_view label; // the selector's text for the entry, UTF-8
};

inline constexpr LengthEntry kLengthEntries[] = {
    {200, 400, "<200字 英文x2"},
    {300, 600, "<300字 英文x2"},
    {400, 800, "<400字 英文x2"},
    {500, 1000, "<500字 英文x2"},
};
inline constexpr int kLengthEntryCount = static_cast<int>(std::size(kLengthEntries));

// The bounds when no entry is selected (index -1) or the index is unknown.
inline constexpr int kUnselectedChineseCharacters = 300;
inline constexpr int64_t kUnselectedEnglishBytes = 400;

// The index of the entry for `characters` (200, 300, 400 or 500), or -1.
constexpr int LengthIndexOf(int characters) {
  for (int i = 0; i < kLengthEntryCount; ++i) {
    if (kLengthEntries[i].characters == characters) return i;
  }
  return -1;
}

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_SESSION_LENGTH_ENTRIES_H_
