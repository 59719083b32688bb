// Tests for the English replacement sequences: marking the sentence ends of
// an article, and turning the rejoined sentences into the keyword text.
#include "engine/prepare/english_text.h"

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

// This is the same two-byte mark the Chinese stage writes; M below puts it wherever an expected
// text has a ~.
constexpr std::string_view kMark = "\xA1\xFE";  // 〓

// The words the keyword text drops between two spaces.
constexpr std::string_view kStopWords[] = {
    "of", "a", "the", "or", "in", "to", "and", "an", "with", "that", "by", "for", "as",
    "having", "on", "from", "who", "is", "used", "one", "not", "s", "any", "at", "be",
    "which", "something", "being", "into", "he", "are", "she", "what", "it", "its", "than",
    "has", "but", "said",
};

// The text with every "~" written as the sentence mark.
std::string M(std::string_view t) {
  std::string out;
  for (char c : t) {
    // Each ~ byte becomes both mark bytes and every other byte is copied as it is, so the expected
    // texts hold no real tilde.
    if (c == '~') {
      out += kMark;
    } else {
      out += c;
    }
  }
  return out;
}

// In the expected texts below, "~" stands for the sentence mark.
TEST(MarkEnglishSentencesTest, Contractions) {
  // 's followed by a space becomes " is", and 't followed by a space becomes two spaces and "not",
  // so don't go turns into "don  not go". Before a point, a comma or a line break, either form
  // stays, and a CR LF after it then turns into a point and a mark.
  ExpectStage(MarkEnglishSentences, {
      {"'s before a space", "it's good", "it is good"},
      {"possessive 's too", "John's car", "John is car"},
      {"'s before a full stop stays", "it's.", M("it's.~")},
      {"'s before a comma stays", "it's, good", "it's, good"},
      {"'t before a space", "don't go", "don  not go"},
      {"'s then 't", "isn't it's", "isn  not it's"},
      {"'t before a full stop stays", "can't.", M("can't.~")},
      {"'s before a line break stays", "it's\r\nNext", M("it's.~Next")},
  });
}

// Unlike the Chinese stage, every point cuts, even in 3.5 and U.S.; three or four points make one,
// and five make two. After . a closing quote stays before the mark, while after ! or ? it follows
// the mark. "that, " becomes "that." with a mark, and ?! gives a mark after each sign.
TEST(MarkEnglishSentencesTest, SentenceEnds) {
  ExpectStage(MarkEnglishSentences, {
      {"CR LF ends a sentence", "end\r\nNext", M("end.~Next")},
      {"a full stop before CR LF: one stop, one mark", "end.\r\nNext", M("end.~Next")},
      {"paragraphs apart by a blank line", "end.\r\n\r\nNext", M("end.~Next")},
      {"a bare LF stays", "end\nNext", "end\nNext"},
      {"a decimal point cuts", "3.5 percent", M("3.~5 percent")},
      {"an abbreviation cuts", "Mr. Smith", M("Mr.~ Smith")},
      {"each point of U.S. cuts", "U.S. troops", M("U.~S.~ troops")},
      {"three points become one", "Wait... then", M("Wait.~ then")},
      {"four points become one", "a....b", M("a.~b")},
      {"five points leave two", "a.....b", M("a.~.~b")},
      {"a quote after . stays in its sentence", "ok.\" Next", M("ok.\"~ Next")},
      {"a quote after ! starts the next piece", "ok!\" Next", M("ok!~\" Next")},
      {"a quote after ? starts the next piece", "ok?\" Next", M("ok?~\" Next")},
      {"! ? and ;", "No! Yes? Ok; fine", M("No!~ Yes?~ Ok;~ fine")},
      {"?! gives two marks", "What?!", M("What?~!~")},
      {"that, ends a sentence", "So that, we", M("So that.~ we")},
      {"that, without a space stays", "that,we", "that,we"},
      {"a colon reads as a comma", "Note: this", "Note, this"},
      {"typed marks are halved twice", M("end.~~"), M("end.~")},
  });
}

// "said, " becomes " said." plus a mark, dropping the space after the comma and adding one before
// said. In x, said, y that added space leaves no ", said" to match, so the text is cut once.
// Matches ignore word boundaries, as essays and unsaid show, but they do not ignore letter case.
TEST(MarkEnglishSentencesTest, ReportingVerbs) {
  ExpectStage(MarkEnglishSentences, {
      {", said", "rise, said Mr Lee", M("rise.~ said Mr Lee")},
      {"said,", "He said, the", M("He  said.~the")},
      {"said, at the head", "said, x", M(" said.~x")},
      {", says", "rise, says Lee", M("rise.~ says Lee")},
      {"says,", "Lee says, prices", M("Lee says.~ prices")},
      {", say", "rise, say experts", M("rise.~ say experts")},
      {"say,", "Experts say, prices", M("Experts say.~ prices")},
      {"inside a word: essays,", "essays, which", M("essays.~ which")},
      {"inside a word: unsaid,", "unsaid, she", M("un said.~she")},
      {"said, with no space after", "said,x", "said,x"},
      {"capitalised Said, stays", "Said, he", "Said, he"},
      {"said: is no split", "He said: go", "He said, go"},
      {", said, splits once", "x, said, y", M("x,  said.~y")},
  });
}

// In the last case the apostrophe and the point turn into spaces, leaving s alone between spaces,
// where it is dropped as a stop word.
TEST(NormaliseEnglishKeywordTextTest, PunctuationAndSpaces) {
  ExpectStage(NormaliseEnglishKeywordText, {
      {"ten marks become spaces", "ab.cd,ef\"gh:ij!kl(mn)op;qr?uv'wx",
       "ab cd ef gh ij kl mn op qr uv wx"},
      {"runs of spaces collapse", "ab         cd", "ab cd"},
      {"'s before a full stop: its s goes", "ab John's. cd", "ab John cd"},
  });
}

TEST(NormaliseEnglishKeywordTextTest, StopWords) {
  std::vector<StageCase> cases;
  for (std::string_view word : kStopWords) {
    cases.push_back({std::string(word) + " is dropped", "ab " + std::string(word) + " cd",
                     "ab cd"});
  }
  cases.push_back({"different stop words in a row all go", "go to the shop", "go shop"});
  // A match takes the space after the word, so the next copy has no space before it and stays;
  // going on, the copies alternate, so three of the keep the middle one and four of a keep the
  // second and fourth.
  cases.push_back({"two in a row: the second stays", "ab a a cd", "ab a cd"});
  cases.push_back({"three in a row: the middle one stays", "ab the the the cd", "ab the cd"});
  cases.push_back({"four in a row: every other one stays", "ab a a a a cd", "ab a a cd"});
  // Each stop word is its own step: "of of the" first loses one of, leaving "ab of the cd", and
  // the step for the then removes the, which still has a space on each side.
  cases.push_back({"a repeat survives when the next word goes later", "ab of of the cd",
                   "ab of cd"});
  cases.push_back({"it then its", "ab it its cd", "ab cd"});
  cases.push_back({"capitalised stays", "ab The cd It He", "ab The cd It He"});
  cases.push_back({"at the start stays", "the cd", "the cd"});
  cases.push_back({"at the end stays", "ab the", "ab the"});
  cases.push_back({"inside a word stays", "ab theory cd", "ab theory cd"});
  cases.push_back({"a stop word after punctuation goes", "ab, the cd", "ab cd"});
  // Together with the case of if freed by digit removal, this fixes the order: stop words are
  // dropped before digits are removed, and if is dropped after.
  cases.push_back({"a stop word freed by digit removal stays", "ab 19the cd", "ab the cd"});
  ExpectStage(NormaliseEnglishKeywordText, cases);
}

TEST(NormaliseEnglishKeywordTextTest, DigitsAndIf) {
  ExpectStage(NormaliseEnglishKeywordText, {
      {"2014", "ab 2014 cd", "ab cd"},
      {"2015 inside a word", "ab x2015y cd", "ab x y cd"},
      {"19 and 20 inside a year", "ab 1920 cd", "ab cd"},
      {"19 inside a number", "ab 3190 cd", "ab 3 0 cd"},
      {"20 inside an ordinal", "ab 20th cd", "ab th cd"},
      {"other digits stay", "ab 2.5 cd", "ab 2 5 cd"},
      {"if between spaces goes", "ab if cd", "ab cd"},
      {"if after punctuation goes, the spaces being collapsed first", "ab, if cd", "ab cd"},
      {"if freed by digit removal goes", "ab 19if cd", "ab cd"},
      {"if twice: the second stays", "ab if if cd", "ab if cd"},
      {"capitalised If stays", "ab If cd", "ab If cd"},
      {"if at the start stays", "if ab", "if ab"},
  });
}

}  // namespace
}  // namespace qilvo::engine
