// cli/messages.h: qilvo-cli's messages on standard error.
//
// Every message is one line, "qilvo-cli: <what>: <problem> (<hint>)", so a
// script can show it as it is; a reason to stop is carried up as a Failure,
// its parts, until the one place that writes it. Writing costs a string and
// a flush per message (there are few). No state; a stream is written by one
// thread at a time.
#ifndef QILVO_CLI_MESSAGES_H_
#define QILVO_CLI_MESSAGES_H_

#include <iosfwd>
#include <string>
#include <string_view>

namespace qilvo::cli {

inline constexpr std::string_view kToolName = "qilvo-cli";

// A reason to stop with kExitUsage, as the parts of its one-line message.
struct Failure {
  std::string detail;   // what it is about: a file name, an option
  std::string problem;  // what is wrong with it
  std::string hint;     // what the user may do about it

  std::string Line() const { return detail + ": " + problem + (hint.empty() ? "" : " (" + hint + ")"); }
};

// Writes "qilvo-cli: <text>" as one line, whatever the text holds (a file
// name may contain a line break).
void WriteLine(std::ostream& err, std::string text);

// Writes the failure's line.
void WriteMessage(std::ostream& err, const Failure& f);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_MESSAGES_H_
