// extract/scoring.cc: the article's element by text density.
#include "extract/scoring.h"

#include <algorithm>

#include "extract/measure.h"

namespace qilvo::extract {
namespace {

// A block whose text is more than this share links is a menu or a list of
// links: it counts against the elements around it.
constexpr double kMaxLinkDensity = 0.5;
// Visible bytes from which a block with few links is article text even
// without a sentence mark: about 30 English words or 35 Chinese characters.
constexpr std::uint32_t kLongBlockBytes = 160;
// Visible bytes from which a block with a sentence mark is article text:
// about one short sentence.
constexpr std::uint32_t kSentenceBlockBytes = 50;
// How much a short block without sentence marks (a caption, a date, a
// button's words) counts against its elements, per byte.
constexpr double kShortBlockWeight = 0.3;
// How much link text counts against its elements, per byte.
constexpr double kLinkWeight = 1.0;
// The share of the best element's score a self-declared article element
// (itemprop=articleBody, <article>, <main>) must reach to be taken instead.
constexpr double kHintShare = 0.6;
// How much of a child element's negative score its parent takes on: a
// link list nested beside the paragraphs (related news in the article's
// table cell) costs the cell less than the list's own size, so the cell still
// wins over the paragraphs one by one; its lines are dropped later.
constexpr double kNegativeCarry = 0.5;
// The share of the article element's article-like text below which a part
// of it that is mostly links is cut.
constexpr double kCleanShare = 0.2;
// The shortest JSON-LD articleBody taken as a hint: less is a teaser.
constexpr std::size_t kJsonLdMinBytes = 200;
// The bytes of a paragraph's start looked for on the page: enough to be
// found once, few enough to sit in one text node before any link.
constexpr std::size_t kJsonLdProbeBytes = 24;
// How far the best of several stories in one element must lead the next
// to be taken alone: a page's own story against teasers of others.
constexpr double kLeadFactor = 1.3;
// The least score an element needs to hold an article: about two sentences.
constexpr double kMinArticleScore = 200;

struct BlockText {
  TextMeasure all;
  std::uint32_t link_bytes = 0;
};

double BlockScore(const BlockText& b) {
  if (b.all.bytes == 0) return 0;
  const double density = static_cast<double>(b.link_bytes) / b.all.bytes;
  if (density > kMaxLinkDensity) return -kLinkWeight * b.all.bytes;
  const double own = static_cast<double>(b.all.bytes - b.link_bytes);
  if (b.all.bytes >= kLongBlockBytes || (b.all.marks > 0 && b.all.bytes >= kSentenceBlockBytes)) {
    return own - kLinkWeight * b.link_bytes;
  }
  return -kShortBlockWeight * b.all.bytes;
}

// Whether element i holds an <article>: then it is a list of stories, not one.
bool HoldsArticles(const Tree& tree, int i) {
  for (int k = i + 1; k < tree.nodes[i].end; ++k) {
    if (tree.nodes[k].tag == Tag::kArticle) return true;
  }
  return false;
}

int HintRank(const Tree& tree, int i) {
  if (tree.Attribute(i, AttrKey::kItemprop) == "articleBody") return 3;
  if (tree.nodes[i].tag == Tag::kArticle) return HoldsArticles(tree, i) ? 0 : 2;
  if (tree.nodes[i].tag == Tag::kMain) return 1;
  return 0;
}

}  // namespace

bool IsBlock(Tag tag) {
  switch (tag) {
    case Tag::kText: case Tag::kInline: case Tag::kA: case Tag::kTime: case Tag::kImg: case Tag::kBr:
      return false;
    default: return true;
  }
}

namespace {

// The element that holds the text nodes where the JSON-LD articleBody's
// first and last paragraphs start, or -1.
int JsonLdElement(const Tree& tree, const std::vector<std::uint8_t>& pruned, std::string_view body) {
  if (body.size() < kJsonLdMinBytes) return -1;
  std::vector<std::string> paragraphs;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string p = CollapseSpace(body.substr(start, end - start));
    if (p.size() >= kJsonLdProbeBytes) paragraphs.push_back(std::move(p));
    start = end + 1;
  }
  if (paragraphs.empty()) return -1;
  // The probe: a paragraph's first bytes, cut back to a character's start.
  auto probe = [](const std::string& p) {
    std::size_t n = kJsonLdProbeBytes;
    while (n > 0 && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) --n;
    return p.substr(0, n);
  };
  const std::string first = probe(paragraphs.front()), last = probe(paragraphs.back());
  const int n = static_cast<int>(tree.nodes.size());
  int from = -1, to = -1;
  for (int i = 0; i < n; ++i) {
    if (pruned[i] || tree.nodes[i].tag != Tag::kText) continue;
    const std::string_view text = tree.Text(i);
    if (text.size() < first.size() && text.size() < last.size()) continue;
    const std::string collapsed = CollapseSpace(text);
    if (from < 0 && collapsed.find(first) != std::string::npos) from = i;
    if (from >= 0 && collapsed.find(last) != std::string::npos) to = i;
  }
  if (from < 0 || to < 0) return -1;
  int element = tree.nodes[from].parent;
  while (element >= 0 && tree.nodes[element].end <= to) element = tree.nodes[element].parent;
  return element;
}

}  // namespace

int FindArticleRoot(const Tree& tree, std::vector<std::uint8_t>* cut, std::string_view json_ld_body) {
  const std::vector<std::uint8_t>& pruned = *cut;
  const int n = static_cast<int>(tree.nodes.size());
  std::vector<int> block_of(n, -1);
  std::vector<std::uint8_t> in_link(n, 0);
  std::vector<BlockText> blocks(n);
  for (int i = 0; i < n; ++i) {
    if (pruned[i]) continue;
    const Node& node = tree.nodes[i];
    const int parent = node.parent;
    if (node.tag == Tag::kText) {
      if (parent < 0) continue;
      const int b = block_of[parent];
      if (b < 0) continue;
      TextMeasure m;
      Measure(tree.Text(i), &m);
      blocks[b].all.bytes += m.bytes;
      blocks[b].all.marks += m.marks;
      if (in_link[parent]) blocks[b].link_bytes += m.bytes;
      continue;
    }
    block_of[i] = IsBlock(node.tag) || parent < 0 ? i : block_of[parent];
    in_link[i] = node.tag == Tag::kA || (parent >= 0 && in_link[parent]);
  }
  // Sum each block's score into every element around it: children come
  // after their parents, so one backward pass adds each subtree up.
  std::vector<double> score(n, 0.0), good(n, 0.0), text(n, 0.0), links(n, 0.0);
  for (int i = 0; i < n; ++i) {
    if (!pruned[i] && block_of[i] == i) {
      score[i] = BlockScore(blocks[i]);
      text[i] = blocks[i].all.bytes;
      links[i] = blocks[i].link_bytes;
    }
    good[i] = std::max(0.0, score[i]);
  }
  for (int i = n - 1; i > 0; --i) {
    if (!pruned[i] && tree.nodes[i].parent >= 0) {
      const int parent = tree.nodes[i].parent;
      good[parent] += good[i];
      text[parent] += text[i];
      links[parent] += links[i];
    }
    if (!pruned[i] && tree.nodes[i].parent >= 0) {
      score[tree.nodes[i].parent] += score[i] > 0 || block_of[i] == block_of[tree.nodes[i].parent] ? score[i] : kNegativeCarry * score[i];
    }
  }
  int best = -1;
  for (int i = 0; i < n; ++i) {
    if (pruned[i] || tree.nodes[i].tag == Tag::kText) continue;
    // Ties go to the later, inner element: the outer one gained nothing.
    if (best < 0 || score[i] >= score[best]) best = i;
  }
  if (best < 0 || score[best] < kMinArticleScore) return -1;
  // The JSON-LD body's element overrules the text unless it holds the
  // text's choice: then that is the closer fit (the JSON-LD body's last
  // paragraph may stand in a caption or a note after the article).
  int json_ld = JsonLdElement(tree, pruned, json_ld_body);
  const auto holds = [&](int outer, int inner) { return outer <= inner && inner < tree.nodes[outer].end; };
  if (json_ld >= 0 && (score[json_ld] < kMinArticleScore || holds(json_ld, best))) {
    json_ld = -1;
  }
  int hint = -1, hint_rank = 0;
  for (int i = 0; json_ld < 0 && i < n; ++i) {
    if (pruned[i] || tree.nodes[i].tag == Tag::kText || score[i] < kHintShare * score[best]) continue;
    const int rank = HintRank(tree, i);
    if (rank == 0) continue;
    if (hint < 0 || rank > hint_rank || (rank == hint_rank && score[i] > score[hint])) {
      hint = i;
      hint_rank = rank;
    }
  }
  int root = json_ld >= 0 ? json_ld : hint >= 0 ? hint : best;
  // An element that holds several stories (<article>s: the page's own and
  // teasers of others) gives way to the one that leads them clearly.
  if (json_ld < 0) {
    int first = -1, second = -1;
    for (int i = root + 1; i < tree.nodes[root].end; ++i) {
      if (pruned[i] || tree.nodes[i].tag != Tag::kArticle || HoldsArticles(tree, i)) continue;
      if (first < 0 || score[i] > score[first]) {
        second = first;
        first = i;
      } else if (second < 0 || score[i] > score[second]) {
        second = i;
      }
    }
    if (second >= 0 && score[first] >= kMinArticleScore && score[first] >= kLeadFactor * std::max(0.0, score[second])) {
      root = first;
    }
  }
  // Inside the article's element, what is mostly links and holds little of
  // its text is cut: the link tables and teaser lists nested beside the
  // paragraphs, which the element took on at a discount.
  for (int i = root + 1; i < tree.nodes[root].end; ++i) {
    if (pruned[i]) {
      i = tree.nodes[i].end - 1;
      continue;
    }
    if (tree.nodes[i].tag == Tag::kText || links[i] <= kMaxLinkDensity * text[i] ||
        good[i] >= kCleanShare * good[root]) {
      continue;
    }
    (*cut)[i] = 1;
    for (int k = i + 1; k < tree.nodes[i].end; ++k) (*cut)[k] = 1;
    i = tree.nodes[i].end - 1;
  }
  return root;
}

}  // namespace qilvo::extract
