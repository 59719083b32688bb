// engine/session/session.h: the shared state of summarisation runs.
//
// A front end owns one Session and hands it to StartSummary for every press
// of the start button. The session keeps what the window keeps between runs
// (the work tables, WorkText, CharArray); each stage empties the table it
// fills, so a run never sees rows of an earlier run that it has not rebuilt.
// The stages talk to each other only through this object. A session is used
// by one thread at a time; sessions are independent.
#ifndef QILVO_ENGINE_SESSION_SESSION_H_
#define QILVO_ENGINE_SESSION_SESSION_H_

#include <functional>

#include "engine/session/char_list.h"
#include "engine/session/explanation.h"
#include "engine/session/fields.h"
#include "engine/tables/tables.h"
#include "engine/text/text.h"

namespace qilvo::engine {

enum class Language { kNone, kChinese, kEnglish };

// The columns of the three work tables. Column 1 of each is the one
// SortRowsByKey orders by.
enum SentenceColumn : int {
  kSentenceText = 0,     // the sentence; "" for a repeat
  kSentenceScore = 1,    // its score, "1" when the row is made
  kSentenceOrdinal = 2,  // its place in the article, from 1
};
enum KeywordColumn : int {
  kKeywordText = 0,    // the keyword
  kKeywordWeight = 1,  // its weight
};
enum PickColumn : int {
  kPickText = 0,      // a picked sentence
  kPickOrderKey = 1,  // 999999 minus its ordinal: sorted, article order
};

struct Session {
  explicit Session(Fields& fields) : fields(fields) {}
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Text WorkText;
  CharList CharArray;
  Table SentenceTable{3};  // columns: SentenceColumn
  Table KeywordTable{2};   // columns: KeywordColumn
  Table PickTable{2};      // columns: PickColumn
  Fields& fields;
  // Lets the window handle waiting events; the keyword stages call it inside
  // their long loops. Does nothing unless a front end sets it.
  std::function<void()> PumpEvents = [] {};
  // Set to have the stages record why each sentence was or was not picked.
  Explanation* explanation = nullptr;
};

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_SESSION_SESSION_H_
