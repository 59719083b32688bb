#include "engine/run/run.h"

#include "engine/keywords/chinese_keywords.h"
#include "engine/keywords/english_keywords.h"
#include "engine/keywords/ranking.h"
#include "engine/prepare/chinese_text.h"
#include "engine/prepare/english_text.h"
#include "engine/prepare/sentence_table.h"
#include "engine/selection/selection.h"
#include "engine/text/number_text.h"
#include "engine/text/scan.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kChineseMarker = "\xB5\xC4";  // 的
constexpr std::string_view kEnglishMarker = "the";
constexpr std::string_view kArticle = "\xD4\xAD\xCE\xC4";         // 原文
constexpr std::string_view kCharsSummary = "\xD7\xD6\xA3\xAC\xD5\xAA\xD2\xAA";  // 字，摘要
constexpr std::string_view kChars = "\xD7\xD6";                   // 字

// The stages run in this order, each on what the one before left. Between
// stages the window may handle waiting events, so that on a huge paste it
// repaints before the keyword passes start pumping and shows the keyword
// line while the sentences are picked (the stages read nothing the window
// changes but the boxes they always read).
void RunChinese(Session& s) {
  PrepareKeywordText(s, Language::kChinese);
  // The keyword stage reads the text from CharArray alone and lets WorkText
  // go at its start: the list takes the text over instead of a copy.
  s.CharArray.Build(std::move(s.WorkText));
  s.PumpEvents();
  ExtractChineseKeywords(s);
  s.PumpEvents();
  BoostTitleKeywords(s);
  SelectChineseSentences(s);
}

void RunEnglish(Session& s) {
  PrepareKeywordText(s, Language::kEnglish);
  s.PumpEvents();
  ExtractEnglishKeywords(s);
  s.PumpEvents();
  BoostTitleKeywords(s);
  SelectEnglishSentences(s);
}

}  // namespace

void PrepareKeywordText(Session& s, Language language) {
  const bool chinese = language == Language::kChinese;
  if (chinese) {
    MarkChineseSentences(s);
  } else {
    MarkEnglishSentences(s);
  }
  s.PumpEvents();
  BuildSentenceTable(s);
  TrimSentenceRows(s, language);
  s.PumpEvents();
  RejoinSentences(s);
  if (chinese) {
    NormaliseChineseKeywordText(s);
  } else {
    NormaliseEnglishKeywordText(s);
  }
}

Language DetectLanguage(std::string_view text) {
  if (FindFirst(text, kChineseMarker) != -1) return Language::kChinese;
  if (FindFirst(text, kEnglishMarker) != -1) return Language::kEnglish;
  return Language::kNone;
}

Text StatusLine(int64_t article_bytes, int64_t summary_bytes, Language language) {
  int64_t n = article_bytes, m = summary_bytes;
  if (language == Language::kChinese) {
    // Characters, not bytes: a Chinese character takes two bytes.
    n = IntFloor(static_cast<double>(n) / 2);
    m = IntFloor(static_cast<double>(m) / 2);
  }
  return Concatenate(kArticle, NumberToText(static_cast<long long>(n)), kCharsSummary,
                     NumberToText(static_cast<long long>(m)), kChars);
}

Language StartSummary(Session& s) {
  s.WorkText = s.fields.Take(Field::kContentBox);
  s.fields.Replace(Field::kSummaryBox, Text());
  s.PumpEvents();
  const Language language = DetectLanguage(s.WorkText);
  if (language == Language::kNone) return language;

  if (language == Language::kChinese) {
    RunChinese(s);
  } else {
    RunEnglish(s);
  }

  // The article is measured again now: text typed while the run let the
  // window handle events counts.
  const int64_t article = s.fields.Length(Field::kContentBox);
  const int64_t summary = s.fields.Length(Field::kSummaryBox);
  s.fields.Replace(Field::kStatusLabel, StatusLine(article, summary, language));
  return language;
}

}  // namespace qilvo::engine
