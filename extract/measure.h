// extract/measure.h: the shallow text features the extraction weighs a run
// of text by: its visible bytes and its sentence marks.
//
// Visible bytes are the UTF-8 bytes that are not white space, so a Chinese
// character weighs three and a Latin letter one: about what each carries.
#ifndef QILVO_EXTRACT_MEASURE_H_
#define QILVO_EXTRACT_MEASURE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace qilvo::extract {

struct TextMeasure {
  std::uint32_t bytes = 0;  // visible bytes
  std::uint32_t marks = 0;  // sentence and clause marks: ". , ; ! ?" before a space, "。，；！？、：…"
  std::uint32_t cjk = 0;    // CJK ideographs
};

// Adds the features of `s` to `m`.
inline void Measure(std::string_view s, TextMeasure* m) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (c <= 0x20) continue;
    if (c < 0x80) {
      ++m->bytes;
      if ((c == '.' || c == ',' || c == ';' || c == '!' || c == '?') && (i + 1 == n || p[i + 1] <= 0x20)) ++m->marks;
      continue;
    }
    if (c == 0xC2 && i + 1 < n && p[i + 1] == 0xA0) {  // no-break space
      ++i;
      continue;
    }
    if (c == 0xE3 && i + 2 < n && p[i + 1] == 0x80) {
      const unsigned char d = p[i + 2];
      if (d == 0x80) {  // ideographic space
        i += 2;
        continue;
      }
      if (d == 0x82 || d == 0x81) ++m->marks;  // 。、
    } else if (c == 0xE2 && i + 2 < n && p[i + 1] == 0x80 && p[i + 2] == 0xA6) {
      ++m->marks;  // …
    } else if (c == 0xEF && i + 2 < n && p[i + 1] == 0xBC) {
      const unsigned char d = p[i + 2];
      if (d == 0x8C || d == 0x9B || d == 0x81 || d == 0x9F || d == 0x9A) ++m->marks;  // ，；！？：
    } else if (c >= 0xE4 && c <= 0xE9) {
      ++m->cjk;  // U+4E00..U+9FFF, the common ideographs
    }
    ++m->bytes;
  }
}

// `s` with each run of white space (ASCII, no-break and ideographic spaces)
// made one space, and none at either end.
inline std::string CollapseSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool space = false;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::size_t width = 0;
    if (p[i] <= 0x20) width = 1;
    else if (p[i] == 0xC2 && i + 1 < s.size() && p[i + 1] == 0xA0) width = 2;
    else if (p[i] == 0xE3 && i + 2 < s.size() && p[i + 1] == 0x80 && p[i + 2] == 0x80) width = 3;
    if (width) {
      space = true;
      i += width - 1;
      continue;
    }
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace qilvo::extract

#endif  // QILVO_EXTRACT_MEASURE_H_
