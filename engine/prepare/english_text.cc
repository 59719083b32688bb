#include "engine/prepare/english_text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/text/replace.h"
#include "engine/text/scan.h"

namespace qilvo::engine {
namespace {

// Sentence marking, in the order the steps run. 1 and 3 expand 's and 't
// before a space; 2 ends the sentence at "that, "; 4 makes each line break a
// full stop; 5-10 split at a comma before or after said, says and say; 11-12
// halve runs of full stops twice; 13-17 put the mark 〓 behind each sentence
// end (behind a double quote that follows a full stop directly); 18-19 halve
// runs of marks; 20 makes colons commas for the leading-clause trim.
constexpr ReplacePair kEnglishSentenceMarks[] = {
    {"'s ", " is "},                      // 1: ''s ' -> ' is '
    {"that, ", "that. "},                 // 2: 'that, ' -> 'that. '
    {"'t ", "  not "},                    // 3: ''t ' -> '  not '
    {"\x0D\x0A", "."},                    // 4: '\r\n' -> '.'
    {", said ", ". said "},               // 5: ', said ' -> '. said '
    {"said, ", " said."},                 // 6: 'said, ' -> ' said.'
    {", says ", ". says "},               // 7: ', says ' -> '. says '
    {"says, ", "says. "},                 // 8: 'says, ' -> 'says. '
    {", say ", ". say "},                 // 9: ', say ' -> '. say '
    {"say, ", "say. "},                   // 10: 'say, ' -> 'say. '
    {"..", "."},                          // 11: '..' -> '.'
    {"..", "."},                          // 12: '..' -> '.'
    {".", ".\xA1\xFE"},                   // 13: '.' -> '.〓'
    {".\xA1\xFE\x22", ".\x22\xA1\xFE"},   // 14: '.〓"' -> '."〓'
    {"!", "!\xA1\xFE"},                   // 15: '!' -> '!〓'
    {"?", "?\xA1\xFE"},                   // 16: '?' -> '?〓'
    {";", ";\xA1\xFE"},                   // 17: ';' -> ';〓'
    {"\xA1\xFE\xA1\xFE", "\xA1\xFE"},     // 18: '〓〓' -> '〓'
    {"\xA1\xFE\xA1\xFE", "\xA1\xFE"},     // 19: '〓〓' -> '〓'
    {":", ","},                           // 20: ':' -> ','
};

// The keyword text: punctuation to spaces (1-10), spaces halved three times
// (11-13), the stop words between spaces (14-52), year digits (53-57),
// spaces halved again (58-60), and " if " (61). Each stop word is matched
// with its two spaces and leaves one, so of two equal stop words in a row
// only the first goes.
constexpr ReplacePair kEnglishKeywordText[] = {
    {".", " "},                           // 1: '.' -> ' '
    {",", " "},                           // 2: ',' -> ' '
    {"\x22", " "},                        // 3: '"' -> ' '
    {":", " "},                           // 4: ':' -> ' '
    {"!", " "},                           // 5: '!' -> ' '
    {"(", " "},                           // 6: '(' -> ' '
    {")", " "},                           // 7: ')' -> ' '
    {";", " "},                           // 8: ';' -> ' '
    {"?", " "},                           // 9: '?' -> ' '
    {"'", " "},                           // 10: ''' -> ' '
    {"  ", " "},                          // 11: '  ' -> ' '
    {"  ", " "},                          // 12: '  ' -> ' '
    {"  ", " "},                          // 13: '  ' -> ' '
    {" of ", " "},                        // 14: ' of ' -> ' '
    {" a ", " "},                         // 15: ' a ' -> ' '
    {" the ", " "},                       // 16: ' the ' -> ' '
    {" or ", " "},                        // 17: ' or ' -> ' '
    {" in ", " "},                        // 18: ' in ' -> ' '
    {" to ", " "},                        // 19: ' to ' -> ' '
    {" and ", " "},                       // 20: ' and ' -> ' '
    {" an ", " "},                        // 21: ' an ' -> ' '
    {" with ", " "},                      // 22: ' with ' -> ' '
    {" that ", " "},                      // 23: ' that ' -> ' '
    {" by ", " "},                        // 24: ' by ' -> ' '
    {" for ", " "},                       // 25: ' for ' -> ' '
    {" as ", " "},                        // 26: ' as ' -> ' '
    {" having ", " "},                    // 27: ' having ' -> ' '
    {" on ", " "},                        // 28: ' on ' -> ' '
    {" from ", " "},                      // 29: ' from ' -> ' '
    {" who ", " "},                       // 30: ' who ' -> ' '
    {" is ", " "},                        // 31: ' is ' -> ' '
    {" used ", " "},                      // 32: ' used ' -> ' '
    {" one ", " "},                       // 33: ' one ' -> ' '
    {" not ", " "},                       // 34: ' not ' -> ' '
    {" s ", " "},                         // 35: ' s ' -> ' '
    {" any ", " "},                       // 36: ' any ' -> ' '
    {" at ", " "},                        // 37: ' at ' -> ' '
    {" be ", " "},                        // 38: ' be ' -> ' '
    {" which ", " "},                     // 39: ' which ' -> ' '
    {" something ", " "},                 // 40: ' something ' -> ' '
    {" being ", " "},                     // 41: ' being ' -> ' '
    {" into ", " "},                      // 42: ' into ' -> ' '
    {" he ", " "},                        // 43: ' he ' -> ' '
    {" are ", " "},                       // 44: ' are ' -> ' '
    {" she ", " "},                       // 45: ' she ' -> ' '
    {" what ", " "},                      // 46: ' what ' -> ' '
    {" it ", " "},                        // 47: ' it ' -> ' '
    {" its ", " "},                       // 48: ' its ' -> ' '
    {" than ", " "},                      // 49: ' than ' -> ' '
    {" has ", " "},                       // 50: ' has ' -> ' '
    {" but ", " "},                       // 51: ' but ' -> ' '
    {" said ", " "},                      // 52: ' said ' -> ' '
    {"2014", " "},                        // 53: '2014' -> ' '
    {"2015", " "},                        // 54: '2015' -> ' '
    {"2013", " "},                        // 55: '2013' -> ' '
    {"20", " "},                          // 56: '20' -> ' '
    {"19", " "},                          // 57: '19' -> ' '
    {"  ", " "},                          // 58: '  ' -> ' '
    {"  ", " "},                          // 59: '  ' -> ' '
    {"  ", " "},                          // 60: '  ' -> ' '
    {" if ", " "},                        // 61: ' if ' -> ' '
};

// Steps 14 to 52 of the keyword text: the stop words, each " w " -> " ",
// every w different, no w holding a space.
constexpr std::size_t kFirstStopWord = 13, kEndOfStopWords = 52;
constexpr bool StopWordsAreWordsBetweenSpaces() {
  for (std::size_t k = kFirstStopWord; k < kEndOfStopWords; ++k) {
    const std::string_view find = kEnglishKeywordText[k].find;
    if (find.size() < 3 || find.front() != ' ' || find.back() != ' ' || kEnglishKeywordText[k].replace != " ") {
      return false;
    }
    if (find.substr(1, find.size() - 2).find(' ') != std::string_view::npos) return false;
    for (std::size_t j = kFirstStopWord; j < k; ++j) {
      if (kEnglishKeywordText[j].find == find) return false;
    }
  }
  return true;
}
static_assert(StopWordsAreWordsBetweenSpaces());

// Runs a block of steps that each replace " w " by " " (w a word without
// spaces) in one pass over the words of the text instead of one pass a step,
// with the same result as the steps one after another.
//
// Split at the spaces that start a character, the text is a list of words
// (empty ones between adjacent spaces). A step for w removes a word equal to
// w together with one space beside it, where the word has a space on both
// sides: never the first word or the last. Its scan goes on after the space
// that closed the match, so a word right after a removed one has lost its
// opening space and stays: of equal words in a row, every other one goes.
// Only stop words go, so a word that is none (or the first or last word)
// stands between stretches that cannot touch each other: each run of stop
// words in a row is settled on its own, step by step, as the text streams
// past, and nothing but the run at hand is held.
//
// The steps' words are looked up by length and first and last bytes
// (StopWordIndex), an index made once for the program.
class StopWordIndex {
 public:
  explicit StopWordIndex(std::span<const ReplacePair> steps) : steps_(steps) {
    for (const ReplacePair& step : steps) longest_ = std::max(longest_, step.find.size() - 2);
    for (uint32_t k = 0; k < steps.size(); ++k) {
      by_key_[Key(steps[k].find.substr(1, steps[k].find.size() - 2))].push_back(k);
    }
  }

  // The step whose word `word` is, or -1. Looked up by length and first and
  // last bytes, which leave at most a few steps to compare with.
  int StepOf(std::string_view word) const {
    if (word.empty() || word.size() > longest_) return -1;
    for (const uint32_t k : by_key_[Key(word)]) {
      const std::string_view find = steps_[k].find;
      if (find.size() == word.size() + 2 && find.compare(1, word.size(), word) == 0) return static_cast<int>(k);
    }
    return -1;
  }

 private:
  static std::size_t Key(std::string_view word) {
    return (word.size() * 31 + static_cast<unsigned char>(word.front()) * 7 + static_cast<unsigned char>(word.back())) &
           255;
  }

  std::span<const ReplacePair> steps_;
  std::size_t longest_ = 0;
  std::array<std::vector<uint32_t>, 256> by_key_;
};

class StopWordRemover {
 public:
  explicit StopWordRemover(const StopWordIndex& index) : index_(index) {}

  // The words that stay are written back into `text` itself, each at or
  // before where it stood: a word is written only once it was read, and the
  // words still held lie after it, so nothing is overwritten before it is
  // read.
  void Remove(Text& text) {
    out_ = text.data();
    written_ = 0;
    PieceCursor cursor(text, " ");
    std::string_view word, next;
    bool have_next = cursor.Next(&next);
    for (std::size_t i = 0; have_next; ++i) {
      word = next;
      have_next = cursor.Next(&next);
      const int step = i > 0 && have_next ? index_.StepOf(word) : -1;
      if (step >= 0) {
        run_.push_back({word, static_cast<uint32_t>(step), true});
      } else {
        Settle();
        Put(word);
      }
    }
    Settle();
    text.resize(written_);
  }

 private:
  struct RunWord {
    std::string_view word;
    uint32_t step;
    bool stays;
  };

  // The steps in order over the run of stop words at hand: a word of the
  // step goes unless the word before it (as the step found the text) went
  // in this same step; the word before the run always stays.
  void Settle() {
    if (run_.empty()) return;
    uint32_t done = 0;  // steps below this have run
    for (;;) {
      uint32_t step = UINT32_MAX;
      for (const RunWord& w : run_) {
        if (w.stays && w.step >= done) step = std::min(step, w.step);
      }
      if (step == UINT32_MAX) break;
      bool before_went = false;
      for (RunWord& w : run_) {
        if (!w.stays) continue;
        if (w.step == step && !before_went) {
          w.stays = false;
          before_went = true;
        } else {
          before_went = false;
        }
      }
      done = step + 1;
    }
    for (const RunWord& w : run_) {
      if (w.stays) Put(w.word);
    }
    run_.clear();
  }

  void Put(std::string_view word) {
    if (started_) out_[written_++] = ' ';
    // The word moves down or stays: a copy from its first byte on never
    // overwrites a byte before it is read. Most words are a few bytes,
    // quicker copied here than through a library call.
    char* const to = out_ + written_;
    if (to != word.data()) {
      if (word.size() <= 16) {
        for (std::size_t i = 0; i < word.size(); ++i) to[i] = word[i];
      } else {
        std::memmove(to, word.data(), word.size());
      }
    }
    written_ += word.size();
    started_ = true;
  }

  const StopWordIndex& index_;
  std::vector<RunWord> run_;
  char* out_ = nullptr;  // the text being rewritten
  std::size_t written_ = 0;
  bool started_ = false;
};

}  // namespace

std::span<const ReplacePair> EnglishSentenceMarkSteps() { return kEnglishSentenceMarks; }
std::span<const ReplacePair> EnglishKeywordTextSteps() { return kEnglishKeywordText; }

void MarkEnglishSentences(Session& s) {
  static const ReplacementPlan kPlan(kEnglishSentenceMarks);
  s.WorkText = kPlan.Apply(std::move(s.WorkText));
}

void NormaliseEnglishKeywordText(Session& s) {
  const std::span<const ReplacePair> steps = kEnglishKeywordText;
  static const ReplacementPlan kBefore(steps.subspan(0, kFirstStopWord));
  static const StopWordIndex kIndex(steps.subspan(kFirstStopWord, kEndOfStopWords - kFirstStopWord));
  static const ReplacementPlan kAfter(steps.subspan(kEndOfStopWords));
  Text text = kBefore.Apply(std::move(s.WorkText));
  StopWordRemover(kIndex).Remove(text);
  s.WorkText = kAfter.Apply(std::move(text));
}

}  // namespace qilvo::engine
