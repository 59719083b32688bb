// tests/golden/golden.h: fingerprints of whole runs, so that a change in any
// output byte of any run is seen at once. A fingerprint covers everything a
// run shows: the language, the summary, the keyword line, the status line
// and the keywords with their weights, in their UTF-8 forms.
#ifndef QILVO_TESTS_GOLDEN_GOLDEN_H_
#define QILVO_TESTS_GOLDEN_GOLDEN_H_

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/session/session.h"
#include "tests/testing/articles.h"
#include "tests/testing/testing.h"

namespace qilvo::engine::testing {

struct RunOutput {
  std::string language;  // "chinese", "english" or "none"
  std::string summary, keyword_line, status_line;
  std::vector<std::pair<std::string, long long>> keywords;  // keyword, weight
};

// FNV-1a over the fields, each closed by a separator byte no text holds.
inline std::string Fingerprint(const RunOutput& r) {
  uint64_t h = 14695981039346656037ull;
  const auto add = [&h](std::string_view bytes, char end) {
    for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h = (h ^ static_cast<unsigned char>(end)) * 1099511628211ull;
  };
  add(r.language, '\x1f');
  add(r.summary, '\x1f');
  add(r.keyword_line, '\x1f');
  add(r.status_line, '\x1f');
  for (const auto& [keyword, weight] : r.keywords) {
    add(keyword, '\x1e');
    add(std::to_string(weight), '\x1d');
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// The length entries a golden case runs with: the four, and none selected.
inline constexpr int kGoldenLengthIndices[] = {0, 1, 2, 3, -1};

struct GoldenArticle {
  std::string name;
  std::string article_utf8, title_utf8;
};

// Generated news-sized articles of both languages with headlines, of sizes
// from a few sentences to a long feature: the same list on every machine.
inline std::vector<GoldenArticle> GeneratedGoldenArticles() {
  std::vector<GoldenArticle> articles;
  for (const Language language : {Language::kChinese, Language::kEnglish}) {
    const std::string prefix = language == Language::kChinese ? "zh-" : "en-";
    for (uint64_t seed = 1; seed <= 150; ++seed) {
      Rng rng(seed);
      const std::size_t bytes = 100 + rng.Below(9000);
      std::string title = GeneratedUtf8(language, 20 + rng.Below(40), seed + 100000);
      title = title.substr(0, title.find('\n'));
      articles.push_back({prefix + std::to_string(seed), GeneratedUtf8(language, bytes, seed), title});
    }
  }
  return articles;
}

// A golden file: one "name fingerprint" line per case.
inline std::map<std::string, std::string> ReadGoldenFile(const std::string& text) {
  std::map<std::string, std::string> cases;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const std::size_t space = line.rfind(' ');
    if (space != std::string::npos) cases[line.substr(0, space)] = line.substr(space + 1);
    start = end + 1;
  }
  return cases;
}

// The name of a case: the article's name and the length entry.
inline std::string CaseName(const std::string& article, int length_index) {
  return article + "@" + std::to_string(length_index);
}

}  // namespace qilvo::engine::testing

#endif  // QILVO_TESTS_GOLDEN_GOLDEN_H_
