// tests/oracle/oracle.cc: the literal forms. Slow on purpose; see oracle.h.
#include "tests/oracle/oracle.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/keywords/chinese_keywords.h"
#include "engine/keywords/english_keywords.h"
#include "engine/keywords/ranking.h"
#include "engine/text/number_text.h"
#include "engine/text/text.h"

namespace qilvo::engine {
namespace {

constexpr std::string_view kSpace = " ";
constexpr std::string_view kThis = "\xD5\xE2\xB8\xF6";       // 这个

// The candidate positions (0-based): byte 1, then past each character.
std::vector<std::size_t> Candidates(std::string_view text) {
  std::vector<std::size_t> candidates;
  for (std::size_t p = 0; p < text.size(); p += IsLeadByte(text[p]) ? 2 : 1) candidates.push_back(p);
  return candidates;
}

char Folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the bytes of `sought` stand at `p` in `text`, all of them.
bool MatchesAt(std::string_view text, std::size_t p, std::string_view sought, bool fold) {
  if (p + sought.size() > text.size()) return false;
  for (std::size_t i = 0; i < sought.size(); ++i) {
    const char a = text[p + i], b = sought[i];
    if (fold ? Folded(a) != Folded(b) : a != b) return false;
  }
  return true;
}

// Removes the row; every later row moves up by one.
void DeleteRow(Table& table, int64_t row) {
  DeleteRowsIf(table, [row](const Table&, int64_t r) { return r == row; });
}

}  // namespace

std::vector<Text> SplitOn(std::string_view text, std::string_view delimiter) {
  std::vector<Text> members;
  if (text.empty()) return members;
  if (delimiter.empty()) return {Text(text)};
  const std::size_t n = text.size(), m = delimiter.size();
  std::size_t member_start = 0;
  std::size_t p = 0;
  while (p + m <= n) {
    if (text.compare(p, m, delimiter) == 0) {
      members.emplace_back(text.substr(member_start, p - member_start));
      p += m;
      member_start = p;
    } else {
      p += CharWidthAt(text, p);
    }
  }
  if (member_start < n) members.emplace_back(text.substr(member_start));
  return members;
}

int64_t OracleFindFirst(std::string_view text, std::string_view sought) {
  if (sought.empty()) return text.empty() ? -1 : 1;
  for (const std::size_t p : Candidates(text)) {
    if (MatchesAt(text, p, sought, /*fold=*/true)) return static_cast<int64_t>(p) + 1;
  }
  return -1;
}

int64_t FindLast(std::string_view text, std::string_view sought) {
  if (sought.empty()) return text.empty() ? -1 : 1;
  int64_t last = -1;
  for (const std::size_t p : Candidates(text)) {
    if (MatchesAt(text, p, sought, /*fold=*/false)) last = static_cast<int64_t>(p) + 1;
  }
  return last;
}

Text OracleReplaceAll(std::string_view text, std::string_view old_text, std::string_view new_text) {
  if (text.empty() || old_text.empty()) return Text(text);
  Text out;
  std::size_t p = 0;
  while (p < text.size()) {
    if (MatchesAt(text, p, old_text, /*fold=*/false)) {
      out += new_text;
      p += old_text.size();
    } else {
      const std::size_t width = IsLeadByte(text[p]) ? 2 : 1;
      out += text.substr(p, width);  // a lone final lead byte is kept
      p += width;
    }
  }
  return out;
}

Text OracleApplySteps(Text text, std::span<const ReplacePair> steps) {
  for (const ReplacePair& step : steps) text = OracleReplaceAll(text, step.find, step.replace);
  return text;
}

Text OracleStripSuffix(std::string_view word) {
  struct Rule {
    std::string_view suffix, replacement;
  };
  constexpr Rule kRules[] = {{"ness", ""}, {"less", ""}, {"ies", "y"}, {"ly", ""}, {"ing", ""}, {"s", ""}};
  for (const Rule& rule : kRules) {
    const int64_t last = FindLast(word, rule.suffix);
    if (last != -1 && last == ByteLength(word) - ByteLength(rule.suffix) + 1) {
      return Concatenate(LeftBytes(word, ByteLength(word) - ByteLength(rule.suffix)), rule.replacement);
    }
  }
  return Text(word);
}

void OracleExtractChineseKeywords(Session& s) {
  Table& table = s.KeywordTable;
  ClearRows(table);

  int64_t last_pass_entries = 0;  // N at the start of pass 16
  for (int i = 1; i <= 16; ++i) {
    const int64_t k = 18 - i;  // run length in characters
    const int64_t N = static_cast<int64_t>(s.CharArray.size());
    if (i == 16) last_pass_entries = N;

    // Candidates: for s = 1 .. N-k, entries s .. s+k-1 joined, unless one of
    // them is a space. No run ends on the last entry.
    std::vector<Text> candidates;
    for (int64_t start = 1; start <= N - k; ++start) {
      Text run;
      bool has_space = false;
      for (int64_t e = start; e <= start + k - 1; ++e) {
        const std::string_view entry = s.CharArray[static_cast<std::size_t>(e - 1)];
        if (SameText(entry, kSpace)) has_space = true;
        run = Concatenate(run, entry);
      }
      if (!has_space) candidates.push_back(run);
    }

    // Counting: candidate m against positions m .. T-1, emptying equal ones.
    // The last candidate, T, is compared over no positions at all.
    const int64_t T = static_cast<int64_t>(candidates.size());
    for (int64_t m = 1; m <= T; ++m) {
      const Text r = candidates[static_cast<std::size_t>(m - 1)];
      int64_t count = 0;
      for (int64_t q = m; q <= T - 1; ++q) {
        Text& c = candidates[static_cast<std::size_t>(q - 1)];
        if (!c.empty() && SameText(c, r)) {
          ++count;
          c = Text();
        }
      }
      s.PumpEvents();
      if (count > 2) {
        const int64_t row = AppendRow(table, r);
        SetCell(table, row, 1, NumberToText(static_cast<int>(count)));
        s.WorkText = OracleReplaceAll(s.WorkText, r, kSpace);
        BuildCharArray(s);
      }
      s.PumpEvents();
    }

    s.fields.Replace(Field::kStatusLabel,
                     Concatenate(NumberToText(IntFloor(static_cast<double>(i) / 16 * 100)), "%"));
    s.PumpEvents();
  }

  // Nesting merge: every pair (a, b), a != b; A read once per a, B as it now
  // stands.
  const int64_t R = RowCount(table);
  for (int64_t a = 0; a <= R - 1; ++a) {
    const Text A(GetCell(table, a, 0));
    for (int64_t b = 0; b <= R - 1; ++b) {
      const Text B(GetCell(table, b, 0));
      if (a != b && OracleFindFirst(B, A) != -1) {
        SetCell(table, b, 0, OracleReplaceAll(B, A, kEnumerationComma));
        const double sum = ParseNumber(GetCell(table, a, 1)) + ParseNumber(GetCell(table, b, 1));
        SetCell(table, a, 1, NumberToText(sum));
      }
      s.PumpEvents();
    }
  }

  // Rows holding 、 or 这个 go; the others keep their order.
  int64_t row = 0;
  while (row < RowCount(table)) {
    const Text keyword(GetCell(table, row, 0));
    if (OracleFindFirst(keyword, kEnumerationComma) != -1 || OracleFindFirst(keyword, kThis) != -1) {
      DeleteRow(table, row);
    } else {
      ++row;
    }
    s.PumpEvents();
  }

  SortKeywordTable(s);
  ShowKeywordLine(s, std::max<int64_t>(last_pass_entries - 2, 0));
}

void OracleExtractEnglishKeywords(Session& s) {
  Table& table = s.KeywordTable;
  ClearRows(table);

  std::vector<Text> words = SplitOn(s.WorkText, kSpace);
  const int64_t S = static_cast<int64_t>(words.size());
  for (Text& word : words) word = OracleStripSuffix(word);

  // Word i against positions i .. S-1, emptying equal ones; the last word,
  // S, is compared over no positions at all.
  for (int64_t i = 1; i <= S; ++i) {
    const Text w = words[static_cast<std::size_t>(i - 1)];
    int64_t count = 0;
    for (int64_t q = i; q <= S - 1; ++q) {
      Text& other = words[static_cast<std::size_t>(q - 1)];
      if (!other.empty() && SameText(other, w)) {
        ++count;
        other = Text();
      }
    }
    s.PumpEvents();
    if (count > 2 && ByteLength(w) > 2) {
      const int64_t row = AppendRow(table, w);
      SetCell(table, row, 1, NumberToText(static_cast<int>(count)));
    }
    s.PumpEvents();
  }

  s.fields.Replace(Field::kStatusLabel, Concatenate(NumberToText(0), "%"));
  SortKeywordTable(s);
  ShowKeywordLine(s, -1);
}

void OracleBlankRepeats(Table& table) {
  const int64_t rows = RowCount(table);
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t later = r + 1; later < rows; ++later) {
      if (SameText(GetCell(table, r, 0), GetCell(table, later, 0))) SetCell(table, later, 0, Text());
    }
  }
}

}  // namespace qilvo::engine
