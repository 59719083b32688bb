// extract/clean.cc: pruning by markup.
#include "extract/clean.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "extract/measure.h"

namespace qilvo::extract {
namespace {

// Words in a class or id that name what is never the article. A word
// matches a part of the name ("comment-list" -> "comment", "list") that
// starts with it.
constexpr std::string_view kStrongWords[] = {
    "comment", "share", "sharing", "social", "related", "recommend", "sidebar", "footer", "breadcrumb",
    "newsletter", "subscribe", "cookie", "popup", "modal", "navbar", "navigation", "menu", "disqus", "reply",
    "replies", "pagination", "pager", "outbrain", "taboola",
};
// Words that name what is usually not the article, and parts that do so
// only whole (short words that start innocent ones: "ad" and "address").
// They cut only small blocks: pages name wide columns "non-ad-column" too.
constexpr std::string_view kWeakWords[] = {"advert", "sponsor", "promo", "widget", "banner", "toolbar", "masthead",
                                            "signup", "login", "copyright", "caption", "gallery",
                                            "slideshow", "carousel", "photo"};
constexpr std::string_view kWeakParts[] = {"ad", "ads", "nav", "tags", "tag", "author", "bio", "byline",
                                            "meta", "more", "print", "rss", "top"};
// The visible bytes below which a block with a weak name is cut: about 150
// English words, less than any article but more than an advert's words.
constexpr std::uint32_t kWeakCutBytes = 800;
// Words that keep a block whatever else its name says: it calls itself the
// article ("article-body", "post-content" beside "share").
constexpr std::string_view kPositiveWords[] = {"article", "content", "body", "story", "main", "entry", "text",
                                                "post", "news"};

enum class Verdict { kNone, kWeak, kStrong, kPositive };

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// What the words of a class or an id say.
Verdict NameVerdict(std::string_view names) {
  if (names.empty()) return Verdict::kNone;
  Verdict verdict = Verdict::kNone;
  std::string part;
  auto judge = [](const std::string& p) {
    if (p.empty()) return Verdict::kNone;
    for (std::string_view w : kPositiveWords) {
      if (p.starts_with(w)) return Verdict::kPositive;
    }
    for (std::string_view w : kStrongWords) {
      if (p.starts_with(w)) return Verdict::kStrong;
    }
    for (std::string_view w : kWeakWords) {
      if (p.starts_with(w)) return Verdict::kWeak;
    }
    for (std::string_view w : kWeakParts) {
      if (p == w) return Verdict::kWeak;
    }
    return Verdict::kNone;
  };
  for (std::size_t i = 0; i <= names.size(); ++i) {
    const char c = i < names.size() ? Lower(names[i]) : ' ';
    if (IsAlnum(c)) {
      part.push_back(c);
      continue;
    }
    const Verdict v = judge(part);
    part.clear();
    if (v == Verdict::kPositive) return v;
    if (v == Verdict::kStrong || (v == Verdict::kWeak && verdict == Verdict::kNone)) verdict = v;
  }
  return verdict;
}

bool Hidden(const Tree& tree, int i) {
  if (tree.HasAttribute(i, AttrKey::kHidden)) return true;
  if (tree.Attribute(i, AttrKey::kAriaHidden) == "true") return true;
  const std::string_view style = tree.Attribute(i, AttrKey::kStyle);
  if (style.empty()) return false;
  std::string compact;
  for (char c : style) {
    if (c != ' ' && c != '\t' && c != '\n') compact.push_back(Lower(c));
  }
  return compact.find("display:none") != std::string::npos || compact.find("visibility:hidden") != std::string::npos;
}

bool PrunedByTag(Tag tag) {
  switch (tag) {
    case Tag::kHead: case Tag::kScript: case Tag::kStyle: case Tag::kNoscript: case Tag::kTemplate:
    case Tag::kSvg: case Tag::kMath: case Tag::kIframe: case Tag::kNav: case Tag::kAside: case Tag::kFooter:
    case Tag::kControl: case Tag::kTitle: case Tag::kMeta: case Tag::kLink: case Tag::kFigure:
    case Tag::kFigcaption:
      return true;
    default: return false;
  }
}

bool NeverPrunedByName(Tag tag) {
  return tag == Tag::kHtml || tag == Tag::kBody || tag == Tag::kArticle || tag == Tag::kMain || tag == Tag::kText;
}

}  // namespace

std::vector<std::uint8_t> Prune(const Tree& tree) {
  const int n = static_cast<int>(tree.nodes.size());
  // Each subtree's visible bytes: children follow their parents, so one
  // backward pass adds them up.
  std::vector<std::uint32_t> bytes(n, 0);
  for (int i = n - 1; i >= 0; --i) {
    if (tree.nodes[i].tag == Tag::kText) {
      TextMeasure m;
      Measure(tree.Text(i), &m);
      bytes[i] = m.bytes;
    }
    if (tree.nodes[i].parent >= 0) bytes[tree.nodes[i].parent] += bytes[i];
  }
  std::vector<std::uint8_t> pruned(n, 0);
  for (int i = 0; i < n; ++i) {
    const Node& node = tree.nodes[i];
    if (node.parent >= 0 && pruned[node.parent]) {
      pruned[i] = 1;
      continue;
    }
    if (node.tag == Tag::kText) continue;
    bool cut = PrunedByTag(node.tag) || Hidden(tree, i);
    if (!cut && !NeverPrunedByName(node.tag) && tree.Attribute(i, AttrKey::kItemprop) != "articleBody") {
      const Verdict by_class = NameVerdict(tree.Attribute(i, AttrKey::kClass));
      const Verdict by_id = NameVerdict(tree.Attribute(i, AttrKey::kId));
      const Verdict verdict = by_class == Verdict::kPositive || by_id == Verdict::kPositive ? Verdict::kPositive
                              : by_class == Verdict::kStrong || by_id == Verdict::kStrong   ? Verdict::kStrong
                                                                                            : std::max(by_class, by_id);
      cut = verdict == Verdict::kStrong || (verdict == Verdict::kWeak && bytes[i] < kWeakCutBytes);
      const std::string_view role = tree.Attribute(i, AttrKey::kRole);
      if (role == "navigation" || role == "complementary" || role == "contentinfo" || role == "banner" ||
          role == "menu" || role == "dialog") {
        cut = true;
      }
    }
    pruned[i] = cut ? 1 : 0;
  }
  return pruned;
}

}  // namespace qilvo::extract
