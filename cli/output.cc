// cli/output.cc: writing the output, and the explanation as text.
#include "cli/output.h"

#include <sys/uio.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>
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

Output::Output(std::ostream& out, int fd) : out_(out), fd_(fd) {
  if (fd_ >= 0) {
    // Whatever the stream holds goes first.
    errno = 0;
    out_.flush();
    Check();
  }
}

bool Output::Write(std::string_view text) { return Write(std::span<const std::string_view>(&text, 1)); }

bool Output::Write(std::span<const std::string_view> pieces) {
  if (state_ != State::kOpen) return false;
  if (fd_ >= 0) return WriteDescriptor(pieces);
  errno = 0;
  for (const std::string_view piece : pieces) {
    out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (!Check()) return false;
  }
  return true;
}

bool Output::WriteDescriptor(std::span<const std::string_view> pieces) {
  // A writev(2) takes at most IOV_MAX pieces, and may take only part of
  // them: what is left goes in the next call.
  iovec iov[64];
  std::size_t next = 0;    // the first piece not yet in iov
  std::size_t offset = 0;  // bytes of it written already
  while (next < pieces.size()) {
    int count = 0;
    for (std::size_t i = next; i < pieces.size() && count < static_cast<int>(std::size(iov)); ++i, ++count) {
      const std::size_t skip = i == next ? offset : 0;
      iov[count] = {const_cast<char*>(pieces[i].data()) + skip, pieces[i].size() - skip};
    }
    const ssize_t n = ::writev(fd_, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Stop(errno);
    }
    // Past the pieces written whole, into the one written in part.
    auto left = static_cast<std::size_t>(n);
    while (next < pieces.size() && left >= pieces[next].size() - offset) {
      left -= pieces[next].size() - offset;
      offset = 0;
      ++next;
    }
    offset += left;
  }
  return true;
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
  return Stop(errno);
}

bool Output::Stop(int error) {
  error_ = error;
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
