// Every real article of the corpus, at every length: the API, qilvo-cli on
// the article's own file and qilvo-cli over JSON lines give the same output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "qilvo/qilvo.h"
#include "tests/testing/corpus.h"

namespace qilvo::cli {
namespace {

// The argv pointers point into `args`, which is taken by value and outlives the call; only
// standard output is returned, and the exit code and standard error are dropped.
std::string RunCli(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "qilvo-cli");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::istringstream in(input);
  std::ostringstream out, err;
  Run(static_cast<int>(args.size()), argv.data(), in, out, err);
  return out.str();
}

TEST(CliCorpusTest, ApiFileAndBatchAgree) {
  const std::filesystem::path dir = QILVO_CORPUS_DIR;
  std::string input, want;
  int articles = 0;
  for (const std::string language : {"zh", "en"}) {
    for (const engine::testing::CorpusArticle& a : engine::testing::CorpusArticles(dir, language)) {
      ++articles;
      const std::filesystem::path file = dir / language / a.name;
      std::filesystem::path title = file;
      title.replace_extension(".title.txt");
      for (const int length : kLengths) {
        SCOPED_TRACE(a.name + " at " + std::to_string(length));
        // The expected output for one article at one length is the API's summary as JSON, followed
        // by a line break.
        const std::string json = ToJson(*Summarize(a.utf8, {a.title_utf8, length})) + "\n";
        std::vector<std::string> args = {"--format", "json", "--length", std::to_string(length), file.string()};
        // The headline file sits beside the article, named with the extension .title.txt, and is
        // passed only when the article has a headline.
        if (!a.title_utf8.empty()) args.insert(args.begin(), {"--title-file", title.string()});
        EXPECT_EQ(RunCli(args), json);
        // Each case becomes one JSON line of the batch, and its expected output is added to `want`
        // in the same order, so the batch must keep input order.
        input += nlohmann::json{{"text", a.utf8}, {"title", a.title_utf8}, {"length", length}}.dump() + "\n";
        want += json;
      }
    }
  }
  // This fails when the corpus folder yields no articles, which would otherwise let the comparison
  // below pass on an empty batch.
  ASSERT_GT(articles, 0);
  // The batch runs on two threads and must give the same bytes as all the single runs joined
  // together.
  EXPECT_TRUE(RunCli({"--jsonl", "-j", "2"}, input) == want);
}

}  // namespace
}  // namespace qilvo::cli
