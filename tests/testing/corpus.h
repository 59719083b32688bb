// tests/testing/corpus.h: real news articles for the optional corpus suites,
// read at run time from a folder outside the repository (QILVO_CORPUS_DIR
// at configure time). Nothing of it is kept in the repository.
#ifndef QILVO_TESTS_TESTING_CORPUS_H_
#define QILVO_TESTS_TESTING_CORPUS_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/text/text.h"

namespace qilvo::engine::testing {

struct CorpusArticle {
  std::string name;  // the file name, for messages
  std::string utf8;  // the article as its file holds it
  std::string title_utf8;  // its headline, or empty
  Text text;         // the article as engine text
};

// The articles of one language ("zh" or "en") under `dir`, in file-name
// order; reference summaries left out.
std::vector<CorpusArticle> CorpusArticles(const std::filesystem::path& dir, const std::string& language);

// At least `bytes` of engine text: the articles of `language` and then its
// large text, joined by line breaks and repeated as needed, every sentence
// end ("。" or ".") followed by a tag of its own (its ordinal in ten
// Chinese characters or ten letters), so that no sentence repeats.
Text DistinctCorpusText(const std::filesystem::path& dir, const std::string& language, std::size_t bytes);

}  // namespace qilvo::engine::testing

#endif  // QILVO_TESTS_TESTING_CORPUS_H_
