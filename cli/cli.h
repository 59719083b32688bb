// cli/cli.h: qilvo-cli, summaries from files, standard input or JSON lines.
//
//   qilvo-cli [--title TEXT | --title-file FILE] [--length 200|300|400|500]
//             [--encoding auto|utf-8|gbk] [--format text|json] [--explain] [FILE|-]
//   qilvo-cli [options] FILE FILE...      one JSON line per file, in order
//   qilvo-cli --jsonl [-j N] [--quiet] [FILE|-]  one JSON line per input line, in order
//
// One article (FILE, or standard input when it is "-" or absent): text
// output is three lines, the summary, the keyword line and the status line
// (UTF-8, or GB18030 with --encoding gbk); --format json is one UTF-8 line
// with the keys language, summary, keyword_line, status_line and keywords,
// and with --explain also sentences. Output is built whole and written only
// once the run is over, so a failure leaves standard output empty.
//
// Several files, and --jsonl, run on every core (-j) and write one JSON line
// per item in input order; an item that fails gives an error line and the
// rest go on. A batch that runs for more than a second shows its progress
// on standard error when that is a terminal, unless --quiet.
//
// Every write is checked (output.h): a closed pipe ends quietly, any other
// failed write stops the run with one line on `err` and kExitUsage.
//
// Errors are one line on `err`, "qilvo-cli: <what>: <problem> (<hint>)".
// Everything goes through the public API (qilvo/qilvo.h), and JSON lines
// through the handler beside it (api/json_lines.h), which the server shares.
#ifndef QILVO_CLI_CLI_H_
#define QILVO_CLI_CLI_H_

#include <iosfwd>

namespace qilvo::cli {

// Exit codes.
inline constexpr int kExitSummarised = 0;  // a language was recognised (or every batch item ran),
                                           // also --help and --version
inline constexpr int kExitNoLanguage = 1;  // one article, neither Chinese nor English
inline constexpr int kExitUsage = 2;       // bad arguments or unusable input, a batch item failed,
                                           // or the output could not be written

// The standard streams as Run uses them. Tests give streams alone; the
// program also gives what lies under them: the descriptors of standard
// input and output, which a batch reads in large blocks with read(2) and
// writes whole buffers to with writev(2) instead of going through the
// streams, and whether standard error is a terminal, where a long batch
// shows its progress.
struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  int in_fd = -1;                // standard input's descriptor; -1: read `in`
  int out_fd = -1;               // standard output's; -1: write `out`
  bool err_is_terminal = false;  // `err` shows on a terminal
};

// Runs qilvo-cli with the given arguments (argv[0] is the program name) and
// returns its exit code. Reads standard input from `io.in` (or io.in_fd),
// writes results to `io.out` and messages to `io.err`; nothing else.
int Run(int argc, char** argv, const Streams& io);
// The same with streams alone.
int Run(int argc, char** argv, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_CLI_H_
