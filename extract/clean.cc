// extract/clean.cc: pruning by markup.
#include "extract/clean.h"

#include <string_view>

namespace qilvo::extract {
namespace {

// Words in a class or id that name what is not the article. A word matches
// a name's part ("comment-list" -> "comment", "list") that starts with it.
constexpr std::string_view kNegativeWords[] = {
    "comment", "share", "sharing", "social", "related", "recommend", "sidebar", "footer", "breadcrumb",
    "newsletter", "subscribe", "advert", "sponsor", "promo", "cookie", "popup", "modal", "navbar",
    "navigation", "menu", "masthead", "disqus", "reply", "replies", "pagination", "pager", "toolbar",
    "widget", "banner", "outbrain", "taboola", "signup", "login", "copyright",
};
// Parts that are negative only as whole parts: short words that start many
// innocent ones ("ad" in "address", "nav" in "navy").
constexpr std::string_view kNegativeParts[] = {"ad", "ads", "nav", "tags", "tag", "author", "bio", "byline",
                                                "meta", "more", "print", "rss", "share", "top"};
// Words that keep a block whatever else its name says: it calls itself the
// article ("article-body", "post-content" beside "share").
constexpr std::string_view kPositiveWords[] = {"article", "content", "body", "story", "main", "entry", "text",
                                                "post", "news"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// -1 negative, 1 positive, 0 neither, for the words of class and id.
int NameVerdict(std::string_view names) {
  bool negative = false;
  std::string part;
  auto judge = [&](const std::string& p) -> int {
    if (p.empty()) return 0;
    for (std::string_view w : kPositiveWords) {
      if (p.starts_with(w)) return 1;
    }
    for (std::string_view w : kNegativeWords) {
      if (p.starts_with(w)) return -1;
    }
    for (std::string_view w : kNegativeParts) {
      if (p == w) return -1;
    }
    return 0;
  };
  for (std::size_t i = 0; i <= names.size(); ++i) {
    const char c = i < names.size() ? Lower(names[i]) : ' ';
    if (IsAlnum(c)) {
      part.push_back(c);
      continue;
    }
    const int v = judge(part);
    part.clear();
    if (v > 0) return 1;
    if (v < 0) negative = true;
  }
  return negative ? -1 : 0;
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
    case Tag::kControl: case Tag::kTitle: case Tag::kMeta: case Tag::kLink:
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
      std::string names(tree.Attribute(i, AttrKey::kClass));
      names.push_back(' ');
      names.append(tree.Attribute(i, AttrKey::kId));
      cut = NameVerdict(names) < 0;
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
