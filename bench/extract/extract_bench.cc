// Web pages to articles, in process, on one thread: what extraction costs,
// parsing included. What each case stresses:
//   - BM_ExtractGenerated/0: an English news page of about 100 KB (UTF-8,
//     a charset meta): menus, a sidebar of links, an article of 6 KB, related
//     links, comments, a footer and scripts around it, made from the samples.
//   - BM_ExtractGenerated/1: a Chinese portal page of about 50 KB in GBK,
//     its body in nested tables, no charset named (the detector runs).
//   - BM_ParseGenerated/0, /1: the HTML5 parse of the same pages alone.
//   - BM_SummarizePageGenerated/0, /1: the same pages' summaries, end to end
//     (extraction, then the summary of its text under its headline).
//   - BM_PagesFolder: every page in $QILVO_PAGES_DIR/en and /zh (e.g. the
//     development pages beside the repository); reports the median
//     milliseconds per page for each language. Skipped, saying so, when the
//     variable is not set.
// The pages are made or read once, before any timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "extract/charset.h"
#include "extract/extract.h"
#include "extract/tree.h"
#include "qilvo/qilvo.h"
#include "tests/testing/articles.h"

namespace qilvo {
namespace {

constexpr int kLinks = 60;            // menu and sidebar entries
constexpr int kParagraphs = 12;       // of the article
constexpr std::size_t kParagraphBytes = 500;  // engine bytes: 250 Chinese characters, or 500 English bytes
constexpr int kComments = 10;

std::string Text(engine::Language language, std::size_t bytes, std::uint64_t seed) {
  std::string t = engine::testing::GeneratedUtf8(language, bytes, seed);
  std::replace(t.begin(), t.end(), '\n', ' ');
  return t;
}

std::string MakePage(bool chinese) {
  const engine::Language language = chinese ? engine::Language::kChinese : engine::Language::kEnglish;
  std::string links;
  for (int i = 0; i < kLinks; ++i) {
    links += "<li><a href=\"/section/" + std::to_string(i) + "\">" + Text(language, 24, 500 + i) + "</a></li>";
  }
  std::string article;
  for (int i = 0; i < kParagraphs; ++i) {
    article += chinese ? "　　" + Text(language, kParagraphBytes, 100 + i) + "<br><br>\n"
                       : "<p>" + Text(language, kParagraphBytes, 100 + i) + "</p>\n";
  }
  std::string comments;
  for (int i = 0; i < kComments; ++i) comments += "<div class=\"comment\"><p>" + Text(language, 200, 900 + i) + "</p></div>";
  std::string script = "<script>var config = {";
  for (int i = 0; i < 400; ++i) script += "\"k" + std::to_string(i) + "\": " + std::to_string(i * 7) + ",";
  script += "};</script>";
  std::string page;
  if (chinese) {
    page = "<html><head><title>" + Text(language, 30, 1) + "_新闻中心</title>" + script +
           "</head><body><table><tr><td><ul>" + links + "</ul></td></tr></table><table><tr><td><table><tr><td>" +
           Text(language, 30, 1) + "</td></tr><tr><td>2005年03月01日 10:21</td></tr><tr><td>" + article +
           "</td></tr></table></td><td><ul>" + links + "</ul></td></tr></table><div id=\"comments\">" + comments +
           "</div><table><tr><td>版权所有</td></tr></table></body></html>";
    return EncodeGb18030(page);
  }
  page = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + Text(language, 40, 1) +
         " | The Daily</title>" + script + "</head><body><nav><ul>" + links + "</ul></nav><main><article><h1>" +
         Text(language, 40, 1) + "</h1><time datetime=\"2019-11-20T08:30:00Z\">Nov. 20</time>" + article +
         "<ul class=\"related\">" + links + "</ul></article><aside><ul>" + links + "</ul></aside><section id=\"comments\">" +
         comments + "</section></main><footer>" + links + "</footer>" + script + script + "</body></html>";
  return page;
}

const std::string& Generated(int chinese) {
  static const std::string pages[2] = {MakePage(false), MakePage(true)};
  return pages[chinese];
}

void BM_ExtractGenerated(benchmark::State& state) {
  const std::string& page = Generated(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    extract::Page out;
    const extract::Outcome outcome = extract::Extract(page, "", "", &out);
    if (outcome.failure != extract::Failure::kNone) state.SkipWithError("no article");
    benchmark::DoNotOptimize(out.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
  state.counters["page_kb"] = static_cast<double>(page.size()) / 1024;
}
BENCHMARK(BM_ExtractGenerated)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ParseGenerated(benchmark::State& state) {
  const std::string& page = Generated(static_cast<int>(state.range(0)));
  const std::string utf8 = *extract::DecodePage(page, extract::FindCharset(page, ""));
  for (auto _ : state) {
    extract::Tree tree;
    extract::ParseHtml(utf8, &tree);
    benchmark::DoNotOptimize(tree.nodes.data());
  }
}
BENCHMARK(BM_ParseGenerated)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SummarizePageGenerated(benchmark::State& state) {
  const std::string& page = Generated(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const Result<Summary> summary = SummarizePage(page);
    if (!summary) state.SkipWithError("no summary");
    benchmark::DoNotOptimize(summary->summary.data());
  }
}
BENCHMARK(BM_SummarizePageGenerated)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

std::vector<std::string> ReadPages(const std::filesystem::path& folder) {
  std::vector<std::string> pages;
  if (!std::filesystem::is_directory(folder)) return pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".html") continue;
    std::ifstream f(entry.path(), std::ios::binary);
    pages.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  return pages;
}

// Each page's fastest time over the iterations, then the median over pages.
void BM_PagesFolder(benchmark::State& state) {
  const char* dir = std::getenv("QILVO_PAGES_DIR");
  if (!dir || !*dir) {
    state.SkipWithError("skipped: set QILVO_PAGES_DIR to a folder with en/ and zh/ pages to time them");
    for (auto _ : state) {
    }
    return;
  }
  const std::vector<std::string> sets[2] = {ReadPages(std::filesystem::path(dir) / "en"),
                                            ReadPages(std::filesystem::path(dir) / "zh")};
  std::vector<double> best[2];
  for (int s = 0; s < 2; ++s) best[s].assign(sets[s].size(), 1e30);
  for (auto _ : state) {
    for (int s = 0; s < 2; ++s) {
      for (std::size_t i = 0; i < sets[s].size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        extract::Page out;
        extract::Extract(sets[s][i], "", "", &out);
        benchmark::DoNotOptimize(out.text.data());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best[s][i] = std::min(best[s][i], ms);
      }
    }
  }
  const char* names[2] = {"median_ms_en", "median_ms_zh"};
  for (int s = 0; s < 2; ++s) {
    if (best[s].empty()) continue;
    std::vector<double> v = best[s];
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    state.counters[names[s]] = v[v.size() / 2];
    state.counters[std::string(names[s]) + "_pages"] = static_cast<double>(v.size());
  }
}
BENCHMARK(BM_PagesFolder)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qilvo
