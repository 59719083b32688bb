// Whole summarisation runs through the engine, as one press of 开始摘要
// without the window: the built-in samples, and articles of growing size
// made by joining the corpus articles (time should grow about linearly).
// The large sizes repeat the corpus; each sentence carries a tag of its own
// so that the run does not blank the repeats and skip their work.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "engine/run/run.h"
#include "tests/fixtures/fixtures.h"

namespace qilvo {
namespace {

// Texts are built once per process and shared by the runs that need them.
const Text& Article(const std::string& language, std::size_t bytes) {
  static std::map<std::pair<std::string, std::size_t>, Text> cache;
  auto key = std::make_pair(language, bytes);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, fixtures::DistinctCorpus(language, bytes)).first;
  return it->second;
}

void RunOnce(benchmark::State& state, const Text& article, const Text& title) {
  for (auto _ : state) {
    StringFields fields;
    fields.ContentBox = article;
    fields.TitleBox = title;
    Session session(fields);
    benchmark::DoNotOptimize(StartSummary(session));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(article.size()));
}

// The window's opening article and the two samples: what a user presses most.
void BM_DefaultArticle(benchmark::State& state) {
  static const Text article = fixtures::Sample("default_article"), title = fixtures::Sample("default_title");
  RunOnce(state, article, title);
}
void BM_SampleTwo(benchmark::State& state) {
  static const Text article = fixtures::Sample("sample2_article"), title = fixtures::Sample("sample2_title");
  RunOnce(state, article, title);
}
void BM_SampleThree(benchmark::State& state) {
  static const Text article = fixtures::Sample("sample3_article"), title = fixtures::Sample("sample3_title");
  RunOnce(state, article, title);
}
BENCHMARK(BM_DefaultArticle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleTwo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleThree)->Unit(benchmark::kMillisecond);

// Huge pastes: sixteen keyword passes over Chinese text, or the stop-word
// and counting work over English text, at 100 KB, 1 MB, 10 MB and 100 MB.
void BM_ChineseJoined(benchmark::State& state) {
  RunOnce(state, Article("zh", static_cast<std::size_t>(state.range(0))), Text());
}
void BM_EnglishJoined(benchmark::State& state) {
  RunOnce(state, Article("en", static_cast<std::size_t>(state.range(0))), Text());
}
BENCHMARK(BM_ChineseJoined)->RangeMultiplier(10)->Range(100'000, 100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EnglishJoined)->RangeMultiplier(10)->Range(100'000, 100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qilvo
