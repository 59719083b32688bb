#include "engine/prepare/chinese_text.h"

#include "engine/text/replace.h"

namespace qilvo::engine {
namespace {

// Sentence marking, in the order the steps run. Steps 2-13 make the comma
// after a reporting verb a full stop, so the reported clause stands alone;
// 14-16 bring ASCII commas, ". " and line breaks to full-width stops; 17-18
// halve runs of stops twice; 19-24 put the mark 〓 behind each sentence end
// (behind a closing quote that follows a full stop directly); 25-26 halve
// runs of marks; 27-28 cut at every space; 29 makes colons commas for the
// leading-clause trim.
constexpr ReplacePair kChineseSentenceMarks[] = {
    {"\xD3\xEB\xB4\xCB\xCD\xAC\xCA\xB1\xA3\xAC", ""},       // 1: 与此同时， -> (deleted)
    {"\xCB\xB5\xA3\xAC", "\xCB\xB5\xA1\xA3"},               // 2: 说， -> 说。
    {"\xD6\xB8\xB3\xF6\xA3\xAC", "\xD6\xB8\xB3\xF6\xA1\xA3"},// 3: 指出， -> 指出。
    {"\xB3\xC6\xA3\xAC", "\xB3\xC6\xA1\xA3"},               // 4: 称， -> 称。
    {"\xB1\xED\xCA\xBE\xA3\xAC", "\xB1\xED\xCA\xBE\xA1\xA3"},// 5: 表示， -> 表示。
    {"\xBD\xA8\xD2\xE9\xA3\xAC", "\xBD\xA8\xD2\xE9\xA1\xA3"},// 6: 建议， -> 建议。
    {"\xCD\xB8\xC2\xB6\xA3\xAC", "\xCD\xB8\xC2\xB6\xA1\xA3"},// 7: 透露， -> 透露。
    {"\xC8\xCF\xCE\xAA\xA3\xAC", "\xC8\xCF\xCE\xAA\xA1\xA3"},// 8: 认为， -> 认为。
    {"\xCF\xFB\xCF\xA2\xA3\xAC", "\xCF\xFB\xCF\xA2\xA1\xA3"},// 9: 消息， -> 消息。
    {"\xCC\xE1\xD0\xD1\xA3\xAC", "\xCC\xE1\xD0\xD1\xA1\xA3"},// 10: 提醒， -> 提醒。
    {"\xC7\xBF\xB5\xF7\xA3\xAC", "\xC7\xBF\xB5\xF7\xA1\xA3"},// 11: 强调， -> 强调。
    {"\xD2\xAA\xC7\xF3\xA3\xAC", "\xD2\xAA\xC7\xF3\xA1\xA3"},// 12: 要求， -> 要求。
    {"\xB1\xA8\xB5\xBC\xA3\xAC", "\xB1\xA8\xB5\xBC\xA1\xA3"},// 13: 报导， -> 报导。
    {",", "\xA3\xAC"},                                      // 14: , -> ，
    {". ", "\xA1\xA3"},                                     // 15: .  -> 。
    {"\x0D\x0A", "\xA1\xA3"},                               // 16: \r\n -> 。
    {"\xA1\xA3\xA1\xA3", "\xA1\xA3"},                       // 17: 。。 -> 。
    {"\xA1\xA3\xA1\xA3", "\xA1\xA3"},                       // 18: 。。 -> 。
    {"\xA1\xA3", "\xA1\xA3\xA1\xFE"},                       // 19: 。 -> 。〓
    {"\xA1\xA3\xA1\xFE\xA1\xB1", "\xA1\xA3\xA1\xB1\xA1\xFE"},// 20: 。〓” -> 。”〓
    {"\xA3\xA1", "\xA3\xA1\xA1\xFE"},                       // 21: ！ -> ！〓
    {"\xA1\xAD\xA1\xAD", "\xA1\xAD\xA1\xAD\xA1\xFE"},       // 22: …… -> ……〓
    {"\xA3\xBF", "\xA3\xBF\xA1\xFE"},                       // 23: ？ -> ？〓
    {"\xA3\xBB", "\xA3\xBB\xA1\xFE"},                       // 24: ； -> ；〓
    {"\xA1\xFE\xA1\xFE", "\xA1\xFE"},                       // 25: 〓〓 -> 〓
    {"\xA1\xFE\xA1\xFE", "\xA1\xFE"},                       // 26: 〓〓 -> 〓
    {"\xA1\xA1", "\xA1\xFE"},                               // 27: 　 -> 〓
    {" ", "\xA1\xFE"},                                      // 28:   -> 〓
    {"\xA3\xBA", "\xA3\xAC"},                               // 29: ： -> ，
};

// The keyword text: punctuation to spaces (1-17), spaces halved twice
// (18-19), 的 to a space except in 的确, 标的, 目的 (20-24, with 〓 as a
// placeholder: the rejoined sentences hold no mark any more), two terms set
// apart (25-26), year digits removed (27-31).
constexpr ReplacePair kChineseKeywordText[] = {
    {"\xA1\xA3", " "},                                      // 1: 。 ->  
    {"\xA3\xAC", " "},                                      // 2: ， ->  
    {"\xA1\xA2", " "},                                      // 3: 、 ->  
    {"\xA1\xAD\xA1\xAD", " "},                              // 4: …… ->  
    {"\xA1\xB0", " "},                                      // 5: “ ->  
    {"\xA1\xB1", " "},                                      // 6: ” ->  
    {"\xA3\xBA", " "},                                      // 7: ： ->  
    {"\xA3\xA1", " "},                                      // 8: ！ ->  
    {"\xA1\xAE", " "},                                      // 9: ‘ ->  
    {"\xA1\xAF", " "},                                      // 10: ’ ->  
    {"\xA3\xA8", " "},                                      // 11: （ ->  
    {"\xA3\xA9", " "},                                      // 12: ） ->  
    {"\xA3\xBB", " "},                                      // 13: ； ->  
    {"\xA3\xBF", " "},                                      // 14: ？ ->  
    {",", " "},                                             // 15: , ->  
    {"\xA1\xA1", " "},                                      // 16: 　 ->  
    {"\xA1\xAA", " "},                                      // 17: — ->  
    {"  ", " "},                                            // 18:    ->  
    {"  ", " "},                                            // 19:    ->  
    {"\xB5\xC4", "\xA1\xFE"},                               // 20: 的 -> 〓
    {"\xA1\xFE\xC8\xB7", "\xB5\xC4\xC8\xB7"},               // 21: 〓确 -> 的确
    {"\xB1\xEA\xA1\xFE", "\xB1\xEA\xB5\xC4"},               // 22: 标〓 -> 标的
    {"\xC4\xBF\xA1\xFE", "\xC4\xBF\xB5\xC4"},               // 23: 目〓 -> 目的
    {"\xA1\xFE", " "},                                      // 24: 〓 ->  
    {"\xB8\xC4\xB8\xEF", " \xB8\xC4\xB8\xEF "},             // 25: 改革 ->  改革 
    {"\xD6\xC6\xB6\xC8", " \xD6\xC6\xB6\xC8 "},             // 26: 制度 ->  制度 
    {"2014", " "},                                          // 27: 2014 ->  
    {"2015", " "},                                          // 28: 2015 ->  
    {"2013", " "},                                          // 29: 2013 ->  
    {"20", " "},                                            // 30: 20 ->  
    {"19", " "},                                            // 31: 19 ->  
};

}  // namespace

std::span<const ReplacePair> ChineseSentenceMarkSteps() { return kChineseSentenceMarks; }
std::span<const ReplacePair> ChineseKeywordTextSteps() { return kChineseKeywordText; }

void MarkChineseSentences(Session& s) {
  static const ReplacementPlan kPlan(kChineseSentenceMarks);
  s.WorkText = kPlan.Apply(std::move(s.WorkText));
}

void NormaliseChineseKeywordText(Session& s) {
  static const ReplacementPlan kPlan(kChineseKeywordText);
  s.WorkText = kPlan.Apply(std::move(s.WorkText));
}

}  // namespace qilvo::engine
