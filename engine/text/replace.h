// engine/text/replace.h: replacing every occurrence of a text, alone or as a
// fixed sequence of steps; the marking and normalising stages are made of
// these sequences.
//
// A match is found as the scans of scan.h find one: at a character start,
// compared byte for byte (no case folding), the span free to end inside a
// character. Matches never overlap and what was put in is never searched
// again. Total on any input; a lone final lead byte is kept unless it is
// itself what is replaced.
//
// Costs: ReplaceAll is one pass and one copy of the text. A sequence of
// steps rewrites one text in place where a step allows it (no step longer
// than what it finds, or room enough to grow), copies nothing for a step
// that finds nothing, and runs steps that each find one character as one
// pass. No state; any thread.
#ifndef QILVO_ENGINE_TEXT_REPLACE_H_
#define QILVO_ENGINE_TEXT_REPLACE_H_

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/text/text.h"

namespace qilvo::engine {

// Every occurrence of `old_text` (byte for byte, at character starts, left to
// right, never overlapping, the new text never searched again) replaced by
// `new_text`. Empty text or empty `old_text`: the text unchanged. A lone
// final lead byte is kept.
Text ReplaceAll(std::string_view text, std::string_view old_text,
                std::string_view new_text);

// One step of a fixed replacement sequence.
struct ReplacePair {
  std::string_view find;
  std::string_view replace;
};

// Applies ReplaceAll for each step in order, each to the result of the one
// before.
Text ApplyReplacements(Text text, std::span<const ReplacePair> steps);

// ApplyReplacements with the steps' passes worked out once, for a sequence
// that runs again and again: on a news article, working them out for every
// run cost as much as a pass. The steps must outlive the plan. Any thread.
class ReplacementPlan {
 public:
  explicit ReplacementPlan(std::span<const ReplacePair> steps);
  Text Apply(Text text) const;

 private:
  struct Run {
    std::size_t first, count;  // steps done in one pass
  };
  std::span<const ReplacePair> steps_;
  std::vector<Run> runs_;
  std::vector<std::string_view> replacements_;  // of each step
  std::vector<std::size_t> find_lengths_;
};
template <std::size_t N>
Text ApplyReplacements(Text text, const ReplacePair (&steps)[N]) {
  return ApplyReplacements(std::move(text), std::span<const ReplacePair>(steps));
}

}  // namespace qilvo::engine

#endif  // QILVO_ENGINE_TEXT_REPLACE_H_
