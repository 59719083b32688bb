// cli/progress.h: the line a long batch keeps up to date on the terminal.
//
// Once a batch has run for a second, one line on standard error says how
// far it has come: the items done, how many a second, and for JSON lines
// the bytes read, out of the input's size when it is a file:
//
//   qilvo-cli: 120000 lines, 15800 lines/s, 734.2 of 1220.0 MB read
//
// It is drawn over itself four times a second (a carriage return, the
// text, and an erase to the end of the line) and erased when the batch
// ends, so the terminal is left as it was and any message after it starts
// on a clean line. Only when standard error is a terminal and --quiet is
// not given; a batch that ends within the second shows nothing.
//
// Costs: a thread that wakes four times a second to read two relaxed
// atomic counters, which the batch bumps once per item (from any thread). Thread safety: the
// counters from any thread; Stop (and the destructor) from the one that
// made it. Writes to `err` only between construction and Stop: the caller
// writes nothing there meanwhile.
#ifndef QILVO_CLI_PROGRESS_H_
#define QILVO_CLI_PROGRESS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qilvo::cli {

// The line's text for these figures: items written, seconds since the
// start, and the bytes read (and the input's size) when they are known.
std::string ProgressText(const std::string& unit, std::uint64_t items, double seconds,
                         std::optional<std::uint64_t> bytes_read, std::optional<std::uint64_t> total_bytes);

class Progress {
 public:
  // Shows the progress of items called `unit` ("lines", "files") on `err`,
  // when `show`; `total_bytes` is the input's size, when known.
  Progress(std::ostream& err, bool show, std::string unit, std::optional<std::uint64_t> total_bytes = std::nullopt);
  ~Progress() { Stop(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // One more item done.
  void AddItem() { items_.fetch_add(1, std::memory_order_relaxed); }
  // The input read so far.
  void SetBytesRead(std::uint64_t bytes) { bytes_read_.store(bytes, std::memory_order_relaxed); }

  // Erases the line, if it was drawn, and stops redrawing it.
  void Stop();

 private:
  void Run();

  std::ostream& err_;
  const std::string unit_;
  const std::optional<std::uint64_t> total_bytes_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::uint64_t> items_{0};
  std::atomic<std::uint64_t> bytes_read_{0};
  bool drawn_ = false;  // by the thread, read after it is joined
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qilvo::cli

#endif  // QILVO_CLI_PROGRESS_H_
