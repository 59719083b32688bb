// cli/cli.cc: qilvo-cli's arguments, input, runs and output.
//
// The steps of one article, each of which may end the program: parse the
// arguments, read and decode the headline, read and decode the article, run,
// build the whole output, write it. Until the last step nothing reaches
// `out`, so a failure anywhere leaves standard output empty. Several files
// and --jsonl go through the ordered worker pool of batch.h instead.
#include "cli/cli.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/json_lines.h"
#include "api/json_writer.h"
#include "cli/batch.h"
#include "qilvo/qilvo.h"

namespace qilvo::cli {
namespace {

constexpr std::string_view kToolName = "qilvo-cli";
constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kHelpHint = "see qilvo-cli --help";

enum class Format { kText, kJson };

// Everything the command line can set. The tool's own defaults are written
// here, and a run's come from a default-built Options, so --help, which
// shows them from here, cannot drift from the library.
struct CliOptions {
  std::string title;                   // --title: the headline, always UTF-8
  std::string title_file;              // --title-file: the headline's file; "" for none
  int length = Options{}.length;       // --length: summary bound in Chinese characters
  std::string encoding = "auto";       // --encoding: of the files, and of text output
  std::string format = "text";         // --format
  bool explain = Options{}.explain;    // --explain
  bool jsonl = false;                  // --jsonl
  int jobs = 0;                        // -j: worker threads; 0 for one per core
  std::vector<std::string> files;      // FILE...; none or "-" is standard input
};

// A reason to stop with kExitUsage, as the parts of its one-line message.
struct Failure {
  std::string detail;   // what it is about: a file name, an option
  std::string problem;  // what is wrong with it
  std::string hint;     // what the user may do about it

  std::string Line() const { return detail + ": " + problem + (hint.empty() ? "" : " (" + hint + ")"); }
};

// Writes "qilvo-cli: <text>" as one line, whatever the text holds (a file
// name may contain a line break).
void WriteLine(std::ostream& err, std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  err << kToolName << ": " << text << '\n' << std::flush;
}

void WriteMessage(std::ostream& err, const Failure& f) { WriteLine(err, f.Line()); }

// ---------------------------------------------------------------------------
// Arguments

constexpr const char* kHelpFooter =
    "One article (FILE, or standard input): --format text prints three lines,\n"
    "the summary, the keyword line and the status line; --format json prints\n"
    "one UTF-8 line with language, summary, keyword_line, status_line and\n"
    "keywords (with --explain also sentences: why each was picked or not).\n"
    "\n"
    "Several FILEs: one JSON line per file, with \"file\", in argument order.\n"
    "--jsonl: reads one JSON object per line, {\"text\": ..., \"title\": ...,\n"
    "\"length\": ..., \"explain\": ..., \"id\": ...} (text required), and writes one\n"
    "JSON line per input line in input order, with \"id\" echoed, or\n"
    "{\"id\": ..., \"line\": N, \"error\": ...} for a line that cannot run.\n"
    "Both use every core (-j) and hold only a few items in memory at a time.\n"
    "\n"
    "--encoding auto (the default): a byte-order mark (UTF-8, UTF-16) decides,\n"
    "else valid UTF-8 is UTF-8, else GB18030. Text output is UTF-8 unless\n"
    "--encoding gbk is given.\n"
    "\n"
    "Exit status: 0 when the article is Chinese or English (or every batch\n"
    "item ran), 1 when it is neither, 2 on bad arguments or unusable input\n"
    "(or when a batch item failed).";

// Fills `o` from the command line. Returns the exit code when the program
// should stop now: after --help or --version, or on a usage error.
std::optional<int> ParseArguments(int argc, char** argv, CliOptions& o, std::ostream& out, std::ostream& err) {
  CLI::App app{"Writes an extractive summary of a Chinese or English news article.", std::string(kToolName)};
  app.footer(kHelpFooter);
  app.set_version_flag("--version", std::string(kToolName) + " " + Version());

  CLI::Option* title = app.add_option("--title", o.title, "The headline, as UTF-8 text")->type_name("TEXT");
  CLI::Option* title_file =
      app.add_option("--title-file", o.title_file, "Read the headline from FILE")->type_name("FILE");
  title->excludes(title_file);
  std::vector<std::string> lengths;
  for (const int length : kLengths) lengths.push_back(std::to_string(length));
  app.add_option("--length", o.length, "Summary length in Chinese characters (English: twice as many bytes)")
      ->check(CLI::IsMember(lengths))
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--encoding", o.encoding,
                 "Encoding of the files (auto, utf-8, gbk; also utf8, gb18030, gb2312, cp936), and of text output")
      ->check([](const std::string& name) {
        return ParseEncodingName(name) ? std::string() : "unknown encoding " + name;
      })
      ->type_name("NAME")
      ->capture_default_str();
  CLI::Option* format = app.add_option("--format", o.format, "Output format for one article")
                            ->check(CLI::IsMember({"text", "json"}, CLI::ignore_case))
                            ->type_name("NAME")
                            ->capture_default_str();
  app.add_flag("--explain", o.explain, "Also say why each sentence was or was not picked");
  app.add_flag("--jsonl", o.jsonl, "Read JSON lines, one article each, and write one JSON line for each");
  app.add_option("-j,--jobs", o.jobs, "Worker threads for several files or --jsonl (default: one per core)")
      ->check(CLI::Range(1, 1024))
      ->type_name("N");
  app.add_option("FILE", o.files, "The article; - or none reads standard input")->type_name("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help() << std::flush;
    return kExitSummarised;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << '\n' << std::flush;
    return kExitSummarised;
  } catch (const CLI::ExcludesError&) {
    WriteMessage(err, {"--title, --title-file", "both given", "give the headline one way only"});
    return kExitUsage;
  } catch (const CLI::ExtrasError&) {
    std::string extras;
    for (const std::string& a : app.remaining()) extras += (extras.empty() ? "" : " ") + a;
    WriteMessage(err, {extras, "unexpected argument", std::string(kHelpHint)});
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    // CLI11 words its other messages as "<option>: <problem>" already.
    WriteLine(err, std::string(e.what()) + " (" + std::string(kHelpHint) + ")");
    return kExitUsage;
  }
  std::transform(o.format.begin(), o.format.end(), o.format.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  const auto refuse = [&err](Failure f) {
    WriteMessage(err, f);
    return kExitUsage;
  };
  const bool several = o.files.size() > 1;
  if (o.jsonl && several) return refuse({"--jsonl", "takes one input", "give one FILE, or - for standard input"});
  if (o.jsonl && (!o.title.empty() || !o.title_file.empty())) {
    return refuse({"--jsonl", "headlines come from each line's \"title\"", "leave out --title and --title-file"});
  }
  if ((o.jsonl || several) && format->count() > 0 && o.format == "text") {
    return refuse({"--format text", "a batch writes JSON lines", "leave out --format"});
  }
  if (several && std::count(o.files.begin(), o.files.end(), "-") > 0) {
    return refuse({"-", "standard input cannot be one of several files", "give the files by name"});
  }
  if (o.files.empty()) o.files.push_back("-");
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Input

// Reads the whole file at `path` into *bytes.
std::optional<Failure> ReadFile(const std::string& path, std::string* bytes) {
  const auto fail = [&path](int error) {
    switch (error) {
      case ENOENT:
        return Failure{path, "no such file", "check the name and folder"};
      case EISDIR:
        return Failure{path, "is a directory", "give the article's file, or - for standard input"};
      case EACCES:
        return Failure{path, "permission denied", "check the file's permissions"};
      default:
        return Failure{path, std::string("cannot read: ") + std::strerror(error), "check the file"};
    }
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(error);
  }
  if (S_ISREG(st.st_mode)) bytes->reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      ::close(fd);
      bytes->clear();
      return fail(error);
    }
  }
  ::close(fd);
  return std::nullopt;
}

// Reads all of `in` into *bytes.
std::optional<Failure> ReadStream(std::istream& in, std::string* bytes) {
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes->append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return Failure{std::string(kStandardInput), "cannot read", "check the pipe or redirection"};
  return std::nullopt;
}

std::string SourceName(const std::string& path) { return path == "-" ? std::string(kStandardInput) : path; }

// Reads a file, or standard input for "-", and decodes it into UTF-8.
std::optional<Failure> Load(const std::string& path, Encoding encoding, std::istream& in, std::string* utf8) {
  std::string bytes;
  if (std::optional<Failure> f = path == "-" ? ReadStream(in, &bytes) : ReadFile(path, &bytes)) return f;
  Result<std::string> text = DecodeText(bytes, encoding);
  bytes = std::string();
  if (text) {
    *utf8 = std::move(*text);
    return std::nullopt;
  }
  const Error& e = text.error();
  std::string hint;
  switch (e.kind) {
    case Error::Kind::kInvalidUtf8:
      hint = encoding == Encoding::kUtf8
                 ? std::string("if the ") + (path == "-" ? "text" : "file") + " is GBK, try --encoding gbk"
                 : "check the file";
      break;
    case Error::Kind::kNulByte:
      hint = "this looks like binary data, not text";
      break;
    case Error::Kind::kNotText:
      hint = "is it text? name its encoding with --encoding";
      break;
    default:
      break;
  }
  return Failure{SourceName(path), e.message, hint};
}

// The headline as UTF-8: --title as it is, or --title-file decoded.
std::optional<Failure> LoadTitle(const CliOptions& o, Encoding encoding, std::istream& in, std::string* title) {
  if (!o.title_file.empty()) {
    if (o.title_file == "-" && o.files.front() == "-") {
      return Failure{"--title-file -", "standard input is already the article", "give the article as FILE"};
    }
    return Load(o.title_file, encoding, in, title);
  }
  const Result<std::string> checked = DecodeText(o.title, Encoding::kUtf8);
  if (!checked) {
    return Failure{"--title", checked.error().message, "--title is always UTF-8; for a GBK headline use --title-file"};
  }
  *title = *checked;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Output

// Writes the finished output. A reader that went away (a closed pipe) ends
// the program quietly with the code it had; any other failure is reported.
int Emit(std::ostream& out, std::ostream& err, const std::string& output, int code) {
  errno = 0;
  out.write(output.data(), static_cast<std::streamsize>(output.size()));
  out.flush();
  if (out) return code;
  const int error = errno;
  if (error == EPIPE) return code;
  WriteMessage(err, {"standard output",
                     error != 0 ? std::string("cannot write: ") + std::strerror(error) : std::string("cannot write"),
                     "check the disk or the redirection"});
  return kExitUsage;
}

// A score or divisor as the tables store it: up to 13 significant digits.
std::string Number(double x) {
  char buf[40];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 13);
  return std::string(buf, r.ptr);
}

// The explanation for people: one line per sentence, then its text.
std::string ExplainText(const std::vector<Sentence>& sentences) {
  std::string out;
  for (const Sentence& s : sentences) {
    out += "\n#" + std::to_string(s.ordinal) + (s.picked ? " picked" : " not picked: " + s.reason) + "; rank " +
           std::to_string(s.rank) + ", score " + Number(s.score);
    if (s.score != s.rank_key) out += " (ranked as " + std::to_string(s.rank_key) + ")";
    if (!s.keywords.empty()) {
      out += "; keywords";
      for (const std::string& k : s.keywords) out += " " + k;
    }
    for (const Penalty& p : s.penalties) out += "; /" + Number(p.divisor) + " " + p.reason;
    out += "\n  " + s.text + "\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Runs

int SummariseOne(const CliOptions& o, Encoding encoding, std::istream& in, std::ostream& out, std::ostream& err) {
  // The headline first: it is small, and a bad one should not cost a read of
  // a large article.
  const std::string& path = o.files.front();
  std::string title, article;
  std::optional<Failure> failure = LoadTitle(o, encoding, in, &title);
  if (!failure) failure = Load(path, encoding, in, &article);
  if (failure) {
    WriteMessage(err, *failure);
    return kExitUsage;
  }

  const bool empty = article.empty();
  const Result<Summary> result = Summarize(std::move(article), {title, o.length, o.explain});
  if (!result) {
    WriteMessage(err, {SourceName(path), result.error().message,
                       result.error().kind == Error::Kind::kOutOfMemory
                           ? "try a smaller article, or a machine with more memory"
                           : ""});
    return kExitUsage;
  }
  const Summary& s = *result;
  const bool json = o.format == "json";
  if (s.language == Language::kNone) {
    WriteMessage(err, {SourceName(path), empty ? "empty article" : "neither Chinese nor English",
                       "nothing to summarise"});
  }
  std::string output;
  if (json) {
    output = ToJson(s) + "\n";
  } else if (s.language != Language::kNone) {
    output = s.summary + "\n" + s.keyword_line + "\n" + s.status_line + "\n";
    if (s.sentences) output += ExplainText(*s.sentences);
    if (encoding == Encoding::kGb18030) output = EncodeGb18030(output);
  }
  return Emit(out, err, output, s.language == Language::kNone ? kExitNoLanguage : kExitSummarised);
}

// Several files, or JSON lines: items through the ordered worker pool, one
// JSON line each on `out`.
int SummariseBatch(const CliOptions& o, Encoding encoding, std::istream& in, std::ostream& out, std::ostream& err) {
  // A batch allocates and frees the same few megabytes article after article
  // on several threads. Left to its defaults, malloc hands the larger blocks
  // back to the system each time and takes them again for the next article,
  // which costs a page fault per page and stalls every core while the memory
  // is unmapped: a sixth of a batch's time on two cores. Blocks up to 4 MB
  // stay with the process; a huge article's blocks still go back when done.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  const int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const auto emit = [&out](const std::string& line) {
    out << line << '\n';
    return static_cast<bool>(out);
  };

  BatchCounts counts;
  if (o.jsonl) {
    std::ifstream file;
    std::istream* source = &in;
    if (o.files.front() != "-") {
      file.open(o.files.front(), std::ios::binary);
      if (!file) {
        std::string ignored;
        WriteMessage(err, ReadFile(o.files.front(), &ignored).value_or(Failure{o.files.front(), "cannot read", ""}));
        return kExitUsage;
      }
      source = &file;
    }
    const json_lines::Defaults defaults{o.length, o.explain};
    counts = RunInOrder([source](std::string* line) { return static_cast<bool>(std::getline(*source, *line)); },
                        [&defaults](std::string&& line, std::size_t number) {
                          ItemResult result;
                          result.failed = !json_lines::SummariseJsonLine(std::move(line), number, defaults, result.line);
                          return result;
                        },
                        emit, jobs);
    if (source->bad()) WriteMessage(err, {SourceName(o.files.front()), "cannot read", "check the file or pipe"});
  } else {
    std::string title;
    if (std::optional<Failure> f = LoadTitle(o, encoding, in, &title)) {
      WriteMessage(err, *f);
      return kExitUsage;
    }
    std::size_t next = 0;
    counts = RunInOrder(
        [&](std::string* path) {
          if (next == o.files.size()) return false;
          *path = o.files[next++];
          return true;
        },
        [&](std::string&& path, std::size_t) -> ItemResult {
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
        emit, jobs);
  }
  if (counts.failed > 0) {
    WriteLine(err, std::to_string(counts.failed) + " of " + std::to_string(counts.items) +
                       (o.jsonl ? " lines" : " files") + " failed (see their \"error\")");
    return kExitUsage;
  }
  return kExitSummarised;
}

}  // namespace

int Run(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err) {
  CliOptions options;
  if (std::optional<int> code = ParseArguments(argc, argv, options, out, err)) return *code;
  const Encoding encoding = *ParseEncodingName(options.encoding);
  try {
    if (options.jsonl || options.files.size() > 1) return SummariseBatch(options, encoding, in, out, err);
    return SummariseOne(options, encoding, in, out, err);
  } catch (const std::bad_alloc&) {
    // Reading a huge article can exhaust memory. Like any other input the
    // tool cannot take, it is one line and exit 2, with nothing written to
    // standard output: the output is built whole before it is written.
    WriteMessage(err, {SourceName(options.files.front()), "article too large for the memory available",
                       "try a smaller article, or a machine with more memory"});
    return kExitUsage;
  }
}

}  // namespace qilvo::cli
