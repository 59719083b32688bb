// server/batch.cc: cutting, summarising and ordering a batch's lines.
#include "server/batch.h"


namespace qilvo::server {

// Pieces between newlines build up in current_, and a line can span several Feed calls; once a
// line would pass max_line_ (say 4, with "abc" then "de\n": 3 + 2 > 4), its bytes are dropped and
// the rest is skipped until its newline.
void LineSplitter::Feed(std::string_view bytes, std::vector<BatchLine>* lines) {
  while (!bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, newline);
    current_started_ = true;
    if (!current_too_long_) {
      if (current_.size() + piece.size() > max_line_) {
        current_too_long_ = true;
        current_ = std::string();  // let its memory go now
      } else {
        current_.append(piece);
      }
    }
    // No newline left: the line stays open for the next Feed or for Finish.
    if (newline == std::string_view::npos) return;
    Cut(lines);
    bytes.remove_prefix(newline + 1);
  }
}

void LineSplitter::Finish(std::vector<BatchLine>* lines) {
  // Only bytes after the last newline make a final line, so "a\n" gives one line, not an empty
  // second one.
  if (current_started_) Cut(lines);
}

void LineSplitter::Cut(std::vector<BatchLine>* lines) {
  // Lines are numbered in order of cutting, each one past the last.
  lines->push_back(BatchLine{++count_, std::move(current_), current_too_long_});
  current_.clear();
  current_started_ = false;
  current_too_long_ = false;
}

std::size_t InOrder::Release(std::string* out) {
  std::size_t n = 0;
  // Sends out the waiting results whose numbers run on from next_, stopping at the first gap, and
  // returns how many it sent.
  for (auto it = done_.begin(); it != done_.end() && it->first == next_; it = done_.erase(it)) {
    out->append(it->second);
    out->push_back('\n');
    ++next_;
    ++n;
  }
  return n;
}

std::string TooLongLine(std::size_t number, std::size_t max_line) {
  return "{\"line\":" + std::to_string(number) + ",\"error\":" +
         json_lines::JsonString("line longer than the server's limit of " + std::to_string(max_line) + " bytes") +
         "}";
}

std::string SummariseBatchLine(BatchLine&& line, std::size_t max_line, const json_lines::Defaults& defaults,
                               Metrics* metrics) {
  if (line.too_long) return TooLongLine(line.number, max_line);
  // Taken before the text is moved into the run.
  const std::size_t bytes = line.text.size();
  std::string out;
  const bool ran = json_lines::SummariseJsonLine(std::move(line.text), line.number, defaults, out);
  // Only lines the run reports as run are counted.
  if (ran && metrics != nullptr) metrics->AddArticle(bytes);
  return out;
}

std::string SummariseBatch(std::string_view body, std::size_t max_line, const json_lines::Defaults& defaults,
                           Metrics* metrics) {
  LineSplitter splitter(max_line);
  std::vector<BatchLine> lines;
  splitter.Feed(body, &lines);
  splitter.Finish(&lines);
  std::string out;
  for (BatchLine& line : lines) {
    out += SummariseBatchLine(std::move(line), max_line, defaults, metrics);
    out += '\n';
  }
  return out;
}

}  // namespace qilvo::server
