// tests/golden/golden_run.h: one whole run as the golden tests see it, and
// the check of a list of cases against a golden file.
#ifndef QILVO_TESTS_GOLDEN_GOLDEN_RUN_H_
#define QILVO_TESTS_GOLDEN_GOLDEN_RUN_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/encoding/encoding.h"
#include "engine/run/run.h"
#include "engine/text/number_text.h"
#include "qilvo/qilvo.h"
#include "tests/golden/golden.h"

namespace qilvo::engine::testing {

// One summary through the public API of a UTF-8 article and headline with
// the length entry `index` (-1: none selected, which the API cannot ask for,
// so that case runs on the engine directly).
inline RunOutput RunWhole(const std::string& article, const std::string& title, int index) {
  RunOutput r;
  if (index < 0) {
    StringFields fields;
    EXPECT_TRUE(FromUtf8(article, &fields.ContentBox).ok());
    EXPECT_TRUE(FromUtf8(title, &fields.TitleBox).ok());
    fields.LengthSelector = index;
    Session s(fields);
    const Language language = StartSummary(s);
    r.language = language == Language::kChinese ? "chinese" : language == Language::kEnglish ? "english" : "none";
    r.summary = ToUtf8(fields.SummaryBox);
    r.keyword_line = ToUtf8(fields.KeywordLabel);
    r.status_line = ToUtf8(fields.StatusLabel);
    for (int64_t row = 0; row < RowCount(s.KeywordTable); ++row) {
      r.keywords.push_back({ToUtf8(GetCell(s.KeywordTable, row, kKeywordText)),
                            ParseInt(GetCell(s.KeywordTable, row, kKeywordWeight))});
    }
    return r;
  }
  const qilvo::Result<qilvo::Summary> s = qilvo::Summarize(article, {title, qilvo::kLengths[index]});
  EXPECT_TRUE(s.ok());
  if (!s.ok()) return r;
  r.language = qilvo::LanguageName(s->language);
  r.summary = s->summary;
  r.keyword_line = s->keyword_line;
  r.status_line = s->status_line;
  for (const qilvo::Keyword& k : s->keywords) r.keywords.push_back({k.text, static_cast<long long>(k.weight)});
  return r;
}

// Runs every article at every golden length entry and compares the
// fingerprints with the golden file `path`. With QILVO_WRITE_GOLDEN set to a
// file name, the fingerprints found are written there too, to replace the
// golden file after a change meant to alter the output.
inline void ExpectGolden(const std::vector<GoldenArticle>& articles, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  const std::map<std::string, std::string> golden = ReadGoldenFile(content.str());

  std::ostringstream found;
  int compared = 0, differ = 0;
  for (const GoldenArticle& a : articles) {
    for (const int index : kGoldenLengthIndices) {
      const std::string name = CaseName(a.name, index);
      const std::string fingerprint = Fingerprint(RunWhole(a.article_utf8, a.title_utf8, index));
      found << name << ' ' << fingerprint << '\n';
      const auto it = golden.find(name);
      if (it == golden.end()) {
        ADD_FAILURE() << name << ": not in " << path;
        continue;
      }
      ++compared;
      if (it->second != fingerprint && ++differ <= 10) ADD_FAILURE() << name << ": the output changed";
    }
  }
  EXPECT_EQ(differ, 0) << "cases whose output changed";
  EXPECT_EQ(compared, static_cast<int>(golden.size())) << "cases of " << path << " not run";
  if (const char* out = std::getenv("QILVO_WRITE_GOLDEN")) std::ofstream(out, std::ios::binary) << found.str();
}

}  // namespace qilvo::engine::testing

#endif  // QILVO_TESTS_GOLDEN_GOLDEN_RUN_H_
