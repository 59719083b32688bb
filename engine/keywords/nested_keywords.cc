#include "engine/keywords/nested_keywords.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/hash.h"
#include "engine/base/open_table.h"
#include "engine/text/case.h"
#include "engine/text/replace.h"
#include "engine/text/scan.h"
#include "engine/text/text.h"

// Merging nested keywords
// =======================
//
// Each keyword, in row order, collects the weights of the keywords that
// contain it (ASCII letter case ignored) and marks them with "、". The
// simple way tries every pair of rows: quadratic in the rows. Instead, each
// row is indexed under every keyword its case-folded text holds (substrings
// starting and ending at character starts, looked up in a hash table of the
// folded keywords; a keyword is at most 34 bytes, so a row has few of them),
// so a keyword's containers are at hand.
//
// A keyword's text is still its own when its turn comes: only a keyword of
// at least as many characters, entered before it, could change it, and such
// a keyword can only be found in it when both are equal but for letter
// case, which the exact replacement leaves alone; the one way round this, a
// keyword text holding "、" itself, falls back to trying every row. Each hit
// is confirmed with the same search the simple form uses, rows changed by
// the merge are indexed again, and hits are taken in row order, so even the
// sums agree digit for digit.
//
// The literal form lives in tests/oracle; the differential tests in
// tests/keywords compare both.

namespace qilvo::engine {
namespace {

// The keyword groups: the distinct case-folded keyword texts, numbered in
// the order of the rows that first hold them and found by their bytes. The
// texts are spans of one text of the caller's, which must outlive the
// groups and not change.
class KeywordGroups {
  // Whether a group's text is `text`. (Defined before its callers, which
  // need its type.)
  auto Is(uint64_t hash, std::string_view text) const {
    return [this, hash, text](uint32_t g) { return groups_[g].hash == hash && TextOf(g) == text; };
  }

 public:
  explicit KeywordGroups(std::string_view texts) : texts_(texts) {}

  // The group of the folded text [at, at + size) of the texts, entered if
  // it is new.
  uint32_t Enter(uint32_t at, uint32_t size) {
    const std::string_view folded = texts_.substr(at, size);
    const uint64_t hash = HashBytes(folded);
    const uint32_t group =
        index_.FindOrEnter(hash, Is(hash, folded), [this](uint32_t g) { return groups_[g].hash; });
    if (group == groups_.size()) {
      groups_.push_back({hash, at, size});
      longest_ = std::max<std::size_t>(longest_, size);
      std::size_t chars = 0;
      for (std::size_t p = 0; p < folded.size(); p += CharWidthAt(folded, p)) ++chars;
      fewest_chars_ = groups_.size() == 1 ? chars : std::min(fewest_chars_, chars);
    }
    return group;
  }

  std::size_t size() const { return groups_.size(); }

  // The longest text, in bytes: no longer piece can be a group.
  std::size_t longest() const { return longest_; }

  // The fewest characters a text has: no piece of fewer can be a group (a
  // piece cut at character starts splits into characters as its text alone
  // does). Every keyword has two or more, so single characters, the most
  // numerous pieces, are never looked up.
  std::size_t fewest_chars() const { return fewest_chars_; }

  // The group whose text is `piece`, or OpenTable::kNone.
  uint32_t Find(std::string_view piece) const {
    const uint64_t hash = HashBytes(piece);
    return index_.Find(hash, Is(hash, piece));
  }

 private:
  struct Group {
    uint64_t hash;
    uint32_t at, size;  // in texts_
  };
  std::string_view TextOf(uint32_t g) const { return texts_.substr(groups_[g].at, groups_[g].size); }

  std::string_view texts_;
  OpenTable index_;
  std::vector<Group> groups_;
  std::size_t longest_ = 0;
  std::size_t fewest_chars_ = 0;  // none yet
};

// The rows whose text holds each group. A small table is indexed once,
// into lists, one per group, threaded through one vector, the latest note
// first. A huge table holds tens of millions of notes: its rows are counted
// first, and then indexed in batches of groups, in group order, each batch
// into one array ordered by group (each group's rows in a slice of it),
// four bytes a note and nothing spare. A batch is made when the merge first
// asks for one of its groups, by indexing every row's text as it then
// stands; when the next one comes, the groups of the old batch that later
// rows still ask for move into the lists, and the array is let go. So the
// merge holds about one batch of notes at a time. Rows indexed again after
// a change, and notes beyond a group's count (a changed text may hold a
// group more often than its first text), go into the lists too.
class Containers {
 public:
  // Indexes rows 0 .. rows - 1: index_row(b, note) calls note(group) for
  // each group row b holds; group_of_row gives the group each row asks for.
  // Up to `counted_from_rows` rows go into the lists at once; a batch holds
  // about `batch_notes` notes (more on the largest tables), and at least
  // one group.
  template <typename IndexRow>
  Containers(const std::vector<uint32_t>& group_of_row, std::size_t groups, std::size_t counted_from_rows,
             std::size_t batch_notes, IndexRow index_row)
      : head_(groups, kEnd), batch_notes_(batch_notes) {
    const std::size_t rows = group_of_row.size();
    if (rows <= counted_from_rows) {
      for (std::size_t b = 0; b < rows; ++b) {
        index_row(b, [&](uint32_t group) { Note(group, static_cast<uint32_t>(b)); });
      }
      return;
    }
    counted_ = true;
    rows_ = rows;
    counts_.assign(groups, 0);
    last_use_.assign(groups, 0);
    for (std::size_t b = 0; b < rows; ++b) last_use_[group_of_row[b]] = static_cast<uint32_t>(b);
    std::vector<uint32_t> last_row(groups, kEnd);
    std::size_t notes = 0;
    for (std::size_t b = 0; b < rows; ++b) {
      index_row(b, [&](uint32_t group) {
        if (last_row[group] == b) return;  // a note per group and row
        last_row[group] = static_cast<uint32_t>(b);
        ++counts_[group];
        ++notes;
      });
    }
    // Each batch indexes every row again: on the largest tables the
    // batches grow, so that there are never many more than kMostBatches.
    batch_notes_ = std::max(batch_notes_, notes / kMostBatches);
  }

  // Notes that `row` holds `group`, unless it was the last row noted in
  // the group's list.
  void Note(uint32_t group, uint32_t row) {
    const uint32_t head = head_[group];
    if (head != kEnd && links_[head].row == row) return;
    links_.push_back({row, head});
    head_[group] = static_cast<uint32_t>(links_.size() - 1);
  }

  // Calls fn(b) for each row b noted under `group`, which row `row` asks
  // for, a row perhaps more than once. The rows are asked for in order.
  template <typename IndexRow, typename Fn>
  void ForEach(uint32_t group, uint32_t row, IndexRow index_row, Fn fn) {
    if (counted_) {
      while (group >= batch_end_) NextBatch(row, index_row);
      if (group >= batch_begin_) {
        const std::size_t g = group - batch_begin_;
        for (std::size_t i = starts_[g]; i < filled_[g]; ++i) fn(sorted_[i]);
      }
    }
    for (uint32_t link = head_[group]; link != kEnd; link = links_[link].next) fn(links_[link].row);
  }

 private:
  static constexpr uint32_t kEnd = UINT32_MAX;
  static constexpr std::size_t kMostBatches = 8;
  struct Link {
    uint32_t row, next;
  };

  // Lets the current batch go, keeping in the lists the notes of its groups
  // that rows after `row` ask for, and indexes the next.
  template <typename IndexRow>
  void NextBatch(uint32_t row, IndexRow index_row) {
    for (uint32_t group = batch_begin_; group < batch_end_; ++group) {
      if (last_use_[group] <= row) continue;
      const std::size_t g = group - batch_begin_;
      for (std::size_t i = starts_[g]; i < filled_[g]; ++i) Note(group, sorted_[i]);
    }
    batch_begin_ = batch_end_;
    std::size_t notes = counts_[batch_end_++];
    while (batch_end_ < counts_.size() && notes + counts_[batch_end_] <= batch_notes_) notes += counts_[batch_end_++];
    const std::size_t groups = batch_end_ - batch_begin_;
    starts_.resize(groups + 1);
    starts_[0] = 0;
    for (std::size_t g = 0; g < groups; ++g) starts_[g + 1] = starts_[g] + counts_[batch_begin_ + g];
    filled_.assign(starts_.begin(), starts_.end() - 1);
    std::vector<uint32_t>().swap(sorted_);
    sorted_.resize(notes);
    std::vector<uint32_t> last_row(groups, kEnd);
    for (std::size_t b = 0; b < rows_; ++b) {
      index_row(b, [&](uint32_t group) {
        if (group < batch_begin_ || group >= batch_end_) return;
        const std::size_t g = group - batch_begin_;
        if (last_row[g] == b) return;
        last_row[g] = static_cast<uint32_t>(b);
        if (filled_[g] < starts_[g + 1]) {
          sorted_[filled_[g]++] = static_cast<uint32_t>(b);
        } else {
          Note(group, static_cast<uint32_t>(b));
        }
      });
    }
  }

  std::vector<uint32_t> head_;
  std::vector<Link> links_;
  // Counted indexing: each group's notes as first counted, the last row
  // that asks for each group, and the batch [batch_begin_, batch_end_)
  // with each group's slice of sorted_ (from starts_, filled up to filled_).
  bool counted_ = false;
  std::size_t rows_ = 0;
  std::size_t batch_notes_;
  std::vector<uint32_t> counts_;
  std::vector<uint32_t> last_use_;
  uint32_t batch_begin_ = 0, batch_end_ = 0;
  std::vector<std::size_t> starts_, filled_;
  std::vector<uint32_t> sorted_;
};

}  // namespace

void MergeNestedKeywords(Session& s, std::size_t counted_from_rows, std::size_t batch_notes) {
  Table& table = s.KeywordTable;
  const int64_t rows = RowCount(table);

  // Keywords by their case-folded text, the texts end to end; keywords
  // equal but for letter case share a group.
  Text folded_texts;
  std::vector<uint32_t> folded_at(static_cast<std::size_t>(rows) + 1);
  {
    std::size_t total = 0;
    for (int64_t r = 0; r < rows; ++r) total += GetCell(table, r, kKeywordText).size();
    folded_texts.reserve(total);
    Text folded;
    for (int64_t r = 0; r < rows; ++r) {
      folded_at[r] = static_cast<uint32_t>(folded_texts.size());
      folded.assign(GetCell(table, r, kKeywordText));
      FoldCase(folded);
      folded_texts += folded;
    }
    folded_at[rows] = static_cast<uint32_t>(folded_texts.size());
  }
  KeywordGroups groups(folded_texts);
  std::vector<uint32_t> group_of_row(static_cast<std::size_t>(rows));
  for (int64_t r = 0; r < rows; ++r) group_of_row[r] = groups.Enter(folded_at[r], folded_at[r + 1] - folded_at[r]);
  std::vector<uint32_t>().swap(folded_at);

  // The rows whose text holds a keyword group somewhere, at a character
  // start; a row is indexed again whenever the merge changes its text.
  // Entries may go stale; every hit is confirmed with the search itself.
  Text text;
  std::vector<std::size_t> bounds;
  const auto index_row = [&](std::size_t b, auto note) {
    text.assign(GetCell(table, b, kKeywordText));
    FoldCase(text);
    bounds.clear();
    for (std::size_t p = 0; p < text.size(); p += CharWidthAt(text, p)) bounds.push_back(p);
    bounds.push_back(text.size());
    // Every piece from one character start to a later one, from the
    // fewest characters of a group up to the longest group.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      for (std::size_t j = i + std::max<std::size_t>(groups.fewest_chars(), 1);
           j < bounds.size() && bounds[j] - bounds[i] <= groups.longest(); ++j) {
        const uint32_t group = groups.Find(std::string_view(text).substr(bounds[i], bounds[j] - bounds[i]));
        if (group != OpenTable::kNone) note(group);
      }
    }
  };
  Containers containers(group_of_row, groups.size(), counted_from_rows, batch_notes, index_row);

  // Whether the merge has changed a row's text. A change puts one 、 in
  // place of a keyword: fewer characters other than 、 are left, or as many
  // and fewer 、, so a changed text never comes back to what it was.
  std::vector<uint8_t> changed(static_cast<std::size_t>(rows), 0);
  std::vector<uint32_t> hits;
  for (int64_t a = 0; a < rows; ++a) {
    const Text keyword(GetCell(table, a, kKeywordText));
    hits.clear();
    if (!changed[a]) {
      containers.ForEach(group_of_row[a], static_cast<uint32_t>(a), index_row, [&](uint32_t b) {
        if (b != a && FindFirst(GetCell(table, b, kKeywordText), keyword) != -1) hits.push_back(b);
      });
      std::sort(hits.begin(), hits.end());
      hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    } else {
      // Changed before its turn, which only a keyword text holding "、"
      // itself allows: no index knows the new text, so every row is tried.
      for (int64_t b = 0; b < rows; ++b) {
        if (b != a && FindFirst(GetCell(table, b, kKeywordText), keyword) != -1) {
          hits.push_back(static_cast<uint32_t>(b));
        }
      }
    }
    for (const uint32_t b : hits) {
      const Text marked = ReplaceAll(GetCell(table, b, kKeywordText), keyword, kEnumerationComma);
      if (marked != GetCell(table, b, kKeywordText)) {
        SetCell(table, b, kKeywordText, marked);
        changed[b] = 1;
        index_row(b, [&](uint32_t group) { containers.Note(group, b); });
      }
      const double sum = GetNumber(table, a, kKeywordWeight) + GetNumber(table, b, kKeywordWeight);
      SetNumber(table, a, kKeywordWeight, sum);
    }
    s.PumpEvents();
  }
}

}  // namespace qilvo::engine
