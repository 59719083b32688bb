// cli/progress.cc: the progress line's thread and its text.
#include "cli/progress.h"

#include <cstdio>
#include <ostream>
#include <utility>

#include "cli/messages.h"

namespace qilvo::cli {
namespace {

using namespace std::chrono_literals;

// A thread, started only when `show` is set, waits a second, then redraws the line on `err` every
// quarter second until Stop sets `stopping_` under the mutex and signals `stop_`. The batch only
// bumps relaxed atomics, which the thread reads and ProgressText formats. Stop joins the thread
// before reading `drawn_`, so the erase comes after the last draw.
constexpr auto kFirstDraw = 1s;      // a batch shorter than this shows nothing
constexpr auto kRedraw = 250ms;
constexpr std::string_view kErase = "\r\033[K";  // to the line's start, and erase it

std::string Megabytes(std::uint64_t bytes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1e6);
  return buf;
}

}  // namespace

Progress::Progress(std::ostream& err, bool show, std::string unit, std::optional<std::uint64_t> total_bytes)
    : err_(err), unit_(std::move(unit)), total_bytes_(total_bytes) {
  // Started in the body, after every member is initialised, so Run never sees one half made.
  if (show) thread_ = std::thread([this] { Run(); });
}

void Progress::Stop() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_one();
  thread_.join();
  if (drawn_) err_ << kErase << std::flush;
}

void Progress::Run() {
  std::unique_lock lock(mutex_);
  // True when Stop came within the first second: nothing is drawn, and Stop erases nothing.
  if (stop_.wait_for(lock, kFirstDraw, [this] { return stopping_; })) return;
  do {
    const std::uint64_t bytes = bytes_read_.load(std::memory_order_relaxed);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    err_ << kErase
         << ProgressText(unit_, items_.load(std::memory_order_relaxed), seconds,
                         bytes > 0 ? std::optional(bytes) : std::nullopt, total_bytes_)
         << std::flush;
    drawn_ = true;
  } while (!stop_.wait_for(lock, kRedraw, [this] { return stopping_; }));
}

std::string ProgressText(const std::string& unit, std::uint64_t items, double seconds,
                         std::optional<std::uint64_t> bytes_read, std::optional<std::uint64_t> total_bytes) {
  // Truncated: 120000 items in 7.6 seconds give 15789 a second; zero seconds give 0 rather than a
  // division by zero.
  const auto rate = static_cast<std::uint64_t>(seconds > 0 ? static_cast<double>(items) / seconds : 0);
  std::string text = std::string(kToolName) + ": " + std::to_string(items) + " " + unit + ", " +
                     std::to_string(rate) + " " + unit + "/s";
  if (bytes_read) {
    text += ", " + Megabytes(*bytes_read) + (total_bytes ? " of " + Megabytes(*total_bytes) : std::string()) +
            " MB read";
  }
  return text;
}

}  // namespace qilvo::cli
