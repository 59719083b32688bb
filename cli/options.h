// cli/options.h: qilvo-cli's command line, parsed into CliOptions.
//
// CLI11 does the parsing and writes --help from the options as declared
// here, defaults included; the checks between options (a batch takes no
// --format text, --jsonl one input and no headline...) follow. Costs
// nothing beside the run. No state; any thread.
#ifndef QILVO_CLI_OPTIONS_H_
#define QILVO_CLI_OPTIONS_H_

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "qilvo/qilvo.h"

namespace qilvo::cli {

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
  bool quiet = false;                  // --quiet: no progress line during a long batch
  std::string input = "auto";          // --input: auto, text or html
  bool extract = false;                // --extract: print the page's article, not its summary
  std::vector<std::string> files;      // FILE...; none or "-" is standard input
};

// Fills `o` from the command line. Returns the exit code when the program
// should stop now: after --help or --version (written to `out`), or on a
// usage error (one line on `err`). Otherwise `o.files` holds at least one
// name, "-" for standard input.
std::optional<int> ParseArguments(int argc, char** argv, CliOptions& o, std::ostream& out, std::ostream& err);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_OPTIONS_H_
