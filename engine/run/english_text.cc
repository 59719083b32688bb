#include "engine/run/english_text.h"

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

}  // namespace

void MarkEnglishSentences(Session& s) {
  s.WorkText = ApplyReplacements(std::move(s.WorkText), kEnglishSentenceMarks);
}

void NormaliseEnglishKeywordText(Session& s) {
  s.WorkText = ApplyReplacements(std::move(s.WorkText), kEnglishKeywordText);
}

}  // namespace qilvo::engine
