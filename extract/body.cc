// extract/body.cc: the article's lines.
#include "extract/body.h"

#include "extract/measure.h"
#include "extract/scoring.h"

namespace qilvo::extract {
namespace {

// A line whose text is more than this share links is a link list's item.
constexpr double kMaxLineLinkDensity = 0.5;
// Visible bytes from which a line at the article's edge is kept though it does
// not end as a sentence: about ten English words or a dozen Chinese characters.
constexpr std::uint32_t kEdgeLineBytes = 60;
// The most such lines dropped at either edge: a dateline, a byline, a share
// bar and a caption; more in a row make a list of the article's own.
constexpr std::size_t kMaxEdgeLines = 4;

struct Line {
  std::string text;
  TextMeasure measure;
  std::uint32_t link_bytes = 0;
  bool heading = false;
};

bool IsHeading(Tag tag) {
  return tag == Tag::kH1 || tag == Tag::kH2 || tag == Tag::kH3 || tag == Tag::kH4 || tag == Tag::kH5 ||
         tag == Tag::kH6;
}

// Whether the line ends as a sentence does: with a full stop, question or
// exclamation mark, ellipsis or colon, Latin or Chinese, maybe inside a
// closing quote or bracket.
bool EndsSentence(std::string_view text) {
  constexpr std::string_view kClosers[] = {"\"", "'", ")", "\xE2\x80\x9D", "\xE2\x80\x99", "\xE3\x80\x8D",
                                           "\xEF\xBC\x89", "\xE3\x80\x8F"};  // ” ’ 」 ） 』
  constexpr std::string_view kEnds[] = {".", "!", "?", ":", "\xE2\x80\xA6", "\xE3\x80\x82", "\xEF\xBC\x81",
                                        "\xEF\xBC\x9F", "\xEF\xBC\x9A"};  // … 。 ！ ？ ：
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view c : kClosers) {
      if (text.ends_with(c)) {
        text.remove_suffix(c.size());
        stripped = true;
      }
    }
  }
  for (std::string_view e : kEnds) {
    if (text.ends_with(e)) return true;
  }
  return false;
}

bool EdgeBoilerplate(const Line& line) {
  return line.measure.bytes < kEdgeLineBytes && !EndsSentence(line.text);
}

}  // namespace

std::vector<std::string> ArticleParagraphs(const Tree& tree, const std::vector<std::uint8_t>& pruned, int root,
                                           std::string_view title) {
  std::vector<Line> lines;
  std::string raw;
  Line current;
  int current_block = -1;
  auto flush = [&] {
    current.text = CollapseSpace(raw);
    raw.clear();
    if (!current.text.empty()) lines.push_back(std::move(current));
    current = Line{};
  };
  // The nearest block around each element of the subtree, and whether it
  // sits in a link or a heading, set as the walk meets it in document order.
  const int end = tree.nodes[root].end;
  std::vector<int> block_of(end - root, -1);
  std::vector<std::uint8_t> link(end - root, 0), heading(end - root, 0);
  for (int i = root; i < end; ++i) {
    const Node& node = tree.nodes[i];
    if (pruned[i]) {
      i = node.end - 1;
      continue;
    }
    const int parent = i == root ? -1 : node.parent - root;
    if (node.tag == Tag::kText) {
      if (parent < 0) continue;
      if (block_of[parent] != current_block) {
        flush();
        current_block = block_of[parent];
      }
      const std::string_view text = tree.Text(i);
      raw.append(text);
      TextMeasure m;
      Measure(text, &m);
      current.measure.bytes += m.bytes;
      current.measure.marks += m.marks;
      current.measure.cjk += m.cjk;
      if (link[parent]) current.link_bytes += m.bytes;
      if (heading[parent]) current.heading = true;
      continue;
    }
    const int k = i - root;
    block_of[k] = IsBlock(node.tag) || parent < 0 ? i : block_of[parent];
    link[k] = node.tag == Tag::kA || (parent >= 0 && link[parent]);
    heading[k] = IsHeading(node.tag) || (parent >= 0 && heading[parent]);
    if (node.tag == Tag::kBr || node.tag == Tag::kHr) {
      flush();
      current_block = -2 - i;  // no block's: the text after the break starts a line of its own
    } else if (IsBlock(node.tag)) {
      flush();
      current_block = block_of[k];
    }
  }
  flush();

  std::vector<bool> keep(lines.size(), true);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    if (l.measure.bytes == 0) keep[i] = false;
    else if (static_cast<double>(l.link_bytes) / l.measure.bytes > kMaxLineLinkDensity) keep[i] = false;
    else if (!title.empty() && l.text == title) keep[i] = false;
    else if (l.heading && i == 0) keep[i] = false;
  }
  // Boilerplate at the edges: a short run of such lines before the first
  // article line and after the last. A longer run is a list that belongs
  // to the article (a table of results, the steps of a recipe).
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (keep[i]) kept.push_back(i);
  }
  std::size_t head = 0, tail = 0;
  while (head < kept.size() && EdgeBoilerplate(lines[kept[head]])) ++head;
  while (tail < kept.size() - head && EdgeBoilerplate(lines[kept[kept.size() - 1 - tail]])) ++tail;
  if (head <= kMaxEdgeLines) {
    for (std::size_t k = 0; k < head; ++k) keep[kept[k]] = false;
  }
  if (tail <= kMaxEdgeLines) {
    for (std::size_t k = 0; k < tail; ++k) keep[kept[kept.size() - 1 - k]] = false;
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (keep[i]) out.push_back(std::move(lines[i].text));
  }
  return out;
}

}  // namespace qilvo::extract
