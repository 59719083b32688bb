// cli/output.cc: writing the output, and the explanation as text.
#include "cli/output.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ostream>

#include "cli/cli.h"
#include "cli/messages.h"

namespace qilvo::cli {
namespace {

// A score or divisor as the tables store it: up to 13 significant digits.
std::string Number(double x) {
  char buf[40];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 13);
  return std::string(buf, r.ptr);
}

}  // namespace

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

}  // namespace qilvo::cli
