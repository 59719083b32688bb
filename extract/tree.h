// extract/tree.h: a page's document tree, as an HTML5 parser (myhtml) builds
// it, copied into one flat array in document order.
//
// Node i's subtree is the nodes [i, end): every pass over the tree is a loop
// over indices, and a subtree is skipped by jumping to its end. No pass
// recurses, so a page's depth costs no stack. The parser's own tree is freed
// before ParseHtml returns. The content of scripts (but JSON-LD), styles,
// SVG and MathML is left out. No state; any thread.
#ifndef QILVO_EXTRACT_TREE_H_
#define QILVO_EXTRACT_TREE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qilvo::extract {

// The elements the extraction tells apart; every other is kInline when it
// sits in a line of text (a, span, b...) and kBlock otherwise.
enum class Tag : std::uint8_t {
  kText, kInline, kBlock,
  kHtml, kHead, kTitle, kBody, kMeta, kLink, kScript, kStyle, kNoscript, kTemplate, kSvg, kMath, kIframe,
  kNav, kAside, kFooter, kHeader, kForm, kControl, kA, kP, kBr, kDiv, kSection, kArticle, kMain,
  kTable, kTr, kTd, kUl, kOl, kLi, kDl, kH1, kH2, kH3, kH4, kH5, kH6, kBlockquote, kPre,
  kFigure, kFigcaption, kImg, kTime, kHr, kAddress,
};

// The attributes the extraction reads; every other is not kept.
enum class AttrKey : std::uint8_t {
  kClass, kId, kItemprop, kItemtype, kRole, kProperty, kName, kContent, kRel, kHref, kDatetime,
  kLang, kType, kHttpEquiv, kHidden, kStyle, kAriaHidden,
};

struct Node {
  Tag tag;
  std::int32_t parent;     // -1 for the root
  std::int32_t end;        // one past the subtree's last node
  std::uint32_t begin_at;  // text nodes: the text's first byte in Tree::strings; elements: the first attribute
  std::uint32_t size;      // text nodes: the text's bytes; elements: how many attributes
};

struct Attr {
  AttrKey key;
  std::uint32_t value_at;  // in Tree::strings
  std::uint32_t value_size;
};

struct Tree {
  std::vector<Node> nodes;  // in document order; node 0 is <html>
  std::vector<Attr> attrs;
  std::string strings;      // texts and attribute values, UTF-8, entities decoded

  std::string_view Text(int i) const {
    return std::string_view(strings).substr(nodes[i].begin_at, nodes[i].size);
  }
  // The attribute's value; empty when the element lacks it.
  std::string_view Attribute(int i, AttrKey key) const;
  bool HasAttribute(int i, AttrKey key) const;
};

enum class ParseFailure {
  kNone,
  kTooDeep,   // elements nested deeper than kMaxDepth
  kInternal,  // the parser could not start
};

// How deep elements may nest. Browsers stop nesting at a few hundred (Blink
// puts elements past 512 beside their parent), and the parser's time per
// element grows with the depth: this keeps it linear in the page.
inline constexpr std::size_t kMaxDepth = 512;

// Parses `utf8` (the decoded page) into `tree`.
ParseFailure ParseHtml(std::string_view utf8, Tree* tree);

}  // namespace qilvo::extract

#endif  // QILVO_EXTRACT_TREE_H_
