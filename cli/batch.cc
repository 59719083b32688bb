// cli/batch.cc: the drivers of the two kinds of batch.
#include "cli/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "api/json_lines.h"
#include "api/json_writer.h"
#include "cli/cli.h"
#include "cli/input.h"
#include "cli/line_reader.h"
#include "cli/messages.h"
#include "cli/ordered.h"
#include "cli/output.h"
#include "cli/progress.h"

namespace qilvo::cli {
namespace {

// Where --jsonl reads from: o.files.front(), opened here, or standard input.
struct JsonLinesInput {
  LineReader::ReadSome read;
  std::optional<std::uint64_t> size;  // when it is a file
  int owned_fd = -1;  // the file's, closed at the end
  ~JsonLinesInput() {
    if (owned_fd >= 0) ::close(owned_fd);
  }
};

// Opens the input; a file that cannot be opened is said on `err`.
bool OpenJsonLines(const std::string& path, const Streams& io, JsonLinesInput* input) {
  if (path == "-" && io.in_fd >= 0) {
    input->read = ReadFromDescriptor(io.in_fd);
  } else if (path == "-") {
    input->read = [&in = io.in](char* buffer, std::size_t size) -> std::ptrdiff_t {
      in.read(buffer, static_cast<std::streamsize>(size));
      if (in.bad()) {
        errno = EIO;
        return -1;
      }
      return in.gcount();
    };
  } else {
    input->owned_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input->owned_fd < 0) {
      std::string ignored;  // ReadFile words the reason as every other file's
      WriteMessage(io.err, ReadFile(path, &ignored).value_or(Failure{path, "cannot read", ""}));
      return false;
    }
    input->read = ReadFromDescriptor(input->owned_fd);
  }
  const int fd = input->owned_fd >= 0 ? input->owned_fd : io.in_fd;
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) input->size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// A line's "url", fetched as a link given on the command line is.
std::variant<json_lines::LinkedPage, std::string> FetchForLine(std::string_view url) {
  Fetched fetched;
  if (std::optional<Failure> f = FetchLink(std::string(url), &fetched)) return f->problem;
  return json_lines::LinkedPage{std::move(fetched.bytes), std::move(fetched.charset), std::string(url)};
}

// One JSON line per input line, read in blocks and answered in place.
std::optional<BatchCounts> SummariseJsonLines(const CliOptions& o, const Streams& io,
                                              const EmitLines& emit) {
  JsonLinesInput input;
  if (!OpenJsonLines(o.files.front(), io, &input)) return std::nullopt;
  LineReader reader(std::move(input.read));
  Progress progress(io.err, io.err_is_terminal && !o.quiet, "lines", input.size);
  const json_lines::Defaults defaults{.length = o.length, .explain = o.explain, .fetch = FetchForLine};
  const BatchCounts counts = RunInOrder<Line>(
      [&](Line* line) {
        const bool more = reader.Next(line);
        progress.SetBytesRead(reader.bytes_read());
        return more;
      },
      [&defaults, &progress](Line&& line, std::size_t number, std::string& out) {
        const bool ran = json_lines::SummariseLineInPlace(line.text, number, defaults, out);
        progress.AddItem();
        return ran;
      },
      emit, o.jobs, [](const Line& line) { return line.text.size(); });
  progress.Stop();
  if (reader.error() != 0) {
    WriteMessage(io.err, {SourceName(o.files.front()), "cannot read", "check the file or pipe"});
    return std::nullopt;
  }
  return counts;
}

// One file (or link) of several: appends its summary's JSON with "file"
// first, or with --extract its page's article, or its error, to `out`, and
// returns whether it ran.
bool SummariseFile(const std::string& path, const std::string& title, const CliOptions& o, Encoding encoding,
                   std::istream& in, std::string& out) {
  const std::string file = json::Member("file", json_lines::JsonString(path));
  const std::size_t start = out.size();
  const auto error_line = [&](std::string_view message) {
    out.resize(start);
    json::ObjectWriter(out).Members(file).Raw("error", json_lines::JsonString(message)).Close();
    return false;
  };
  try {
    Source source;
    if (std::optional<Failure> f = LoadSource(path, o, encoding, in, &source)) return error_line(f->problem);
    if (!source.page) {
      if (o.extract) return error_line("not a web page");
      const Result<Summary> result = Summarize(std::move(source.data), {title, o.length, o.explain});
      if (!result) return error_line(result.error().message);
      AppendJson(out, *result, file);
      return true;
    }
    const Result<ExtractedArticle> article =
        ExtractArticle(source.data, {.charset = source.charset, .url = source.url});
    if (!article) return error_line(article.error().message);
    if (o.extract) {
      // The article's object, "file" first.
      const std::string fields = ToJson(*article);
      out += '{';
      out += file;
      out += ',';
      out.append(fields, 1);
      return true;
    }
    const Result<Summary> result =
        Summarize(article->text, {title.empty() ? article->title : title, o.length, o.explain});
    if (!result) return error_line(result.error().message);
    AppendJson(out, *result, file);
    return true;
  } catch (const std::bad_alloc&) {
    return error_line("article too large for the memory available");
  }
}

// One JSON line per file, in argument order, all with the one headline.
std::optional<BatchCounts> SummariseFiles(const CliOptions& o, Encoding encoding, const Streams& io,
                                          const EmitLines& emit) {
  std::string title;
  if (std::optional<Failure> f = LoadTitle(o, encoding, io.in, &title)) {
    WriteMessage(io.err, *f);
    return std::nullopt;
  }
  Progress progress(io.err, io.err_is_terminal && !o.quiet, "files");
  std::size_t next = 0;
  return RunInOrder<std::string>(
      [&](std::string* path) {
        if (next == o.files.size()) return false;
        *path = o.files[next++];
        return true;
      },
      [&](std::string&& path, std::size_t, std::string& out) {
        const bool ran = SummariseFile(path, title, o, encoding, io.in, out);
        progress.AddItem();
        return ran;
      },
      emit, o.jobs);
}

}  // namespace

int SummariseBatch(const CliOptions& o, Encoding encoding, const Streams& io) {
  std::ostream& err = io.err;
  // A line that cannot be written stops the batch: the items after it
  // would be worked on for nothing.
  Output output(io.out, io.out_fd);
  const auto emit = [&output](std::span<const std::string_view> lines) { return output.Write(lines); };
  const std::optional<BatchCounts> counts =
      o.jsonl ? SummariseJsonLines(o, io, emit) : SummariseFiles(o, encoding, io, emit);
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
