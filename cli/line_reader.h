// cli/line_reader.h: the lines of a JSON-lines input, read in large blocks.
//
// Input is read a block at a time (1 MiB, or twice the line in hand when a
// line is longer), straight from a file descriptor with read(2), or from a
// stream: never a line at a time, and a pipe is read as fast as a file.
// Each line is handed out as a view into its block, which lives as long as
// any line of it is held, so nothing is copied on the way to the run.
//
// Lines end at '\n', which is not part of the line; the last line need not
// have one, and a '\n' at the very end gives no empty line after it: the
// lines std::getline would give. Each line has at least kLinePadding
// readable bytes after it that nothing writes any more, so it can be
// parsed in place (json_lines::SummariseLineInPlace); a line whose next
// bytes have not arrived yet (the last of a short read from a pipe) is
// copied into a buffer of its own instead of waiting for them.
//
// Memory: the block being filled, plus the blocks that lines still held
// point into: at most one block per line held, each at most 1 MiB or twice
// the longest line. A failed read ends the lines; error() then says why.
// Not thread-safe: one thread reads; the Lines it hands out may go to any
// thread.
#ifndef QILVO_CLI_LINE_READER_H_
#define QILVO_CLI_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace qilvo::cli {

// One line, and the block it lives in.
struct Line {
  std::shared_ptr<const char[]> block;
  std::string_view text;  // into `block`, without the '\n'
};

class LineReader {
 public:
  // Reads up to `size` bytes into `buffer`, as read(2) does: the count, 0 at
  // the end of the input, -1 with errno set on a failure.
  using ReadSome = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

  explicit LineReader(ReadSome read);

  // The next line; false at the end of the input, or after a failed read.
  bool Next(Line* line);

  int error() const { return error_; }  // errno of the failed read; 0 for none
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  // Reads more after end_, into a new block when this one is full.
  void Fill();
  // Moves the unfinished line into a new block of `capacity` bytes.
  void NewBlock(std::size_t capacity);

  ReadSome read_;
  std::shared_ptr<char[]> block_;
  std::size_t capacity_ = 0;  // of block_, not counting the padding after it
  std::size_t begin_ = 0;     // start of the next line
  std::size_t scanned_ = 0;   // where the search for its '\n' goes on
  std::size_t end_ = 0;       // end of the bytes read
  bool at_end_ = false;       // the input has no more bytes
  int error_ = 0;
  std::uint64_t bytes_read_ = 0;
};

// A ReadSome over a file descriptor, through read(2).
LineReader::ReadSome ReadFromDescriptor(int fd);

}  // namespace qilvo::cli

#endif  // QILVO_CLI_LINE_READER_H_
