// tests/testing/articles.h: articles for tests and benchmarks, all from the
// project's own texts: the built-in samples, and text of any length
// generated from them at run time.
#ifndef QILVO_TESTS_TESTING_ARTICLES_H_
#define QILVO_TESTS_TESTING_ARTICLES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/session/session.h"
#include "engine/text/text.h"

namespace qilvo::engine::testing {

// A built-in sample ("default_article", "sample2_title", ...) as its file
// holds it (UTF-8, LF line breaks), and as engine text.
std::string SampleUtf8(std::string_view name);
Text Sample(std::string_view name);

// Text in the manner of the built-in samples of `language`: a chain that
// follows which character (Chinese) or word (English) comes after which in
// the samples, so the usual pairs and runs recur about as they do in news
// and long runs rarely repeat. Paragraphs end in line breaks; the text ends
// at a sentence end once it holds `bytes` bytes as the engine counts them
// (two for a Chinese character or a line break). The same `seed` gives the
// same text. UTF-8 with LF line breaks, and as engine text.
std::string GeneratedUtf8(Language language, std::size_t bytes, uint64_t seed);
Text Generated(Language language, std::size_t bytes, uint64_t seed);

}  // namespace qilvo::engine::testing

#endif  // QILVO_TESTS_TESTING_ARTICLES_H_
