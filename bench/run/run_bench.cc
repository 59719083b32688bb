// Whole summarisation runs through the engine, as one press of 开始摘要
// without the window: the built-in samples, and articles of growing size
// generated from them (time should grow about linearly). With the corpus
// (QILVO_CORPUS_DIR at configure time) also the real articles joined and
// repeated, each sentence tagged so that the run does not blank repeats.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "engine/run/run.h"
#include "tests/testing/articles.h"
#include "tests/testing/corpus.h"

namespace qilvo::engine {
namespace {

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
  static const Text article = testing::Sample("default_article"), title = testing::Sample("default_title");
  RunOnce(state, article, title);
}
void BM_SampleTwo(benchmark::State& state) {
  static const Text article = testing::Sample("sample2_article"), title = testing::Sample("sample2_title");
  RunOnce(state, article, title);
}
void BM_SampleThree(benchmark::State& state) {
  static const Text article = testing::Sample("sample3_article"), title = testing::Sample("sample3_title");
  RunOnce(state, article, title);
}
BENCHMARK(BM_DefaultArticle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleTwo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleThree)->Unit(benchmark::kMillisecond);

// Huge pastes: sixteen keyword passes over Chinese text, or the stop-word
// and counting work over English text, at 100 KB, 1 MB, 10 MB and 100 MB.
// Texts are built once per process and shared by the runs that need them.
const Text& GeneratedArticle(Language language, std::size_t bytes) {
  static std::map<std::pair<Language, std::size_t>, Text> cache;
  auto [it, fresh] = cache.try_emplace({language, bytes});
  if (fresh) it->second = testing::Generated(language, bytes, 1);
  return it->second;
}
void BM_ChineseGenerated(benchmark::State& state) {
  RunOnce(state, GeneratedArticle(Language::kChinese, static_cast<std::size_t>(state.range(0))), Text());
}
void BM_EnglishGenerated(benchmark::State& state) {
  RunOnce(state, GeneratedArticle(Language::kEnglish, static_cast<std::size_t>(state.range(0))), Text());
}
BENCHMARK(BM_ChineseGenerated)->RangeMultiplier(10)->Range(100'000, 100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EnglishGenerated)->RangeMultiplier(10)->Range(100'000, 100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same sizes of real articles, when the corpus is there.
const Text& CorpusArticle(const std::string& language, std::size_t bytes) {
  static std::map<std::pair<std::string, std::size_t>, Text> cache;
  auto [it, fresh] = cache.try_emplace({language, bytes});
  if (fresh) it->second = testing::DistinctCorpusText(QILVO_CORPUS_DIR, language, bytes);
  return it->second;
}
void BM_ChineseCorpus(benchmark::State& state) {
  RunOnce(state, CorpusArticle("zh", static_cast<std::size_t>(state.range(0))), Text());
}
void BM_EnglishCorpus(benchmark::State& state) {
  RunOnce(state, CorpusArticle("en", static_cast<std::size_t>(state.range(0))), Text());
}
[[maybe_unused]] const bool kCorpusRegistered = [] {
  if (std::string(QILVO_CORPUS_DIR).empty()) return false;
  for (auto* bench : {benchmark::RegisterBenchmark("BM_ChineseCorpus", BM_ChineseCorpus),
                      benchmark::RegisterBenchmark("BM_EnglishCorpus", BM_EnglishCorpus)}) {
    bench->RangeMultiplier(10)->Range(100'000, 100'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  return true;
}();

}  // namespace
}  // namespace qilvo::engine
