// engine/run/run.h: the start command, one summarisation run.
#ifndef QILVO_ENGINE_RUN_RUN_H_
#define QILVO_ENGINE_RUN_RUN_H_

#include <cstdint>
#include <string_view>

#include "engine/session/session.h"

namespace qilvo::engine {

// One press of 开始摘要. Copies the article into WorkText, empties the
// summary box, picks the language ("的" means Chinese, else "the" in any
// letter case, also inside words, means English), runs that pipeline and
// writes the status line. A text of neither language ends the run once the
// summary box is emptied, leaving everything else as it was. Returns the
// language that ran.
//   reads   ContentBox (at the start, and again for the status line),
//           TitleBox, the selected length entry
//   writes  WorkText, CharArray, the three tables, SummaryBox, StatusLabel,
//           KeywordLabel (through the stages)
Language StartSummary(Session& s);

// The first half of a pipeline, up to the keyword stage: marks the
// sentences of the article in WorkText, builds and trims SentenceTable,
// rejoins it and normalises it into the keyword text left in WorkText.
void PrepareKeywordText(Session& s, Language language);

// The language a text would be summarised in.
Language DetectLanguage(std::string_view text);

// "原文" N "字，摘要" M "字", from the byte counts of article and summary;
// the Chinese form halves both counts.
Text StatusLine(int64_t article_bytes, int64_t summary_bytes, Language language);

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_RUN_RUN_H_
