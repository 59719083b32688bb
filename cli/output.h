// cli/output.h: qilvo-cli's output: results written and every write
// checked, and the explanation for people.
//
// One article's output is built whole before it is written, so a failure on
// the way leaves standard output empty; a batch writes a line per item. A
// reader that went away (a closed pipe, EPIPE) is a quiet end, not an
// error. Any other failed write or flush (a full disk, a descriptor not open
// for writing) stops the output, and is said once on standard error with
// the system's reason, and the run exits with kExitUsage: results that never
// arrived are no success. A batch writes straight to standard output's
// descriptor when it has one: whole buffers of finished lines in one
// writev(2), no stream between. An Output is used by one thread at a time.
#ifndef QILVO_CLI_OUTPUT_H_
#define QILVO_CLI_OUTPUT_H_

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qilvo/qilvo.h"

namespace qilvo::cli {

// Standard output as results go to it: through the stream `out`, or, when
// `fd` is a descriptor, with write(2) and writev(2) on it (the stream's
// pending bytes flushed first). Costs a check of errno per write; the
// stream buffers as it always does, which is why the last flush (in Finish)
// must be checked too; the descriptor has no buffer.
class Output {
 public:
  explicit Output(std::ostream& out, int fd = -1);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Writes `text`; false once the output has stopped (closed or failed),
  // and then nothing more is written.
  bool Write(std::string_view text);
  // Writes the pieces one after the other, in one system call where they
  // fit (on a descriptor).
  bool Write(std::span<const std::string_view> pieces);

  // Flushes what is left, and returns the exit code of a run that would end
  // with `code`: `code` when everything went out or the reader went away,
  // kExitUsage when a write failed, which is then said on `err` (one line
  // naming standard output and the system's reason).
  int Finish(std::ostream& err, int code);

 private:
  // Looks at the stream after a write or flush, with errno as it left it.
  bool Check();
  // Stops the output for the write error `error`.
  bool Stop(int error);
  // Writes the pieces to fd_, as many as writev takes at once.
  bool WriteDescriptor(std::span<const std::string_view> pieces);

  enum class State { kOpen, kClosed, kFailed };
  std::ostream& out_;
  const int fd_;
  State state_ = State::kOpen;
  int error_ = 0;  // errno of the failed write
};

// Writes the finished output of one run and returns Output::Finish's code.
int Emit(std::ostream& out, std::ostream& err, std::string_view output, int code);

// The explanation for people: for each sentence a line saying whether it
// was picked and why, its rank, score, keywords and penalties, then its
// text.
std::string ExplainText(const std::vector<Sentence>& sentences);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_OUTPUT_H_
