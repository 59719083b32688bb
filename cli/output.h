// cli/output.h: qilvo-cli's output: the finished text written at once, and
// the explanation for people.
//
// Output is built whole before it is written, so a failure on the way
// leaves standard output empty. A reader that went away (a closed pipe) is
// a quiet end, not an error. No state; a stream is written by one thread at
// a time.
#ifndef QILVO_CLI_OUTPUT_H_
#define QILVO_CLI_OUTPUT_H_

#include <iosfwd>
#include <string>
#include <vector>

#include "qilvo/qilvo.h"

namespace qilvo::cli {

// Writes the finished output and returns `code`; when the write fails for
// another reason than a closed pipe, says so on `err` and returns
// kExitUsage.
int Emit(std::ostream& out, std::ostream& err, const std::string& output, int code);

// The explanation for people: for each sentence a line saying whether it
// was picked and why, its rank, score, keywords and penalties, then its
// text.
std::string ExplainText(const std::vector<Sentence>& sentences);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_OUTPUT_H_
