// Articles per second, the way people who summarise many articles work:
// through the API in a loop, with and without explain; through qilvo-cli's
// JSON-lines batch on one core and on two; and one qilvo-cli process per
// article, as a shell loop would run it. All on the same generated mix: 240
// articles, half Chinese and half English, from a few sentences to a long
// feature (sizes spread evenly on a log scale from 300 bytes to 20 KB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "qilvo/qilvo.h"
#include "tests/testing/articles.h"
#include "tests/testing/testing.h"

extern char** environ;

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

const std::string& MixJsonLines() {
  static const std::string lines = [] {
    std::string out;
    for (const MixArticle& a : Mix()) out += nlohmann::json{{"text", a.text}, {"title", a.title}}.dump() + "\n";
    return out;
  }();
  return lines;
}

void Report(benchmark::State& state) {
  state.counters["articles/s"] = benchmark::Counter(static_cast<double>(state.iterations() * Mix().size()),
                                                    benchmark::Counter::kIsRate);
}

// The API, one article after another on one thread.
void BM_ApiLoop(benchmark::State& state) {
  const bool explain = state.range(0) != 0;
  for (auto _ : state) {
    for (const MixArticle& a : Mix()) {
      benchmark::DoNotOptimize(Summarize(a.text, {.title = a.title, .explain = explain}));
    }
  }
  Report(state);
}
BENCHMARK(BM_ApiLoop)->ArgName("explain")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// qilvo-cli --jsonl -j N in this process, output to memory.
void BM_CliBatch(benchmark::State& state) {
  const std::string jobs = std::to_string(state.range(0));
  for (auto _ : state) {
    std::vector<std::string> args = {"qilvo-cli", "--jsonl", "-j", jobs};
    std::vector<char*> argv;
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::istringstream in(MixJsonLines());
    std::ostringstream out, err;
    benchmark::DoNotOptimize(cli::Run(static_cast<int>(args.size()), argv.data(), in, out, err));
  }
  Report(state);
}
BENCHMARK(BM_CliBatch)->ArgName("j")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One qilvo-cli process per article, each reading its own file.
void BM_ProcessPerArticle(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qilvo_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> files;
  for (std::size_t i = 0; i < Mix().size(); ++i) {
    files.push_back((dir / (std::to_string(i) + ".txt")).string());
    std::ofstream(files.back(), std::ios::binary) << Mix()[i].text;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::string title = Mix()[i].title;
      std::vector<std::string> args = {QILVO_CLI_PATH, "--format", "json", "--title", title, files[i]};
      std::vector<char*> argv;
      for (std::string& s : args) argv.push_back(s.data());
      argv.push_back(nullptr);
      pid_t pid;
      if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        state.SkipWithError("cannot start qilvo-cli");
        break;
      }
      int status;
      waitpid(pid, &status, 0);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::remove_all(dir);
  Report(state);
}
BENCHMARK(BM_ProcessPerArticle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qilvo
