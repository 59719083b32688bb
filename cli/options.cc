// cli/options.cc: the options, their help text and the checks between them.
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <ostream>

#include "cli/cli.h"
#include "cli/messages.h"
#include "cli/output.h"

namespace qilvo::cli {
namespace {

// Ends the usage errors that come from CLI11's own checks or from stray arguments, pointing the
// user to the help text.
constexpr std::string_view kHelpHint = "see qilvo-cli --help";

constexpr const char* kHelpFooter =
    "One article (FILE, or standard input): --format text prints three lines,\n"
    "the summary, the keyword line and the status line; --format json prints\n"
    "one UTF-8 line with language, summary, keyword_line, status_line and\n"
    "keywords (with --explain also sentences: why each was picked or not).\n"
    "\n"
    "Several FILEs (files, pages or links): one JSON line per file, with\n"
    "\"file\", in argument order; with --extract, each page's article.\n"
    "--jsonl: reads one JSON object per line, {\"text\": ..., \"title\": ...,\n"
    "\"length\": ..., \"explain\": ..., \"id\": ...} (text required, or in its\n"
    "place \"html\", a page, or \"url\", a link to fetch), and writes one JSON\n"
    "line per input line in input order, with \"id\" echoed, or\n"
    "{\"id\": ..., \"line\": N, \"error\": ...} for a line that cannot run.\n"
    "Both use every core (-j) and hold only a few items in memory at a time.\n"
    "\n"
    "--encoding auto (the default): a byte-order mark (UTF-8, UTF-16) decides,\n"
    "else valid UTF-8 is UTF-8, else GB18030. Text output is UTF-8 unless\n"
    "--encoding gbk is given.\n"
    "\n"
    "A link (http:// or https://) is fetched: at most 5 redirects, 10 s to\n"
    "connect and 30 s in all, pages and text only; its server's charset is\n"
    "used unless --encoding says otherwise.\n"
    "\n"
    "A web page (FILE named .html or .htm, or bytes that start with\n"
    "<!doctype html or <html; --input html or text decides instead): its\n"
    "article is found and summarised, with the page's headline unless --title\n"
    "is given. Its encoding is the byte-order mark's, else --encoding's when\n"
    "not auto, else the page's <meta>, else guessed from its bytes. --extract\n"
    "prints the article's text instead, one paragraph per line; with --format\n"
    "json one line with title, text, byline, published, site_name, url, lang,\n"
    "encoding and encoding_source.\n"
    "\n"
    "Exit status: 0 when the article is Chinese or English (or every batch\n"
    "item ran), 1 when it is neither, 2 on bad arguments or unusable input\n"
    "(or when a batch item failed).";

}  // namespace

// Each option is bound straight to a field of `o`, so CLI11 fills it while parsing. Parse
// exceptions become exit codes, the two free-form names are lowercased, and then the checks
// between options run. It returns nullopt only when every check passes, and by then `o.files` is
// non-empty.
std::optional<int> ParseArguments(int argc, char** argv, CliOptions& o, std::ostream& out, std::ostream& err) {
  CLI::App app{"Writes an extractive summary of a Chinese or English news article.", std::string(kToolName)};
  app.footer(kHelpFooter);
  // CLI11 reports --version by throwing CallForVersion, whose what() is this string; the handler
  // below prints it with a line break.
  app.set_version_flag("--version", std::string(kToolName) + " " + Version());

  CLI::Option* title = app.add_option("--title", o.title, "The headline, as UTF-8 text")->type_name("TEXT");
  CLI::Option* title_file =
      app.add_option("--title-file", o.title_file, "Read the headline from FILE")->type_name("FILE");
  // Giving both options makes CLI11 throw ExcludesError, which is caught below and worded as this
  // tool's own message.
  title->excludes(title_file);
  std::vector<std::string> lengths;
  // IsMember compares the argument as text, so the allowed lengths are turned into strings first.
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
  // The option pointer is kept so that count() can later tell an explicit --format from the
  // default "text".
  CLI::Option* format = app.add_option("--format", o.format, "Output format for one article")
                            ->check(CLI::IsMember({"text", "json"}, CLI::ignore_case))
                            ->type_name("NAME")
                            ->capture_default_str();
  app.add_flag("--explain", o.explain, "Also say why each sentence was or was not picked");
  app.add_flag("--jsonl", o.jsonl, "Read JSON lines, one article each, and write one JSON line for each");
  app.add_option("-j,--jobs", o.jobs, "Worker threads for several files or --jsonl (default: one per core)")
      ->check(CLI::Range(1, 1024))
      ->type_name("N");
  app.add_flag("-q,--quiet", o.quiet,
               "No progress line on the terminal during a batch (shown after a second, when standard error is one)");
  app.add_option("--input", o.input, "What the input is: auto (by its name and first bytes), text or html")
      ->check(CLI::IsMember({"auto", "text", "html"}, CLI::ignore_case))
      ->type_name("KIND")
      ->capture_default_str();
  app.add_flag("--extract", o.extract, "Print a web page's article (its text, or with --format json all its fields)");
  app.add_option("FILE", o.files, "The article, or a link to its page; - or none reads standard input")->type_name("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // Help and version stop the run, but they are not failures, so they exit with kExitSummarised.
    return Emit(out, err, app.help(), kExitSummarised);
  } catch (const CLI::CallForVersion& e) {
    return Emit(out, err, std::string(e.what()) + '\n', kExitSummarised);
  } catch (const CLI::ExcludesError&) {
    WriteMessage(err, {"--title, --title-file", "both given", "give the headline one way only"});
    return kExitUsage;
  } catch (const CLI::ExtrasError&) {
    std::string extras;
    // The leftover arguments are joined with single spaces, so "x" and "y" become the detail "x
    // y".
    for (const std::string& a : app.remaining()) extras += (extras.empty() ? "" : " ") + a;
    WriteMessage(err, {extras, "unexpected argument", std::string(kHelpHint)});
    return kExitUsage;
  } catch (const CLI::ParseError& e) {
    // CLI11 words its other messages as "<option>: <problem>" already.
    WriteLine(err, std::string(e.what()) + " (" + std::string(kHelpHint) + ")");
    return kExitUsage;
  }
  // CLI11 accepts "JSON" or "Html" case-insensitively; folding both names to lowercase lets the
  // plain comparisons below and later code test only one spelling.
  std::transform(o.format.begin(), o.format.end(), o.format.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  std::transform(o.input.begin(), o.input.end(), o.input.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  // Writes the failure as one line and yields kExitUsage, so each check below is a single return.
  const auto refuse = [&err](Failure f) {
    WriteMessage(err, f);
    return kExitUsage;
  };
  // Only more than one FILE makes a batch; a single FILE, or none, is one article.
  const bool several = o.files.size() > 1;
  if (o.jsonl && several) return refuse({"--jsonl", "takes one input", "give one FILE, or - for standard input"});
  if (o.jsonl && (!o.title.empty() || !o.title_file.empty())) {
    return refuse({"--jsonl", "headlines come from each line's \"title\"", "leave out --title and --title-file"});
  }
  // The test only fires for an explicit --format text. The default "text" is left alone, and the
  // batch writes JSON regardless.
  if ((o.jsonl || several) && format->count() > 0 && o.format == "text") {
    return refuse({"--format text", "a batch writes JSON lines", "leave out --format"});
  }
  // For example, "a.txt - b.txt" is refused: standard input has no name to put in the batch's
  // "file" field.
  if (several && std::count(o.files.begin(), o.files.end(), "-") > 0) {
    return refuse({"-", "standard input cannot be one of several files", "give the files by name"});
  }
  const auto is_link = [](const std::string& f) { return f.starts_with("http://") || f.starts_with("https://"); };
  if (o.jsonl && std::any_of(o.files.begin(), o.files.end(), is_link)) {
    return refuse({"--jsonl", "reads its lines from a file or standard input, not a link",
                   "give links as the lines' \"url\""});
  }
  if (o.extract && o.jsonl) {
    return refuse({"--extract", "reads pages, not JSON lines", "give the pages as FILEs"});
  }
  if (o.extract && o.explain) return refuse({"--extract", "writes no summary to explain", "leave out --explain"});
  // Standard input is added only after all the checks, so they see just the names the user gave.
  // From here on, "no FILE" and "-" look the same to the caller.
  if (o.files.empty()) o.files.push_back("-");
  return std::nullopt;
}

}  // namespace qilvo::cli
