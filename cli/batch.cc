// cli/batch.cc: the drivers of the two kinds of batch.
#include "cli/batch.h"

#include <fstream>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "api/json_lines.h"
#include "api/json_writer.h"
#include "cli/cli.h"
#include "cli/input.h"
#include "cli/messages.h"
#include "cli/ordered.h"
#include "cli/output.h"

namespace qilvo::cli {
namespace {

// One JSON line per input line, from o.files.front() or standard input.
std::optional<BatchCounts> SummariseJsonLines(const CliOptions& o, std::istream& in,
                                              const std::function<bool(const std::string&)>& emit,
                                              std::ostream& err) {
  std::ifstream file;
  std::istream* source = &in;
  if (o.files.front() != "-") {
    file.open(o.files.front(), std::ios::binary);
    if (!file) {
      std::string ignored;
      WriteMessage(err, ReadFile(o.files.front(), &ignored).value_or(Failure{o.files.front(), "cannot read", ""}));
      return std::nullopt;
    }
    source = &file;
  }
  const json_lines::Defaults defaults{.length = o.length, .explain = o.explain};
  const BatchCounts counts = RunInOrder(
      [source](std::string* line) { return static_cast<bool>(std::getline(*source, *line)); },
      [&defaults](std::string&& line, std::size_t number) {
        ItemResult result;
        result.failed = !json_lines::SummariseJsonLine(std::move(line), number, defaults, result.line);
        return result;
      },
      emit, o.jobs);
  if (source->bad()) WriteMessage(err, {SourceName(o.files.front()), "cannot read", "check the file or pipe"});
  return counts;
}

// One JSON line per file, with "file" first, all with the one headline.
std::optional<BatchCounts> SummariseFiles(const CliOptions& o, Encoding encoding, std::istream& in,
                                          const std::function<bool(const std::string&)>& emit,
                                          std::ostream& err) {
  std::string title;
  if (std::optional<Failure> f = LoadTitle(o, encoding, in, &title)) {
    WriteMessage(err, *f);
    return std::nullopt;
  }
  std::size_t next = 0;
  return RunInOrder(
      [&](std::string* path) {
        if (next == o.files.size()) return false;
        *path = o.files[next++];
        return true;
      },
      [&](std::string&& path, std::size_t) {
        const std::string file = json::Member("file", json_lines::JsonString(path));
        const auto error_line = [&file](std::string_view message) {
          ItemResult result{.line = {}, .failed = true};
          json::ObjectWriter(result.line).Members(file).Raw("error", json_lines::JsonString(message)).Close();
          return result;
        };
        try {
          std::string article;
          if (std::optional<Failure> f = Load(path, encoding, in, &article)) return error_line(f->problem);
          const Result<Summary> result = Summarize(std::move(article), {title, o.length, o.explain});
          if (!result) return error_line(result.error().message);
          ItemResult done;
          AppendJson(done.line, *result, file);
          return done;
        } catch (const std::bad_alloc&) {
          return error_line("article too large for the memory available");
        }
      },
      emit, o.jobs);
}

}  // namespace

int SummariseBatch(const CliOptions& o, Encoding encoding, std::istream& in, std::ostream& out, std::ostream& err) {
  // A line that cannot be written stops the batch: the items after it
  // would be worked on for nothing.
  Output output(out);
  const auto emit = [&output](const std::string& line) { return output.Write(line) && output.Write("\n"); };
  const std::optional<BatchCounts> counts =
      o.jsonl ? SummariseJsonLines(o, in, emit, err) : SummariseFiles(o, encoding, in, emit, err);
  if (!counts) return kExitUsage;
  // Results that were never written are the one thing said.
  if (const int code = output.Finish(err, kExitSummarised); code != kExitSummarised) return code;
  if (counts->failed > 0) {
    WriteLine(err, std::to_string(counts->failed) + " of " + std::to_string(counts->items) +
                       (o.jsonl ? " lines" : " files") + " failed (see their \"error\")");
    return kExitUsage;
  }
  return kExitSummarised;
}

}  // namespace qilvo::cli
