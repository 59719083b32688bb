// Tests for the Chinese replacement sequences: marking the sentence ends of
// an article, and turning the rejoined sentences into the keyword text.
#include "engine/prepare/chinese_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/session/fields.h"
#include "engine/session/session.h"
#include "tests/prepare/stage_testing.h"

namespace qilvo::engine {
namespace {

using testing::ExpectStage;
using testing::StageCase;

// The sentence mark the stage writes at each cut; in every expected text below it follows the
// character that ends the piece, or comes before a closing quote that then opens the next piece.
constexpr std::string_view kMark = "\xA1\xFE";        // 〓
constexpr std::string_view kStop = "\xA1\xA3";        // 。
constexpr std::string_view kComma = "\xA3\xAC";       // ，
constexpr std::string_view kEnum = "\xA1\xA2";        // 、
constexpr std::string_view kColon = "\xA3\xBA";       // ：
constexpr std::string_view kExcl = "\xA3\xA1";        // ！
constexpr std::string_view kQuestion = "\xA3\xBF";    // ？
constexpr std::string_view kSemicolon = "\xA3\xBB";   // ；
// This is one character of two bytes, so …… is two of these; the cases show that a single one ends
// nothing, and that a run of three is marked after the first two.
constexpr std::string_view kEll = "\xA1\xAD";         // … (one character)
constexpr std::string_view kOpenQuote = "\xA1\xB0";   // “
constexpr std::string_view kCloseQuote = "\xA1\xB1";  // ”
constexpr std::string_view kOpenSingle = "\xA1\xAE";  // ‘
constexpr std::string_view kCloseSingle = "\xA1\xAF"; // ’
constexpr std::string_view kOpen = "\xA3\xA8";        // （
constexpr std::string_view kClose = "\xA3\xA9";       // ）
constexpr std::string_view kIdeoSpace = "\xA1\xA1";   // 　
constexpr std::string_view kDash = "\xA1\xAA";        // —
constexpr std::string_view kDe = "\xB5\xC4";          // 的
// 的确, 标的 and 目的 all hold 的, but the keyword text keeps them whole, so the case of 的 before 的确
// shows that only the free 的 turns into a space.
constexpr std::string_view kIndeed = "\xB5\xC4\xC8\xB7";   // 的确
constexpr std::string_view kTarget = "\xB1\xEA\xB5\xC4";   // 标的
constexpr std::string_view kPurpose = "\xC4\xBF\xB5\xC4";  // 目的
// 改革 and 制度 are the two words the keyword text sets apart with a space on each side.
constexpr std::string_view kReform = "\xB8\xC4\xB8\xEF";   // 改革
constexpr std::string_view kSystem = "\xD6\xC6\xB6\xC8";   // 制度
constexpr std::string_view kYear = "\xC4\xEA";             // 年
constexpr std::string_view kSay = "\xCB\xB5";              // 说
constexpr std::string_view kState = "\xB1\xED\xCA\xBE";    // 表示
constexpr std::string_view kAsk = "\xCE\xCA";              // 问
constexpr std::string_view kGood = "\xBA\xC3";             // 好
constexpr std::string_view kHe = "\xCB\xFB";               // 他
constexpr std::string_view kGo = "\xD7\xDF";               // 走
// 与此同时 followed by ， is deleted together with the comma; without the comma the phrase stays.
constexpr std::string_view kMeanwhile = "\xD3\xEB\xB4\xCB\xCD\xAC\xCA\xB1";  // 与此同时

// The twelve reporting words after which a comma ends the sentence, each
// with its name for failure messages.
struct Named {
  const char* name;
  std::string_view bytes;
};
// Each word is tested as ab, word, ，, cd and must come out as ab, word, 。, mark, cd: the comma
// becomes a full stop and the cut follows it.
constexpr Named kReportingWords[] = {
    {"说", "\xCB\xB5"},          {"指出", "\xD6\xB8\xB3\xF6"}, {"称", "\xB3\xC6"},
    {"表示", "\xB1\xED\xCA\xBE"}, {"建议", "\xBD\xA8\xD2\xE9"}, {"透露", "\xCD\xB8\xC2\xB6"},
    {"认为", "\xC8\xCF\xCE\xAA"}, {"消息", "\xCF\xFB\xCF\xA2"}, {"提醒", "\xCC\xE1\xD0\xD1"},
    {"强调", "\xC7\xBF\xB5\xF7"}, {"要求", "\xD2\xAA\xC7\xF3"}, {"报导", "\xB1\xA8\xB5\xBC"},
};

// Joins any mix of literals, std::string and string_view constants into one string, viewing each
// part as a string_view and appending the parts left to right; with no parts it returns an empty
// string.
template <typename... Parts>
std::string J(const Parts&... parts) {
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Gives n copies of t end to end; an n of zero or less gives an empty string.
std::string Repeat(std::string_view t, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += t;
  return out;
}

TEST(MarkChineseSentencesTest, ReportingWords) {
  std::vector<StageCase> cases;
  for (const Named& word : kReportingWords) {
    cases.push_back({std::string(word.name) + "， ends the sentence",
                     J("ab", word.bytes, kComma, "cd"), J("ab", word.bytes, kStop, kMark, "cd")});
  }
  cases.push_back({"与此同时， is deleted", J("ab", kMeanwhile, kComma, "cd"), "abcd"});
  cases.push_back({"与此同时 without a comma stays", J("ab", kMeanwhile, "cd"),
                   J("ab", kMeanwhile, "cd")});
  cases.push_back({"another word keeps its comma", J("ab", kAsk, kComma, "cd"),
                   J("ab", kAsk, kComma, "cd")});
  // This case and the next fix an order: ： and an ASCII comma turn into ， only after the
  // reporting-word cut has run, since a ， already standing after 表示 or 说 would be cut.
  cases.push_back({"表示： is not cut, its colon reads ，", J("ab", kState, kColon, "cd"),
                   J("ab", kState, kComma, "cd")});
  cases.push_back({"an ASCII comma after 说 is not cut", J("ab", kSay, ",", "cd"),
                   J("ab", kSay, kComma, "cd")});
  // Two cuts in one text: 。” keeps the quote in its sentence and puts the mark after it, then 说，
  // becomes 说。 with a second mark before 走.
  cases.push_back({"a quoted sentence, then a reporting word",
                   J(kOpenQuote, kGood, kStop, kCloseQuote, kHe, kSay, kComma, kGo),
                   J(kOpenQuote, kGood, kStop, kCloseQuote, kMark, kHe, kSay, kStop, kMark, kGo)});
  ExpectStage(MarkChineseSentences, cases);
}

TEST(MarkChineseSentencesTest, SentenceEnds) {
  // CR LF counts only as a pair, and after 。 it adds no second stop; a lone CR or LF stays. Unlike
  // English, a point between digits stays. An ASCII space becomes a mark, so 。 followed by a space
  // gives two marks, while three typed marks after ！ come down to one. The last case requires
  // matches at character starts: the bytes of 。 that straddle 啊 and ０ are left alone.
  const std::vector<StageCase> cases = {
      {"ASCII full stop and space", "ab. cd", J("ab", kStop, kMark, "cd")},
      {"a point inside a number stays", "ab3.5cd", "ab3.5cd"},
      {"ASCII comma reads ，", "ab,cd", J("ab", kComma, "cd")},
      {"CR LF ends a sentence", "ab\r\ncd", J("ab", kStop, kMark, "cd")},
      {"a bare LF stays", "ab\ncd", "ab\ncd"},
      {"a bare CR stays", "ab\rcd", "ab\rcd"},
      {"。 at the end of a line: one stop, one mark", J("ab", kStop, "\r\ncd"),
       J("ab", kStop, kMark, "cd")},
      {"paragraphs apart by a blank line", J("ab", kStop, "\r\n\r\ncd"),
       J("ab", kStop, kMark, "cd")},
      {"a run of five stops leaves two", J("ab", Repeat(kStop, 5), "cd"),
       J("ab", kStop, kMark, kStop, kMark, "cd")},
      {"a quote after 。 stays in its sentence", J("ab", kStop, kCloseQuote, "cd"),
       J("ab", kStop, kCloseQuote, kMark, "cd")},
      {"a quote after ！ starts the next piece", J("ab", kExcl, kCloseQuote, "cd"),
       J("ab", kExcl, kMark, kCloseQuote, "cd")},
      {"a quote after ？ starts the next piece", J("ab", kQuestion, kCloseQuote, "cd"),
       J("ab", kQuestion, kMark, kCloseQuote, "cd")},
      {"a quote after ； starts the next piece", J("ab", kSemicolon, kCloseQuote, "cd"),
       J("ab", kSemicolon, kMark, kCloseQuote, "cd")},
      {"a quote after …… starts the next piece", J("ab", kEll, kEll, kCloseQuote, "cd"),
       J("ab", kEll, kEll, kMark, kCloseQuote, "cd")},
      {"…… ends a sentence", J("ab", kEll, kEll, "cd"), J("ab", kEll, kEll, kMark, "cd")},
      {"a single … does not", J("ab", kEll, "cd"), J("ab", kEll, "cd")},
      {"three … are marked after the first two", J("ab", Repeat(kEll, 3), "cd"),
       J("ab", kEll, kEll, kMark, kEll, "cd")},
      {"？ and ；", J("ab", kQuestion, "cd", kSemicolon, "ef"),
       J("ab", kQuestion, kMark, "cd", kSemicolon, kMark, "ef")},
      {"two ideographic spaces at a paragraph head", J(kIdeoSpace, kIdeoSpace, "ab"),
       J(kMark, kMark, "ab")},
      {"an ASCII space", "a b", J("a", kMark, "b")},
      {"a space after 。 makes a second mark", J("ab", kStop, " cd"),
       J("ab", kStop, kMark, kMark, "cd")},
      {"runs of marks are halved twice", J("ab", kExcl, kMark, kMark, kMark),
       J("ab", kExcl, kMark)},
      {"： reads ，", J("ab", kColon, "cd"), J("ab", kComma, "cd")},
      // 啊０: B0 A1 then A3 B0, the bytes of 。 across the two characters.
      {"stop bytes across two characters", "\xB0\xA1\xA3\xB0", "\xB0\xA1\xA3\xB0"},
  };
  ExpectStage(MarkChineseSentences, cases);
}

TEST(NormaliseChineseKeywordTextTest, Punctuation) {
  // These are the seventeen marks the keyword text turns into a space, among them the ASCII comma
  // and …… as a two-character unit; each is tested alone between ab and cd.
  constexpr Named kBlanked[] = {
      {"。", kStop},        {"，", kComma},       {"、", kEnum},
      {"……", "\xA1\xAD\xA1\xAD"}, {"“", kOpenQuote}, {"”", kCloseQuote},
      {"：", kColon},       {"！", kExcl},        {"‘", kOpenSingle},
      {"’", kCloseSingle},  {"（", kOpen},        {"）", kClose},
      {"；", kSemicolon},   {"？", kQuestion},    {",", ","},
      {"ideographic space", kIdeoSpace},          {"—", kDash},
  };
  std::vector<StageCase> cases;
  for (const Named& mark : kBlanked) {
    cases.push_back({std::string(mark.name) + " becomes a space", J("ab", mark.bytes, "cd"),
                     "ab cd"});
  }
  // Runs of these spaces shrink, but not to one space: two marks give one space and five give two,
  // as the next case fixes.
  cases.push_back({"two marks leave one space", J("ab", kStop, kComma, "cd"), "ab cd"});
  cases.push_back({"five marks leave two spaces",
                   J("ab", kStop, kComma, kEnum, kOpenQuote, kCloseQuote, "cd"), "ab  cd"});
  cases.push_back({"a single … stays", J("ab", kEll, "cd"), J("ab", kEll, "cd")});
  ExpectStage(NormaliseChineseKeywordText, cases);
}

TEST(NormaliseChineseKeywordTextTest, WordsAndDigits) {
  // 的 is blanked after the spaces from punctuation have been collapsed, so 。 then 的 leaves two
  // spaces. The years 2013, 2014 and 2015, and then any 19 or 20, each become one space: 2016年
  // becomes " 16年", 1190 keeps its outer digits as "1 0", and 1920 ends as two spaces. Letters
  // such as GDP are untouched.
  const std::vector<StageCase> cases = {
      {"的 becomes a space", J("ab", kDe, "cd"), "ab cd"},
      {"spaces made by 的 are not collapsed", J("ab", kStop, kDe, "cd"), "ab  cd"},
      {"的确 stays", J("ab", kIndeed, "cd"), J("ab", kIndeed, "cd")},
      {"标的 stays", J("ab", kTarget, "cd"), J("ab", kTarget, "cd")},
      {"目的 stays", J("ab", kPurpose, "cd"), J("ab", kPurpose, "cd")},
      {"的 before 的确", J("ab", kDe, kIndeed), J("ab ", kIndeed)},
      // 〉摹: A1 B5 then C4 A1, the bytes of 的 across the two characters.
      {"的 bytes across two characters", "\xA1\xB5\xC4\xA1", "\xA1\xB5\xC4\xA1"},
      {"改革 set apart", J("ab", kReform, "cd"), J("ab ", kReform, " cd")},
      {"制度 set apart", J("ab", kSystem, "cd"), J("ab ", kSystem, " cd")},
      {"2014", J("2014", kYear), J(" ", kYear)},
      {"2015", J("2015", kYear), J(" ", kYear)},
      {"2013", J("2013", kYear), J(" ", kYear)},
      {"20 inside another year", J("2016", kYear), J(" 16", kYear)},
      {"19 inside a number", "1190", "1 0"},
      {"20 goes before 19", "1920", "  "},
      {"20 at the end", "120", "1 "},
      {"letters stay", "GDP", "GDP"},
  };
  ExpectStage(NormaliseChineseKeywordText, cases);
}

}  // namespace
}  // namespace qilvo::engine
