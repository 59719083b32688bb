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

bool Output::Write(std::string_view text) {
  if (state_ != State::kOpen) return false;
  errno = 0;
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  return Check();
}

int Output::Finish(std::ostream& err, int code) {
  if (state_ == State::kOpen) {
    errno = 0;
    out_.flush();
    Check();
  }
  if (state_ != State::kFailed) return code;
  WriteMessage(err, {"standard output",
                     error_ != 0 ? std::string("cannot write: ") + std::strerror(error_) : std::string("cannot write"),
                     "check the disk or the redirection"});
  return kExitUsage;
}

bool Output::Check() {
  if (out_) return true;
  // The stream says only that it failed; errno, set by the write underneath
  // (the stream writes through the C library's stdout), says why.
  error_ = errno;
  state_ = error_ == EPIPE ? State::kClosed : State::kFailed;
  return false;
}

int Emit(std::ostream& out, std::ostream& err, std::string_view output, int code) {
  Output o(out);
  o.Write(output);
  return o.Finish(err, code);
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
