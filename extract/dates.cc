// extract/dates.cc: dates in their printed forms.
#include "extract/dates.h"

#include <array>
#include <cstdio>

namespace qilvo::extract {
namespace {

// Years a news page's date may name: older ones are numbers, not dates.
constexpr int kFirstYear = 1990;
constexpr int kLastYear = 2099;

constexpr std::string_view kMonthNames[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to `max` digits at `pos`.
std::optional<int> Number(std::string_view s, std::size_t* pos, int max) {
  // Reads at most `max` digits but fails when a further digit follows, so a longer run is never
  // cut short: "20051" with max 4 gives nothing rather than 2005.
  int value = 0, n = 0;
  while (*pos < s.size() && IsDigit(s[*pos]) && n < max) {
    value = value * 10 + (s[*pos] - '0');
    ++*pos;
    ++n;
  }
  if (n == 0 || (*pos < s.size() && IsDigit(s[*pos]))) return std::nullopt;
  return value;
}

bool Skip(std::string_view s, std::size_t* pos, std::string_view what) {
  if (s.substr(*pos, what.size()) != what) return false;
  *pos += what.size();
  return true;
}

void SkipSpaces(std::string_view s, std::size_t* pos) {
  // Besides ASCII whitespace, this also skips the UTF-8 bytes of the no-break space U+00A0 and the
  // ideographic space U+3000.
  while (*pos < s.size()) {
    if (s[*pos] == ' ' || s[*pos] == '\t' || s[*pos] == '\n' || s[*pos] == '\r') ++*pos;
    else if (!Skip(s, pos, "\xC2\xA0") && !Skip(s, pos, "\xE3\x80\x80")) break;
  }
}

// The separator between year, month and day: "-", "/", ".", or the
// characters 年 and 月 (day ends with 日).
bool DateSeparator(std::string_view s, std::size_t* pos, bool chinese) {
  // In Chinese mode either character is accepted in either position; the caller decides Chinese
  // mode by whether 年 follows the year.
  if (chinese) return Skip(s, pos, "\xE5\xB9\xB4") || Skip(s, pos, "\xE6\x9C\x88");  // 年 月
  if (*pos < s.size() && (s[*pos] == '-' || s[*pos] == '/' || s[*pos] == '.')) {
    ++*pos;
    return true;
  }
  return false;
}

bool ValidDay(int year, int month, int day) {
  return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string Format(int year, int month, int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

// A time at `pos` ("10:21", "10:21:05", "T10:21:05.123+08:00"), appended as
// "THH:MM[:SS][zone]".
void AppendTime(std::string_view s, std::size_t pos, std::string* out) {
  if (pos < s.size() && s[pos] == 'T') ++pos;
  else SkipSpaces(s, &pos);
  std::optional<int> hour = Number(s, &pos, 2);
  // Without an hour and a colon (ASCII or fullwidth), nothing is appended and the date stands
  // alone.
  if (!hour || *hour > 23 || !(Skip(s, &pos, ":") || Skip(s, &pos, "\xEF\xBC\x9A"))) return;  // ":" or "："
  std::optional<int> minute = Number(s, &pos, 2);
  if (!minute || *minute > 59) return;
  char buf[24];
  std::snprintf(buf, sizeof buf, "T%02d:%02d", *hour, *minute);
  out->append(buf);
  // Seconds are read on a copy of the position, so a colon not followed by valid seconds leaves
  // `pos` before it for the zone check; 60 is allowed for a leap second.
  std::size_t at = pos;
  if (Skip(s, &at, ":")) {
    std::optional<int> second = Number(s, &at, 2);
    if (second && *second <= 60) {
      std::snprintf(buf, sizeof buf, ":%02d", *second);
      out->append(buf);
      pos = at;
      // Fractional seconds are stepped over and not kept in the output.
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && IsDigit(s[pos])) ++pos;
      }
    }
  }
  if (pos < s.size() && s[pos] == 'Z') {
    out->push_back('Z');
  } else if (pos + 2 < s.size() && (s[pos] == '+' || s[pos] == '-') && IsDigit(s[pos + 1]) && IsDigit(s[pos + 2])) {
    out->append(s.substr(pos, 3));
    pos += 3;
    if (pos < s.size() && s[pos] == ':') ++pos;
    out->push_back(':');
    if (pos + 1 < s.size() && IsDigit(s[pos]) && IsDigit(s[pos + 1])) out->append(s.substr(pos, 2));
    else out->append("00");
  }
}

// Year first: "2005-03-01", "2005/3/1", "2005年3月1日".
std::optional<std::string> YearFirst(std::string_view s, std::size_t start) {
  std::size_t pos = start;
  std::optional<int> year = Number(s, &pos, 4);
  // The year must be exactly four digits; Number already rejects a fifth, and this rejects "205".
  if (!year || pos - start != 4) return std::nullopt;
  SkipSpaces(s, &pos);
  const bool chinese = s.substr(pos, 3) == "\xE5\xB9\xB4";
  // The first separator is remembered so the second must match it: "2005-03-01" is read, but
  // "2005-03/01" is not.
  const char sep = chinese ? 0 : (pos < s.size() ? s[pos] : 0);
  if (!DateSeparator(s, &pos, chinese)) return std::nullopt;
  SkipSpaces(s, &pos);
  std::optional<int> month = Number(s, &pos, 2);
  if (!month) return std::nullopt;
  SkipSpaces(s, &pos);
  if (chinese) {
    if (!DateSeparator(s, &pos, true)) return std::nullopt;
  } else if (pos >= s.size() || s[pos] != sep) {
    return std::nullopt;
  } else {
    ++pos;
  }
  SkipSpaces(s, &pos);
  std::optional<int> day = Number(s, &pos, 2);
  if (!day || !ValidDay(*year, *month, *day)) return std::nullopt;
  // The day's closing 日 or 号 is optional and only skipped.
  if (chinese) Skip(s, &pos, "\xE6\x97\xA5") || Skip(s, &pos, "\xE5\x8F\xB7");  // 日 号
  std::string out = Format(*year, *month, *day);
  AppendTime(s, pos, &out);
  return out;
}

// Month by name: "March 1, 2005", "Mar. 1 2005", "1 March 2005".
std::optional<std::string> MonthNamed(std::string_view s, std::size_t start) {
  auto month_at = [&](std::size_t p, std::size_t* after) -> int {
    if (p + 3 > s.size()) return 0;
    for (int m = 0; m < 12; ++m) {
      bool same = true;
      // OR-ing with 0x20 lowercases ASCII letters, so "MAR", "Mar" and "mar" all match.
      for (int k = 0; k < 3; ++k) same = same && (s[p + k] | 0x20) == kMonthNames[m][k];
      if (!same) continue;
      std::size_t q = p + 3;
      while (q < s.size() && ((s[q] | 0x20) >= 'a' && (s[q] | 0x20) <= 'z')) ++q;
      if (q < s.size() && s[q] == '.') ++q;
      *after = q;
      return m + 1;
    }
    return 0;
  };
  std::size_t pos = start;
  // A match may not begin inside a word: "mar" in "Omar" is rejected because the letter before it
  // is 'O'.
  if (start > 0 && (((s[start - 1] | 0x20) >= 'a' && (s[start - 1] | 0x20) <= 'z'))) return std::nullopt;
  int month = month_at(pos, &pos);
  std::optional<int> day;
  if (month) {
    SkipSpaces(s, &pos);
    day = Number(s, &pos, 2);
    if (!day) return std::nullopt;
    // An ordinal suffix and a comma are optional: "March 1st, 2005" reads like "March 1 2005".
    Skip(s, &pos, "st") || Skip(s, &pos, "nd") || Skip(s, &pos, "rd") || Skip(s, &pos, "th");
    Skip(s, &pos, ",");
  } else {
    day = Number(s, &pos, 2);
    if (!day) return std::nullopt;
    SkipSpaces(s, &pos);
    month = month_at(pos, &pos);
    if (!month) return std::nullopt;
    Skip(s, &pos, ",");
  }
  SkipSpaces(s, &pos);
  const std::size_t year_at = pos;
  std::optional<int> year = Number(s, &pos, 4);
  if (!year || pos - year_at != 4 || !ValidDay(*year, month, *day)) return std::nullopt;
  std::string out = Format(*year, month, *day);
  std::size_t time_at = pos;
  // Allows a time after ", at": "March 1, 2005, at 10:21" gives "2005-03-01T10:21".
  Skip(s, &time_at, ",");
  SkipSpaces(s, &time_at);
  Skip(s, &time_at, "at");
  AppendTime(s, time_at, &out);
  return out;
}

}  // namespace

std::optional<std::string> FindDate(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the first digit of a run starts a try, so no date is read from the middle of a longer
    // number. At each such digit, the year-first form is tried before the month-named one.
    if (IsDigit(text[i]) && (i == 0 || !IsDigit(text[i - 1]))) {
      if (std::optional<std::string> d = YearFirst(text, i)) return d;
      if (std::optional<std::string> d = MonthNamed(text, i)) return d;
    } else if ((text[i] | 0x20) >= 'a' && (text[i] | 0x20) <= 'z') {
      if (std::optional<std::string> d = MonthNamed(text, i)) return d;
    }
  }
  // Nothing is returned when no position yields a date, including for empty text.
  return std::nullopt;
}

}  // namespace qilvo::extract
