// engine/run/run.h: the start command, one summarisation run.
#ifndef QILVO_ENGINE_RUN_RUN_H_
#define QILVO_ENGINE_RUN_RUN_H_

#include "engine/run/session.h"

namespace qilvo {

// One press of 开始摘要. Copies the article from ContentBox into WorkText,
// empties SummaryBox, picks the language ("的" means Chinese, else "the" in
// any letter case, also inside words, means English), runs that pipeline and
// writes the status line into StatusLabel. A text of neither language ends
// the run after the summary box is emptied, leaving everything else as it
// was. Returns the language that ran.
Language StartSummary(Session& s);

// The language a text would be summarised in.
Language DetectLanguage(std::string_view text);

// "原文" N "字，摘要" M "字", from the byte counts of article and summary;
// the Chinese form halves both counts.
Text StatusLine(int64_t article_bytes, int64_t summary_bytes, Language language);

}  // namespace qilvo

#endif  // QILVO_ENGINE_RUN_RUN_H_
