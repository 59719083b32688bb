// extract/tree.cc: the page through myhtml, into the flat tree.
#include "extract/tree.h"

// myhtml's own headers (api.h repeats their declarations): the tree's
// stack of open elements is read to bound the nesting.
#include <myhtml/myhtml.h>
#include <myhtml/tree.h>

#include <algorithm>
#include <memory>

namespace qilvo::extract {
namespace {

// The page goes to the parser in pieces of this size, and the nesting is
// checked after each: an element takes at least three bytes ("<a>"), so the
// stack never grows past kMaxDepth by more than a third of a piece, and the
// parser's time on the deepest page it refuses stays a few milliseconds.
// Smaller pieces cost the parser time of its own on every page (it looks
// positions up through its list of pieces).
constexpr std::size_t kParseChunkBytes = 8192;

Tag TagOf(myhtml_tag_id_t id) {
  switch (id) {
    case MyHTML_TAG__TEXT: return Tag::kText;
    case MyHTML_TAG_HTML: return Tag::kHtml;
    case MyHTML_TAG_HEAD: return Tag::kHead;
    case MyHTML_TAG_TITLE: return Tag::kTitle;
    case MyHTML_TAG_BODY: return Tag::kBody;
    case MyHTML_TAG_META: return Tag::kMeta;
    case MyHTML_TAG_LINK: return Tag::kLink;
    case MyHTML_TAG_SCRIPT: return Tag::kScript;
    case MyHTML_TAG_STYLE: return Tag::kStyle;
    case MyHTML_TAG_NOSCRIPT: return Tag::kNoscript;
    case MyHTML_TAG_TEMPLATE: return Tag::kTemplate;
    case MyHTML_TAG_SVG: return Tag::kSvg;
    case MyHTML_TAG_MATH: return Tag::kMath;
    case MyHTML_TAG_IFRAME: case MyHTML_TAG_OBJECT: case MyHTML_TAG_EMBED: case MyHTML_TAG_VIDEO:
    case MyHTML_TAG_AUDIO: case MyHTML_TAG_CANVAS: case MyHTML_TAG_MAP: case MyHTML_TAG_FRAMESET:
    case MyHTML_TAG_NOFRAMES: case MyHTML_TAG_NOEMBED: case MyHTML_TAG_DIALOG:
      return Tag::kIframe;
    case MyHTML_TAG_NAV: case MyHTML_TAG_MENU: return Tag::kNav;
    case MyHTML_TAG_ASIDE: return Tag::kAside;
    case MyHTML_TAG_FOOTER: return Tag::kFooter;
    case MyHTML_TAG_HEADER: return Tag::kHeader;
    case MyHTML_TAG_FORM: return Tag::kForm;
    case MyHTML_TAG_INPUT: case MyHTML_TAG_SELECT: case MyHTML_TAG_BUTTON: case MyHTML_TAG_TEXTAREA:
    case MyHTML_TAG_OPTION: case MyHTML_TAG_OPTGROUP: case MyHTML_TAG_DATALIST: case MyHTML_TAG_LABEL:
    case MyHTML_TAG_FIELDSET: case MyHTML_TAG_LEGEND: case MyHTML_TAG_OUTPUT: case MyHTML_TAG_KEYGEN:
      return Tag::kControl;
    case MyHTML_TAG_A: return Tag::kA;
    case MyHTML_TAG_P: return Tag::kP;
    case MyHTML_TAG_BR: case MyHTML_TAG_WBR: return Tag::kBr;
    case MyHTML_TAG_DIV: case MyHTML_TAG_CENTER: return Tag::kDiv;
    case MyHTML_TAG_SECTION: return Tag::kSection;
    case MyHTML_TAG_ARTICLE: return Tag::kArticle;
    case MyHTML_TAG_MAIN: return Tag::kMain;
    case MyHTML_TAG_TABLE: return Tag::kTable;
    case MyHTML_TAG_TR: return Tag::kTr;
    case MyHTML_TAG_TD: case MyHTML_TAG_TH: return Tag::kTd;
    case MyHTML_TAG_UL: return Tag::kUl;
    case MyHTML_TAG_OL: return Tag::kOl;
    case MyHTML_TAG_LI: case MyHTML_TAG_DD: case MyHTML_TAG_DT: return Tag::kLi;
    case MyHTML_TAG_DL: return Tag::kDl;
    case MyHTML_TAG_H1: return Tag::kH1;
    case MyHTML_TAG_H2: return Tag::kH2;
    case MyHTML_TAG_H3: return Tag::kH3;
    case MyHTML_TAG_H4: return Tag::kH4;
    case MyHTML_TAG_H5: return Tag::kH5;
    case MyHTML_TAG_H6: return Tag::kH6;
    case MyHTML_TAG_BLOCKQUOTE: return Tag::kBlockquote;
    case MyHTML_TAG_PRE: case MyHTML_TAG_XMP: case MyHTML_TAG_LISTING: case MyHTML_TAG_PLAINTEXT:
      return Tag::kPre;
    case MyHTML_TAG_FIGURE: return Tag::kFigure;
    case MyHTML_TAG_FIGCAPTION: return Tag::kFigcaption;
    case MyHTML_TAG_IMG: case MyHTML_TAG_IMAGE: return Tag::kImg;
    case MyHTML_TAG_TIME: return Tag::kTime;
    case MyHTML_TAG_HR: return Tag::kHr;
    case MyHTML_TAG_ADDRESS: return Tag::kAddress;
    case MyHTML_TAG_ABBR: case MyHTML_TAG_ACRONYM: case MyHTML_TAG_B: case MyHTML_TAG_BDI: case MyHTML_TAG_BDO:
    case MyHTML_TAG_BIG: case MyHTML_TAG_BLINK: case MyHTML_TAG_CITE: case MyHTML_TAG_CODE: case MyHTML_TAG_DEL:
    case MyHTML_TAG_DFN: case MyHTML_TAG_EM: case MyHTML_TAG_FONT: case MyHTML_TAG_I: case MyHTML_TAG_INS:
    case MyHTML_TAG_KBD: case MyHTML_TAG_MARK: case MyHTML_TAG_NOBR: case MyHTML_TAG_Q: case MyHTML_TAG_RB:
    case MyHTML_TAG_RP: case MyHTML_TAG_RT: case MyHTML_TAG_RTC: case MyHTML_TAG_RUBY: case MyHTML_TAG_S:
    case MyHTML_TAG_SAMP: case MyHTML_TAG_SMALL: case MyHTML_TAG_SPAN: case MyHTML_TAG_STRIKE:
    case MyHTML_TAG_STRONG: case MyHTML_TAG_SUB: case MyHTML_TAG_SUP: case MyHTML_TAG_TT: case MyHTML_TAG_U:
    case MyHTML_TAG_VAR: case MyHTML_TAG_AREA: case MyHTML_TAG_SOURCE: case MyHTML_TAG_TRACK:
    case MyHTML_TAG_PARAM: case MyHTML_TAG_BASE: case MyHTML_TAG_BASEFONT: case MyHTML_TAG_BGSOUND:
    case MyHTML_TAG_COL: case MyHTML_TAG_COLGROUP: case MyHTML_TAG_METER: case MyHTML_TAG_PROGRESS:
      return Tag::kInline;
    default: return Tag::kBlock;  // custom elements mostly hold blocks
  }
}

struct KeyName {
  std::string_view name;
  AttrKey key;
};
constexpr KeyName kKeys[] = {
    {"class", AttrKey::kClass}, {"id", AttrKey::kId}, {"itemprop", AttrKey::kItemprop},
    {"itemtype", AttrKey::kItemtype}, {"role", AttrKey::kRole}, {"property", AttrKey::kProperty},
    {"name", AttrKey::kName}, {"content", AttrKey::kContent}, {"rel", AttrKey::kRel}, {"href", AttrKey::kHref},
    {"datetime", AttrKey::kDatetime}, {"lang", AttrKey::kLang}, {"type", AttrKey::kType},
    {"http-equiv", AttrKey::kHttpEquiv}, {"hidden", AttrKey::kHidden}, {"style", AttrKey::kStyle},
    {"aria-hidden", AttrKey::kAriaHidden},
};

struct MyhtmlDeleter {
  void operator()(myhtml_t* m) const { myhtml_destroy(m); }
  void operator()(myhtml_tree_t* t) const { myhtml_tree_destroy(t); }
};

void Append(Tree* tree, std::string_view s, std::uint32_t* at, std::uint32_t* size) {
  *at = static_cast<std::uint32_t>(tree->strings.size());
  *size = static_cast<std::uint32_t>(s.size());
  tree->strings.append(s);
}

void AddNode(myhtml_tree_node_t* n, Tag tag, std::int32_t parent, Tree* tree) {
  Node node{tag, parent, 0, 0, 0};
  if (tag == Tag::kText) {
    std::size_t length = 0;
    const char* text = myhtml_node_text(n, &length);
    if (text) Append(tree, std::string_view(text, length), &node.begin_at, &node.size);
  } else {
    node.begin_at = static_cast<std::uint32_t>(tree->attrs.size());
    for (myhtml_tree_attr_t* a = myhtml_node_attribute_first(n); a; a = myhtml_attribute_next(a)) {
      std::size_t key_length = 0, value_length = 0;
      const char* key = myhtml_attribute_key(a, &key_length);
      const char* value = myhtml_attribute_value(a, &value_length);
      if (!key) continue;
      const std::string_view k(key, key_length);
      for (const KeyName& e : kKeys) {
        if (e.name != k) continue;
        Attr attr{e.key, 0, 0};
        Append(tree, value ? std::string_view(value, value_length) : std::string_view(), &attr.value_at,
               &attr.value_size);
        tree->attrs.push_back(attr);
        ++node.size;
        break;
      }
    }
  }
  tree->nodes.push_back(node);
}

// Whether the element's content is kept out of the tree: scripts (but for
// JSON-LD, which holds the article's metadata), styles and drawings say
// nothing of the article, and on some pages they are most of its bytes.
bool Opaque(const Tree& tree, Tag tag) {
  if (tag == Tag::kStyle || tag == Tag::kSvg || tag == Tag::kMath) return true;
  if (tag != Tag::kScript) return false;
  const std::string_view type = tree.Attribute(static_cast<int>(tree.nodes.size()) - 1, AttrKey::kType);
  constexpr std::string_view kJsonLd = "application/ld+json";
  if (type.size() != kJsonLd.size()) return true;
  for (std::size_t k = 0; k < type.size(); ++k) {
    const char c = type[k] >= 'A' && type[k] <= 'Z' ? static_cast<char>(type[k] - 'A' + 'a') : type[k];
    if (c != kJsonLd[k]) return true;
  }
  return false;
}

}  // namespace

std::string_view Tree::Attribute(int i, AttrKey key) const {
  if (nodes[i].tag == Tag::kText) return {};
  for (std::uint32_t a = nodes[i].begin_at; a < nodes[i].begin_at + nodes[i].size; ++a) {
    if (attrs[a].key == key) return std::string_view(strings).substr(attrs[a].value_at, attrs[a].value_size);
  }
  return {};
}

bool Tree::HasAttribute(int i, AttrKey key) const {
  if (nodes[i].tag == Tag::kText) return false;
  for (std::uint32_t a = nodes[i].begin_at; a < nodes[i].begin_at + nodes[i].size; ++a) {
    if (attrs[a].key == key) return true;
  }
  return false;
}

ParseFailure ParseHtml(std::string_view utf8, Tree* tree) {
  // One parser per thread, made at its first page: it holds no page's state
  // (each page has a tree of its own), and making one costs as much as a
  // small page's parse.
  thread_local std::unique_ptr<myhtml_t, MyhtmlDeleter> parser = [] {
    std::unique_ptr<myhtml_t, MyhtmlDeleter> p(myhtml_create());
    if (p && myhtml_init(p.get(), MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK) p.reset();
    return p;
  }();
  if (!parser) return ParseFailure::kInternal;
  std::unique_ptr<myhtml_tree_t, MyhtmlDeleter> document(myhtml_tree_create());
  if (!document || myhtml_tree_init(document.get(), parser.get()) != MyHTML_STATUS_OK) return ParseFailure::kInternal;
  myhtml_encoding_set(document.get(), MyENCODING_UTF_8);
  // A NUL byte reaches the parser only from a page that holds one as a
  // character (UTF-16 with its mark): myhtml breaks the UTF-8 around it, so
  // it goes in as U+FFFD, which is what the tokenizer makes of it anyway.
  std::string without_nul;
  if (utf8.find('\0') != std::string_view::npos) {
    without_nul.reserve(utf8.size() + 64);
    for (char c : utf8) {
      if (c == '\0') without_nul.append("\xEF\xBF\xBD");
      else without_nul.push_back(c);
    }
    utf8 = without_nul;
  }
  for (std::size_t pos = 0; pos < utf8.size(); pos += kParseChunkBytes) {
    const std::size_t n = std::min(kParseChunkBytes, utf8.size() - pos);
    myhtml_parse_chunk(document.get(), utf8.data() + pos, n);
    if (document->open_elements && document->open_elements->length > kMaxDepth) {
      myhtml_parse_chunk_end(document.get());
      return ParseFailure::kTooDeep;
    }
  }
  myhtml_parse_chunk_end(document.get());

  tree->nodes.clear();
  tree->attrs.clear();
  tree->strings.clear();
  tree->strings.reserve(utf8.size() / 2);
  tree->nodes.reserve(utf8.size() / 32);
  myhtml_tree_node_t* root = myhtml_tree_get_node_html(document.get());
  if (!root) return ParseFailure::kInternal;
  // Document order without recursion: down to the first child, else on to
  // the next sibling, else up until an ancestor has one; `open` holds the
  // indices of the ancestors, whose subtrees end as the walk climbs past.
  std::vector<std::int32_t> open;
  myhtml_tree_node_t* n = root;
  while (n) {
    const myhtml_tag_id_t id = myhtml_node_tag_id(n);
    const bool keep = id != MyHTML_TAG__COMMENT && id != MyHTML_TAG__DOCTYPE;
    myhtml_tree_node_t* child = nullptr;
    if (keep) {
      Tag tag = TagOf(id);
      // Elements of SVG and MathML keep their own names: only the outer one counts.
      if (tag != Tag::kText && myhtml_node_namespace(n) != MyHTML_NAMESPACE_HTML && tag != Tag::kSvg && tag != Tag::kMath) {
        tag = Tag::kInline;
      }
      AddNode(n, tag, open.empty() ? -1 : open.back(), tree);
      if (tag != Tag::kText && !Opaque(*tree, tag)) child = myhtml_node_child(n);
    }
    if (child) {
      open.push_back(static_cast<std::int32_t>(tree->nodes.size() - 1));
      n = child;
      continue;
    }
    if (keep) tree->nodes.back().end = static_cast<std::int32_t>(tree->nodes.size());
    while (n && n != root && !myhtml_node_next(n)) {
      n = myhtml_node_parent(n);
      if (!open.empty()) {
        tree->nodes[open.back()].end = static_cast<std::int32_t>(tree->nodes.size());
        open.pop_back();
      }
    }
    n = (n && n != root) ? myhtml_node_next(n) : nullptr;
  }
  while (!open.empty()) {
    tree->nodes[open.back()].end = static_cast<std::int32_t>(tree->nodes.size());
    open.pop_back();
  }
  return ParseFailure::kNone;
}

}  // namespace qilvo::extract
