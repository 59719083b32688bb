// One article at a time through the public API, on one thread, the way a
// program that summarises news calls Qilvo: qilvo::Summarize in a loop,
// conversion in and out, the result built. What each case stresses:
//   - BM_NewsArticles: real-size news, about 6 KB of UTF-8 each (a Chinese
//     article of some 2,000 characters, an English one of 6,000 bytes),
//     generated from the samples, 24 of each language with headlines;
//     `language` 0 is the mix, 1 Chinese only, 2 English only.
//   - BM_EnglishFiveKb: one English article of 5 KB, again and again.
//   - BM_ChineseTwoThousandChars: one Chinese article of 2,000 characters.
// Each reports microseconds per article and articles per second. The
// articles are made once, before any timing.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "qilvo/qilvo.h"
#include "tests/testing/articles.h"

namespace qilvo {
namespace {

struct NewsArticle {
  std::string text, title;
};

constexpr int kArticlesPerLanguage = 24;
// Engine bytes: a Chinese character takes two, so 4,000 make about 2,000
// characters and 6 KB of UTF-8.
constexpr std::size_t kChineseNewsBytes = 4000;
constexpr std::size_t kEnglishNewsBytes = 6000;

NewsArticle Make(engine::Language language, std::size_t bytes, uint64_t seed) {
  return {engine::testing::GeneratedUtf8(language, bytes, seed), engine::testing::GeneratedUtf8(language, 24, seed + 10000)};
}

// Chinese and English in turn.
const std::vector<NewsArticle>& News(int language) {
  static const std::array<std::vector<NewsArticle>, 3> all = [] {
    std::vector<NewsArticle> mix, chinese, english;
    for (int i = 0; i < kArticlesPerLanguage; ++i) {
      chinese.push_back(Make(engine::Language::kChinese, kChineseNewsBytes, 100 + i));
      english.push_back(Make(engine::Language::kEnglish, kEnglishNewsBytes, 200 + i));
      mix.push_back(chinese.back());
      mix.push_back(english.back());
    }
    return std::array<std::vector<NewsArticle>, 3>{mix, chinese, english};
  }();
  return all[language];
}

void Report(benchmark::State& state, std::size_t articles_per_iteration, std::size_t bytes_per_iteration) {
  const double articles = static_cast<double>(state.iterations() * articles_per_iteration);
  state.counters["articles/s"] = benchmark::Counter(articles, benchmark::Counter::kIsRate);
  state.counters["us/article"] =
      benchmark::Counter(articles / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes_per_iteration));
}

void BM_NewsArticles(benchmark::State& state) {
  const std::vector<NewsArticle>& news = News(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (const NewsArticle& a : news) bytes += a.text.size();
  for (auto _ : state) {
    for (const NewsArticle& a : news) benchmark::DoNotOptimize(Summarize(a.text, {.title = a.title}));
  }
  Report(state, news.size(), bytes);
}
BENCHMARK(BM_NewsArticles)->ArgName("language")->Arg(0)->Arg(1)->Arg(2)->UseRealTime();

void RunOne(benchmark::State& state, const NewsArticle& a) {
  for (auto _ : state) benchmark::DoNotOptimize(Summarize(a.text, {.title = a.title}));
  Report(state, 1, a.text.size());
}

void BM_EnglishFiveKb(benchmark::State& state) {
  static const NewsArticle a = Make(engine::Language::kEnglish, 5000, 7);
  RunOne(state, a);
}
BENCHMARK(BM_EnglishFiveKb)->UseRealTime();

void BM_ChineseTwoThousandChars(benchmark::State& state) {
  static const NewsArticle a = Make(engine::Language::kChinese, 4000, 7);
  RunOne(state, a);
}
BENCHMARK(BM_ChineseTwoThousandChars)->UseRealTime();

}  // namespace
}  // namespace qilvo
