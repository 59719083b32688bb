// Articles per second, the way people who summarise many articles work:
// through the API in a loop, with and without explain; through qilvo-cli's
// JSON-lines batch on one core and on two, in this process and as the
// program reading a file or a pipe (`cat FILE |`); and one qilvo-cli process
// per article, as a shell loop would run it. On two sets of generated
// articles:
//  - the mix: 240 articles, half Chinese and half English, from a few
//    sentences to a long feature (sizes spread evenly on a log scale from
//    300 bytes to 20 KB);
//  - news: 1,000 articles the size of real news, about 6 KB of UTF-8 each
//    (2,000 Chinese characters, or 6,000 bytes of English), half each.
// QILVO_BENCH_CLI=PATH runs another qilvo-cli as the program (a build of
// another version, for before and after).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cli/program.h"
#include "cli/cli.h"
#include "qilvo/qilvo.h"
#include "tests/testing/articles.h"
#include "tests/testing/testing.h"

namespace qilvo {
namespace {

struct MixArticle {
  std::string text, title;
};

const std::vector<MixArticle>& Mix() {
  static const std::vector<MixArticle> mix = [] {
    std::vector<MixArticle> out;
    engine::testing::Rng rng(42);
    for (uint64_t i = 0; i < 240; ++i) {
      const engine::Language language = i % 2 ? engine::Language::kEnglish : engine::Language::kChinese;
      const double size = 300 * std::pow(20000.0 / 300, static_cast<double>(rng.Below(1000)) / 1000);
      out.push_back({engine::testing::GeneratedUtf8(language, static_cast<std::size_t>(size), i + 1),
                     engine::testing::GeneratedUtf8(language, 24, i + 10001)});
    }
    return out;
  }();
  return mix;
}

const std::vector<MixArticle>& News() {
  static const std::vector<MixArticle> news = [] {
    std::vector<MixArticle> out;
    for (uint64_t i = 0; i < 1000; ++i) {
      const engine::Language language = i % 2 ? engine::Language::kEnglish : engine::Language::kChinese;
      out.push_back({engine::testing::GeneratedUtf8(language, language == engine::Language::kChinese ? 4000 : 6000,
                                                    i + 20001),
                     engine::testing::GeneratedUtf8(language, 24, i + 30001)});
    }
    return out;
  }();
  return news;
}

// Benchmarks take the set as their first argument, "set": 0 the mix, 1 news.
enum Set { kMix, kNews };
const std::vector<MixArticle>& Articles(int64_t set) { return set == kMix ? Mix() : News(); }

std::string ToJsonLines(const std::vector<MixArticle>& articles) {
  std::string out;
  for (const MixArticle& a : articles) out += nlohmann::json{{"text", a.text}, {"title", a.title}}.dump() + "\n";
  return out;
}

const std::string& JsonLines(int64_t set) {
  static const std::string lines[2] = {ToJsonLines(Articles(kMix)), ToJsonLines(Articles(kNews))};
  return lines[set];
}

void Report(benchmark::State& state, std::size_t articles) {
  state.counters["articles/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * articles), benchmark::Counter::kIsRate);
}
void Report(benchmark::State& state) { Report(state, Mix().size()); }

// The API, one article after another on one thread.
void BM_ApiLoop(benchmark::State& state) {
  const std::vector<MixArticle>& articles = Articles(state.range(0));
  const bool explain = state.range(1) != 0;
  for (auto _ : state) {
    for (const MixArticle& a : articles) {
      benchmark::DoNotOptimize(Summarize(a.text, {.title = a.title, .explain = explain}));
    }
  }
  Report(state, articles.size());
}
BENCHMARK(BM_ApiLoop)
    ->ArgNames({"set", "explain"})
    ->Args({kMix, 0})
    ->Args({kMix, 1})
    ->Args({kNews, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// qilvo-cli --jsonl -j N in this process, output to memory.
void BM_CliBatch(benchmark::State& state) {
  const std::string jobs = std::to_string(state.range(1));
  for (auto _ : state) {
    std::vector<std::string> args = {"qilvo-cli", "--jsonl", "-j", jobs};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::istringstream in(JsonLines(state.range(0)));
    std::ostringstream out, err;
    benchmark::DoNotOptimize(cli::Run(static_cast<int>(args.size()), argv.data(), in, out, err));
  }
  Report(state, Articles(state.range(0)).size());
}
BENCHMARK(BM_CliBatch)
    ->ArgNames({"set", "j"})
    ->ArgsProduct({{kMix, kNews}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The program, qilvo-cli --jsonl -j N, as a shell runs it: naming the file,
// or reading it from `cat FILE |`, output to /dev/null. The mix is written
// ten times over, so that starting the program counts for little.
void BM_CliProgram(benchmark::State& state) {
  const int64_t set = state.range(0);
  const bool pipe = state.range(2) != 0;
  const int copies = set == kMix ? 10 : 2;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qilvo_bench_" + std::to_string(getpid()) + ".jsonl");
  {
    std::ofstream f(file, std::ios::binary);
    for (int i = 0; i < copies; ++i) f << JsonLines(set);
  }
  const std::string cli = bench::CliPath();
  const std::string jobs = std::to_string(state.range(1));
  std::string command = pipe ? "cat '" + file.string() + "' | '" + cli + "' --jsonl -j " + jobs
                             : "'" + cli + "' --jsonl -j " + jobs + " '" + file.string() + "'";
  command += " > /dev/null";
  struct rusage before {};
  getrusage(RUSAGE_CHILDREN, &before);
  for (auto _ : state) {
    if (!bench::RunProgram({"/bin/sh", "-c", command})) {
      state.SkipWithError("qilvo-cli failed");
      break;
    }
  }
  struct rusage after {};
  getrusage(RUSAGE_CHILDREN, &after);
  std::filesystem::remove(file);
  const std::size_t articles = Articles(set).size() * static_cast<std::size_t>(copies);
  Report(state, articles);
  // CPU time of the program (and cat) per article: on a machine shared with
  // other work, steadier than the rate.
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                     seconds(before.ru_stime);
  state.counters["cpu_us/article"] = cpu * 1e6 / static_cast<double>(state.iterations() * articles);
}
BENCHMARK(BM_CliProgram)
    ->ArgNames({"set", "j", "pipe"})
    ->ArgsProduct({{kMix, kNews}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One qilvo-cli process per article, each reading its own file.
void BM_ProcessPerArticle(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qilvo_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> files;
  for (std::size_t i = 0; i < Mix().size(); ++i) {
    files.push_back((dir / (std::to_string(i) + ".txt")).string());
    std::ofstream(files.back(), std::ios::binary) << Mix()[i].text;
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!bench::RunProgram({bench::CliPath(), "--format", "json", "--title", Mix()[i].title, files[i]})) {
        state.SkipWithError("qilvo-cli failed");
        break;
      }
    }
  }
  std::filesystem::remove_all(dir);
  Report(state);
}
BENCHMARK(BM_ProcessPerArticle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qilvo
