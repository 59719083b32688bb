// cli/messages.cc: one line per message.
#include "cli/messages.h"

#include <algorithm>
#include <ostream>

namespace qilvo::cli {

// Both line-break characters become spaces, so a name like "a\r\nb" prints as "a  b", keeping each
// message on one line.
void WriteLine(std::ostream& err, std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  err << kToolName << ": " << text << '\n' << std::flush;
}

void WriteMessage(std::ostream& err, const Failure& f) { WriteLine(err, f.Line()); }

}  // namespace qilvo::cli
