// cli/cli.cc: qilvo-cli's arguments, input, run and output.
//
// The steps of Run, each of which may end it: parse the arguments, read and
// convert the headline, read and convert the article, run, build the whole
// output, write it. Until the last step nothing reaches `out`, so a failure
// anywhere leaves standard output empty.
#include "cli/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <istream>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/encoding/encoding.h"
#include "engine/run/run.h"
#include "engine/session/fields.h"
#include "engine/session/length_entries.h"
#include "engine/session/session.h"

#ifndef QILVO_VERSION
#error "QILVO_VERSION must be defined by the build"
#endif

namespace qilvo::cli {
using namespace engine;
namespace {

constexpr std::string_view kToolName = "qilvo-cli";
constexpr std::string_view kStandardInput = "standard input";
constexpr std::string_view kHelpHint = "see qilvo-cli --help";

// A reason to stop with kExitUsage, as the parts of its one-line message.
struct Failure {
  std::string detail;   // what it is about: a file name, an option
  std::string problem;  // what is wrong with it
  std::string hint;     // what the user may do about it
};

// Writes "qilvo-cli: <text>" as one line, whatever the text holds (a file
// name may contain a line break).
void WriteLine(std::ostream& err, std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  err << kToolName << ": " << text << '\n' << std::flush;
}

// Writes "qilvo-cli: <detail>: <problem> (<hint>)".
void WriteMessage(std::ostream& err, const Failure& f) {
  WriteLine(err, f.detail + ": " + f.problem + (f.hint.empty() ? "" : " (" + f.hint + ")"));
}

std::string_view EncodingName(Encoding e) { return e == Encoding::kGbk ? "gbk" : "utf-8"; }
std::string_view FormatName(Format f) { return f == Format::kJson ? "json" : "text"; }

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---------------------------------------------------------------------------
// Arguments

constexpr const char* kHelpFooter =
    "Output (--format text): three lines, the summary, the keyword line and\n"
    "the status line. --format json: one line of UTF-8 JSON with the keys\n"
    "language, summary, keyword_line, status_line and keywords.\n"
    "\n"
    "Exit status: 0 when the article is Chinese or English, 1 when it is\n"
    "neither, 2 on bad arguments or unusable input.";

// Fills `o` from the command line. Returns the exit code when the program
// should stop now: after --help or --version, or on a usage error.
std::optional<int> ParseArguments(int argc, char** argv, CliOptions& o, std::ostream& out,
                                  std::ostream& err) {
  CLI::App app{"Writes an extractive summary of a Chinese or English news article.",
               std::string(kToolName)};
  app.footer(kHelpFooter);
  app.set_version_flag("--version", std::string(kToolName) + " " + QILVO_VERSION);

  // Encoding and format are read as words and turned into their enums after
  // parsing; the words' defaults come from `o`.
  std::string encoding(EncodingName(o.encoding));
  std::string format(FormatName(o.format));

  CLI::Option* title =
      app.add_option("--title", o.title, "The headline, as UTF-8 text")->type_name("TEXT");
  CLI::Option* title_file =
      app.add_option("--title-file", o.title_file, "Read the headline from FILE")
          ->type_name("FILE");
  title->excludes(title_file);
  std::vector<std::string> lengths;
  for (const LengthEntry& entry : kLengthEntries) lengths.push_back(std::to_string(entry.characters));
  app.add_option("--length", o.length,
                 "Summary length in Chinese characters (English: twice as many bytes)")
      ->check(CLI::IsMember(lengths))
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--encoding", encoding, "Encoding of the files and of text output")
      ->check(CLI::IsMember({"utf-8", "gbk"}, CLI::ignore_case))
      ->type_name("NAME")
      ->capture_default_str();
  app.add_option("--format", format, "Output format")
      ->check(CLI::IsMember({"text", "json"}, CLI::ignore_case))
      ->type_name("NAME")
      ->capture_default_str();
  app.add_option("FILE", o.article, "The article; - or none reads standard input")
      ->type_name("")
      ->capture_default_str();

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
    WriteMessage(err, {extras, "unexpected argument",
                       "give at most one article FILE; " + std::string(kHelpHint)});
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    // CLI11 words its other messages as "<option>: <problem>" already.
    WriteLine(err, std::string(e.what()) + " (" + std::string(kHelpHint) + ")");
    return kExitUsage;
  }
  o.encoding = Lower(encoding) == "gbk" ? Encoding::kGbk : Encoding::kUtf8;
  o.format = Lower(format) == "json" ? Format::kJson : Format::kText;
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
  if (in.bad())
    return Failure{std::string(kStandardInput), "cannot read", "check the pipe or redirection"};
  return std::nullopt;
}

// Converts `bytes` into engine text. `detail` names the source in messages,
// `utf8_hint` says what to try when it is not UTF-8.
std::optional<Failure> Convert(std::string_view bytes, Encoding encoding, const std::string& detail,
                               const std::string& utf8_hint, Text* text) {
  const BoundaryError e =
      encoding == Encoding::kUtf8 ? FromUtf8(bytes, text) : FromGbk(bytes, text);
  switch (e.kind) {
    case BoundaryError::Kind::kNone:
      return std::nullopt;
    case BoundaryError::Kind::kInvalidUtf8:
      return Failure{detail, "invalid UTF-8 at byte " + std::to_string(e.offset), utf8_hint};
    case BoundaryError::Kind::kNulByte:
      return Failure{detail, "NUL byte at byte " + std::to_string(e.offset),
                     "this looks like binary data, not text"};
    case BoundaryError::Kind::kUnreadable:
      break;
  }
  return Failure{detail, "cannot convert: " + e.detail, "check the installation of ICU"};
}

// Reads a file, or standard input for "-", and converts it.
std::optional<Failure> Load(const std::string& path, Encoding encoding, std::istream& in,
                            Text* text) {
  const bool from_stdin = path == "-";
  const std::string detail = from_stdin ? std::string(kStandardInput) : path;
  std::string bytes;
  if (std::optional<Failure> f = from_stdin ? ReadStream(in, &bytes) : ReadFile(path, &bytes)) {
    return f;
  }
  const std::string hint =
      std::string("if the ") + (from_stdin ? "text" : "file") + " is GBK, try --encoding gbk";
  return Convert(bytes, encoding, detail, hint, text);
}

// ---------------------------------------------------------------------------
// Output

std::string_view LanguageName(Language language) {
  switch (language) {
    case Language::kChinese:
      return "chinese";
    case Language::kEnglish:
      return "english";
    case Language::kNone:
      break;
  }
  return "none";
}

std::string TextOutput(const StringFields& fields, Encoding encoding) {
  const auto shown = [encoding](const Text& t) {
    return encoding == Encoding::kGbk ? ToGbkOutput(t) : ToUtf8(t);
  };
  return shown(fields.SummaryBox) + "\n" + shown(fields.KeywordLabel) + "\n" +
         shown(fields.StatusLabel) + "\n";
}

// One line of JSON, UTF-8 whatever the encoding. A run that recognised no
// language leaves a fresh session's texts empty and its keywords none.
std::string JsonOutput(const Session& session, const StringFields& fields, Language language) {
  nlohmann::ordered_json j;
  j["language"] = LanguageName(language);
  j["summary"] = ToUtf8(fields.SummaryBox);
  j["keyword_line"] = ToUtf8(fields.KeywordLabel);
  j["status_line"] = ToUtf8(fields.StatusLabel);
  nlohmann::ordered_json keywords = nlohmann::ordered_json::array();
  for (const Table::Row& row : session.KeywordTable.rows()) {
    nlohmann::ordered_json k;
    k["keyword"] = ToUtf8(row[0]);
    k["weight"] = ToUtf8(row[1]);
    keywords.push_back(std::move(k));
  }
  j["keywords"] = std::move(keywords);
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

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
                     error != 0 ? std::string("cannot write: ") + std::strerror(error)
                                : std::string("cannot write"),
                     "check the disk or the redirection"});
  return kExitUsage;
}

// Reads the headline and the article, runs, and writes the output.
int Summarise(const CliOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  StringFields fields;
  fields.LengthSelector = LengthIndexOf(options.length);

  // The headline first: it is small, and a bad one should not cost a read of
  // a large article.
  std::optional<Failure> failure;
  if (options.title_file == "-" && options.article == "-") {
    failure = Failure{"--title-file -", "standard input is already the article",
                      "give the article as FILE"};
  } else if (!options.title_file.empty()) {
    failure = Load(options.title_file, options.encoding, in, &fields.TitleBox);
  } else {
    failure =
        Convert(options.title, Encoding::kUtf8, "--title",
                "--title is always UTF-8; for a GBK headline use --title-file", &fields.TitleBox);
  }
  if (!failure) failure = Load(options.article, options.encoding, in, &fields.ContentBox);
  if (failure) {
    WriteMessage(err, *failure);
    return kExitUsage;
  }

  Session session(fields);
  const Language language = StartSummary(session);

  if (language == Language::kNone) {
    const std::string detail =
        options.article == "-" ? std::string(kStandardInput) : options.article;
    WriteMessage(err, fields.ContentBox.empty()
                          ? Failure{detail, "empty article", "nothing to summarise"}
                          : Failure{detail, "neither Chinese nor English", "nothing to summarise"});
    if (options.format == Format::kText) return kExitNoLanguage;
    return Emit(out, err, JsonOutput(session, fields, language), kExitNoLanguage);
  }
  const std::string output = options.format == Format::kJson ? JsonOutput(session, fields, language)
                                                             : TextOutput(fields, options.encoding);
  return Emit(out, err, output, kExitSummarised);
}

}  // namespace

int Run(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err) {
  CliOptions options;
  if (std::optional<int> code = ParseArguments(argc, argv, options, out, err)) return *code;
  try {
    return Summarise(options, in, out, err);
  } catch (const std::bad_alloc&) {
    // Reading or running a huge article can exhaust memory. Like any other
    // input the tool cannot take, it is one line and exit 2, with nothing
    // written to standard output: the output is built whole before it is
    // written, so no half summary can have gone out.
    const std::string detail = options.article == "-" ? std::string(kStandardInput) : options.article;
    WriteMessage(err, {detail, "article too large for the memory available",
                       "try a smaller article, or a machine with more memory"});
    return kExitUsage;
  }
}

}  // namespace qilvo::cli
