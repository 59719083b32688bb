// One large article through a whole qilvo-cli process: start-up, reading
// the file, decoding, the run and the output, as a script that summarises
// one big file pays for it. Each case writes its file once (generated from
// the samples), then starts `qilvo-cli FILE` with the output thrown away,
// and reports the process's peak resident memory as a multiple of the
// file's size ("peak/size"), the figure that bounds what article a machine
// can take.
//   - 1 MB: the time of a big article (Chinese as GBK, as Chinese files come,
//     and as UTF-8; English).
//   - 100 MB: the memory of a huge one; one run each.
// QILVO_BENCH_CLI names another qilvo-cli to time instead (an older build,
// say), so two builds can be compared in one sitting.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/cli/program.h"
#include "qilvo/qilvo.h"
#include "tests/testing/articles.h"

namespace qilvo {
namespace {

enum Kind { kChineseGbk, kChineseUtf8, kEnglish };

// The file of `kind` and `bytes` (engine bytes: as GBK, the file's own
// size), written once per process. A child process writes it: a program
// started from this one counts this one's resident memory at its start in
// its own peak, so the text must never have been held here.
std::string ArticleFile(Kind kind, std::size_t bytes) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qilvo_one_article_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / (std::to_string(kind) + "_" + std::to_string(bytes) + ".txt");
  if (!std::filesystem::exists(path)) {
    const pid_t child = fork();
    if (child == 0) {
      const engine::Language language = kind == kEnglish ? engine::Language::kEnglish : engine::Language::kChinese;
      std::string text = engine::testing::GeneratedUtf8(language, bytes, 1);
      if (kind == kChineseGbk) text = EncodeGb18030(text);
      std::ofstream out(path, std::ios::binary);
      out << text;
      out.close();
      _exit(out ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::filesystem::remove(path);
    }
  }
  return path.string();
}

void BM_WholeProcess(benchmark::State& state) {
  const std::string file = ArticleFile(static_cast<Kind>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  if (!std::filesystem::exists(file)) {
    state.SkipWithError("the article could not be written");
    return;
  }
  const auto size = static_cast<double>(std::filesystem::file_size(file));
  long peak_kb = 0;
  for (auto _ : state) {
    rusage usage{};
    if (!bench::RunProgram({bench::CliPath(), file}, &usage)) {
      state.SkipWithError("qilvo-cli failed");
      break;
    }
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  state.counters["peak/size"] = static_cast<double>(peak_kb) * 1024 / size;
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * static_cast<std::size_t>(size)));
}
BENCHMARK(BM_WholeProcess)
    ->ArgNames({"kind", "bytes"})
    ->Args({kChineseGbk, 1'000'000})
    ->Args({kChineseUtf8, 1'000'000})
    ->Args({kEnglish, 1'000'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WholeProcess)
    ->Name("BM_WholeProcessHuge")
    ->ArgNames({"kind", "bytes"})
    ->Args({kChineseGbk, 100'000'000})
    ->Args({kChineseUtf8, 100'000'000})
    ->Args({kEnglish, 100'000'000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The files go with the process.
struct RemoveFiles {
  ~RemoveFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(
        std::filesystem::temp_directory_path() / ("qilvo_one_article_" + std::to_string(getpid())), ignored);
  }
} remove_files;

}  // namespace
}  // namespace qilvo
