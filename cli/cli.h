// cli/cli.h: qilvo-cli, one summarisation run from a file or standard input.
//
//   qilvo-cli [--title TEXT | --title-file FILE] [--length 200|300|400|500]
//             [--encoding utf-8|gbk] [--format text|json] [FILE|-]
//
// Each call of Run is one fresh session: the article (FILE, or standard
// input when it is "-" or absent) goes into ContentBox, the headline into
// TitleBox, the length into LengthSelector; every other field starts empty.
//
// Output, built whole in memory and written only once the run is over:
//   text  three lines, each ending in "\n": the summary, the keyword line,
//         the status line; UTF-8, or GBK bytes with --encoding gbk.
//   json  one UTF-8 line: {"language","summary","keyword_line","status_line",
//         "keywords":[{"keyword","weight"},...]} in that key order.
//
// Errors are one line on `err`, "qilvo-cli: <detail>: <problem> (<hint>)",
// and leave `out` untouched.
#ifndef QILVO_CLI_CLI_H_
#define QILVO_CLI_CLI_H_

#include <iosfwd>
#include <string>

namespace qilvo::cli {

// Exit codes.
inline constexpr int kExitSummarised = 0;  // a language was recognised, also
                                           // --help and --version
inline constexpr int kExitNoLanguage = 1;  // neither Chinese nor English
inline constexpr int kExitUsage = 2;       // bad arguments or unusable input

enum class Encoding { kUtf8, kGbk };
enum class Format { kText, kJson };

// Everything the command line can set. The only place defaults are written;
// --help shows them from here.
struct CliOptions {
  std::string title;                    // --title: the headline, always UTF-8
  std::string title_file;               // --title-file: the headline's file; "" for none
  int length = 200;                     // --length: summary bound in Chinese characters
  Encoding encoding = Encoding::kUtf8;  // --encoding: of files and text output
  Format format = Format::kText;        // --format
  std::string article = "-";            // FILE; "-" is standard input
};

// Runs qilvo-cli with the given arguments (argv[0] is the program name) and
// returns its exit code. Reads the article from `in` when FILE is "-" or
// absent. Writes results to `out` and messages to `err`; nothing else.
int Run(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_CLI_H_
