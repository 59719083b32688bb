// cli/line_reader.cc: blocks in, lines out.
#include "cli/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "api/json_lines.h"

namespace qilvo::cli {
namespace {

using json_lines::kLinePadding;

// Large enough that a read(2) costs nothing beside the lines it brings,
// small enough to stay out of the way of the articles' own memory.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

LineReader::LineReader(ReadSome read) : read_(std::move(read)) {}

bool LineReader::Next(Line* line) {
  while (error_ == 0) {
    const char* data = block_.get();
    const void* found = scanned_ < end_ ? std::memchr(data + scanned_, '\n', end_ - scanned_) : nullptr;
    if (found != nullptr || (at_end_ && begin_ < end_)) {
      // A whole line, or the last one without its '\n'.
      const std::size_t stop = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : end_;
      const std::size_t length = stop - begin_;
      // The padding after it must be bytes nothing writes any more: read
      // already, or past the end of what this block will ever hold.
      if (stop + kLinePadding <= end_ || end_ == capacity_ || at_end_) {
        *line = {block_, std::string_view(data + begin_, length)};
      } else {
        std::shared_ptr<char[]> own = std::make_shared_for_overwrite<char[]>(length + kLinePadding);
        std::memcpy(own.get(), data + begin_, length);
        std::memset(own.get() + length, 0, kLinePadding);
        *line = {std::move(own), std::string_view()};
        line->text = std::string_view(line->block.get(), length);
      }
      begin_ = scanned_ = std::min(stop + 1, end_);
      return true;
    }
    scanned_ = end_;
    if (at_end_) return false;
    Fill();
  }
  return false;
}

void LineReader::Fill() {
  if (end_ == capacity_) NewBlock(std::max(kBlockSize, 2 * (end_ - begin_)));
  for (;;) {
    const std::ptrdiff_t n = read_(block_.get() + end_, capacity_ - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      bytes_read_ += static_cast<std::uint64_t>(n);
      return;
    }
    if (n == 0) {
      // Nothing is written after the last line now: its padding is settled
      // (and defined, for tools that look).
      at_end_ = true;
      std::memset(block_.get() + end_, 0, std::min(kLinePadding, capacity_ - end_));
      return;
    }
    if (errno != EINTR) {
      error_ = errno != 0 ? errno : EIO;
      return;
    }
  }
}

void LineReader::NewBlock(std::size_t capacity) {
  std::shared_ptr<char[]> block = std::make_shared_for_overwrite<char[]>(capacity + kLinePadding);
  if (block_) std::memcpy(block.get(), block_.get() + begin_, end_ - begin_);
  std::memset(block.get() + capacity, 0, kLinePadding);
  end_ -= begin_;
  scanned_ -= begin_;
  begin_ = 0;
  block_ = std::move(block);
  capacity_ = capacity;
}

LineReader::ReadSome ReadFromDescriptor(int fd) {
  return [fd](char* buffer, std::size_t size) { return static_cast<std::ptrdiff_t>(::read(fd, buffer, size)); };
}

}  // namespace qilvo::cli
