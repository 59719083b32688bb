#include "engine/keywords/ranking.h"

#include <array>

#include "engine/text/case.h"
#include "engine/text/replace.h"
#include "engine/text/scan.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kKeywordLinePrefix = "\xB9\xD8\xBC\xFC\xB4\xCA\xA3\xBA ";  // "关键词： "

// The headline is normalised like the article's keyword text but by its own
// steps: marks and the single … to spaces (1-16), spaces halved twice
// (17-18), 的 to a space except in 的确, 标的, 目的 (19-23; a 〓 in the
// headline becomes a space too), two terms set apart (24-25). Digits stay.
constexpr ReplacePair kTitleText[] = {
    {"\xA3\xAC", " "},                                      // 1: ， ->  
    {"\xA1\xA2", " "},                                      // 2: 、 ->  
    {"\xA1\xAD", " "},                                      // 3: … ->  
    {"\xA1\xB0", " "},                                      // 4: “ ->  
    {"\xA1\xB1", " "},                                      // 5: ” ->  
    {"\xA3\xBA", " "},                                      // 6: ： ->  
    {"\xA3\xA1", " "},                                      // 7: ！ ->  
    {"\xA1\xAE", " "},                                      // 8: ‘ ->  
    {"\xA1\xAF", " "},                                      // 9: ’ ->  
    {"\xA3\xA8", " "},                                      // 10: （ ->  
    {"\xA3\xA9", " "},                                      // 11: ） ->  
    {"\xA3\xBB", " "},                                      // 12: ； ->  
    {"\xA3\xBF", " "},                                      // 13: ？ ->  
    {",", " "},                                             // 14: , ->  
    {"\xA1\xA1", " "},                                      // 15: 　 ->  
    {"\xA1\xAA", " "},                                      // 16: — ->  
    {"  ", " "},                                            // 17:    ->  
    {"  ", " "},                                            // 18:    ->  
    {"\xB5\xC4", "\xA1\xFE"},                               // 19: 的 -> 〓
    {"\xA1\xFE\xC8\xB7", "\xB5\xC4\xC8\xB7"},               // 20: 〓确 -> 的确
    {"\xB1\xEA\xA1\xFE", "\xB1\xEA\xB5\xC4"},               // 21: 标〓 -> 标的
    {"\xC4\xBF\xA1\xFE", "\xC4\xBF\xB5\xC4"},               // 22: 目〓 -> 目的
    {"\xA1\xFE", " "},                                      // 23: 〓 ->  
    {"\xB8\xC4\xB8\xEF", " \xB8\xC4\xB8\xEF "},             // 24: 改革 ->  改革 
    {"\xD6\xC6\xB6\xC8", " \xD6\xC6\xB6\xC8 "},             // 25: 制度 ->  制度 
};

}  // namespace

void SortKeywordTable(Session& s) { SortRowsByKey(s.KeywordTable); }

void ShowKeywordLine(Session& s, int64_t gate_row) {
  Text line(kKeywordLinePrefix);
  // One gate for all three places: either all three are shown or none.
  if (FindFirst(s.WorkText, GetCell(s.KeywordTable, gate_row, kKeywordText)) != -1) {
    for (int64_t place = 0; place < 3; ++place) {
      line += GetCell(s.KeywordTable, place, kKeywordText);
      line += ' ';
    }
  }
  s.fields.Replace(Field::kKeywordLabel, line);
}

Text NormaliseTitle(std::string_view title) {
  static const ReplacementPlan kPlan(kTitleText);
  return kPlan.Apply(Text(title));
}

void BoostTitleKeywords(Session& s) {
  s.WorkText = NormaliseTitle(s.fields.Read(Field::kTitleBox));
  Table& table = s.KeywordTable;
  // The bytes, folded, that start a character of the headline: a keyword
  // whose first byte folds to none of them is not found there, and is not
  // sought.
  std::array<bool, 256> starts_with{};
  const std::string_view title = s.WorkText;
  for (std::size_t p = 0; p < title.size(); p += CharWidthAt(title, p)) {
    starts_with[static_cast<unsigned char>(FoldByte(title[p]))] = true;
  }
  for (int64_t r = 0; r < RowCount(table); ++r) {
    // A keyword in the headline counts double, once however often it stands there.
    const std::string_view keyword = GetCell(table, r, kKeywordText);
    if (!keyword.empty() && !starts_with[static_cast<unsigned char>(FoldByte(keyword[0]))]) continue;
    if (FindFirst(s.WorkText, keyword) != -1) {
      SetNumber(table, r, kKeywordWeight, GetNumber(table, r, kKeywordWeight) * 2);
    }
  }
  SortKeywordTable(s);
}

}  // namespace qilvo::engine
