// extract/metadata.cc: the article's metadata.
#include "extract/metadata.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <optional>

#include "extract/dates.h"
#include "extract/measure.h"
#include "extract/scoring.h"

namespace qilvo::extract {
namespace {

// How much of the article's text, from its start, may hold its printed date.
constexpr std::size_t kDateInArticleBytes = 512;
// How many runs of text before the article are searched for its printed
// date, nearest first: the date line sits just above the body.
constexpr std::size_t kDateRunsBefore = 40;
// The longest byline taken from a byline element's text; longer text is a
// bio or a whole header, not a name.
constexpr std::size_t kMaxBylineBytes = 100;
// A title part after a separator is the site's or a section's name when it
// is at most this share of the part before it.
constexpr double kSuffixShare = 0.8;

// Title separators, widest first so that " - " wins over "-".
constexpr std::string_view kTitleSeparators[] = {
    " | ", " - ", " \xE2\x80\x93 ", " \xE2\x80\x94 ", " :: ", " \xC2\xB7 ", " \xC2\xBB ", "_",
    "\xEF\xBD\x9C",  // ｜
    "\xEF\xBC\x8D",  // －
    "\xE2\x80\x94\xE2\x80\x94", "|",
    "-",  // only beside a Chinese character: "标题-网站"; an English hyphen joins words
};

// Keys are compared after Lowered(), so these are lowercase: "datepublished" also catches a meta
// whose itemprop is "datePublished". The order here sets no priority. The first matching meta in
// the page whose content FindDate can read wins, and an unreadable one leaves the slot open for
// the next.
constexpr std::string_view kDateMetaNames[] = {
    "article:published_time", "og:published_time", "datepublished", "pubdate", "publishdate", "publish-date",
    "publish_date", "date", "dc.date.issued", "dc.date", "dcterms.created", "sailthru.date", "parsely-pub-date",
    "og:article:published_time", "publishtime", "pubtime",
};

// Only ASCII A-Z changes, so UTF-8 lead and continuation bytes pass through as they are.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `s` is `lower` in any letter case, and whether it holds it.
bool EqualsNoCase(std::string_view s, std::string_view lower) {
  // Only `s` is lowered, so `lower` must already be lowercase: "Canonical" matches "canonical",
  // but nothing matches "Canonical" given as `lower`.
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (LowerAscii(s[i]) != lower[i]) return false;
  }
  return true;
}
// Slides a window of `lower`'s size along `s`; class "post-Byline-wrap" holds "byline".
bool ContainsNoCase(std::string_view s, std::string_view lower) {
  for (std::size_t i = 0; i + lower.size() <= s.size(); ++i) {
    if (EqualsNoCase(s.substr(i, lower.size()), lower)) return true;
  }
  return false;
}

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The visible text of element i's subtree, white space collapsed.
std::string TextOf(const Tree& tree, int i) {
  // A subtree is the contiguous run i..end-1, so jumping k to end-1 skips a script's or style's
  // contents. Block elements and <br> add a space so "a</p><p>b" reads "a b", not "ab".
  std::string raw;
  for (int k = i; k < tree.nodes[i].end; ++k) {
    const Tag tag = tree.nodes[k].tag;
    if (tag == Tag::kScript || tag == Tag::kStyle || tag == Tag::kTemplate || tag == Tag::kNoscript) {
      k = tree.nodes[k].end - 1;
      continue;
    }
    if (tag == Tag::kText) raw.append(tree.Text(k));
    else if (IsBlock(tag) || tag == Tag::kBr) raw.push_back(' ');
  }
  return CollapseSpace(raw);
}

// An author meta that holds a profile address, absolute or site-relative, is not a name.
bool LooksLikeUrl(std::string_view s) { return s.starts_with("http://") || s.starts_with("https://") || s.starts_with("/"); }

// The fields of JSON-LD that describe an article, wherever they sit: the
// first of each wins. A SAX reader, so no tree of the JSON is built and its
// depth costs no stack.
class JsonLdReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Each field keeps the first non-empty string found for it, at any depth.
  std::string headline, date, author, publisher, body;

  // Values that are not strings are ignored; returning true keeps the parse going.
  bool null() override { return Done(); }
  bool boolean(bool) override { return Done(); }
  bool number_integer(number_integer_t) override { return Done(); }
  bool number_unsigned(number_unsigned_t) override { return Done(); }
  bool number_float(number_float_t, const string_t&) override { return Done(); }
  bool binary(binary_t&) override { return Done(); }
  // "author" as a plain string, or as items of an array under it, is taken directly.
  // {"author":{"@type":"Person","name":"A"}} reaches the name branch with the top level's
  // parent_key "author", so author becomes "A".
  bool string(string_t& value) override {
    const std::string_view key = Key();
    if (key == "headline") Take(&headline, value);
    else if (key == "datePublished") Take(&date, value);
    else if (key == "articleBody") Take(&body, value);
    else if (key == "author") Take(&author, value);
    else if (key == "name" && Within("author")) Take(&author, value);
    else if (key == "name" && Within("publisher")) Take(&publisher, value);
    return Done();
  }
  // The new level records the key it is the value of. pending_ is cleared so a container nested
  // with no key of its own (an array item) gets an empty parent_key.
  bool start_object(std::size_t) override {
    stack_.emplace_back(pending_);
    pending_.clear();
    return true;
  }
  // pending_ names a container that may open next; top.key names a scalar read next.
  bool key(string_t& k) override {
    pending_ = k;
    if (!stack_.empty()) stack_.back().key = k;
    return true;
  }
  bool end_object() override { return Pop(); }
  bool start_array(std::size_t) override {
    stack_.emplace_back(pending_);
    stack_.back().array = true;
    pending_.clear();
    return true;
  }
  bool end_array() override { return Pop(); }
  // Returning false stops the parse; fields already taken stay taken.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Level {
    explicit Level(const std::string& from) : parent_key(from) {}
    std::string parent_key;  // the key this object or array is the value of
    std::string key;         // within an object: the key being read
    bool array = false;
  };
  // An empty value leaves the field open for a later one.
  static void Take(std::string* field, const std::string& value) {
    if (field->empty()) *field = value;
  }
  bool Done() { return true; }
  // Clearing pending_ keeps a closed container's key from naming the next value.
  bool Pop() {
    if (!stack_.empty()) stack_.pop_back();
    pending_.clear();
    return true;
  }
  // The key of the value being read: in an array, the array's own key.
  std::string_view Key() const {
    if (stack_.empty()) return {};
    const Level& top = stack_.back();
    return top.array ? std::string_view(top.parent_key) : std::string_view(top.key);
  }
  // Whether the object being read is the value of `key`, or an item of
  // an array that is.
  bool Within(std::string_view key) const {
    if (stack_.size() < 2) return false;
    const Level& top = stack_.back();
    const Level& below = stack_[stack_.size() - 2];
    if (top.parent_key.empty() && below.array) return below.parent_key == key;
    return top.parent_key == key;
  }
  std::vector<Level> stack_;
  std::string pending_;
};

std::string ResolveUrl(std::string_view href, std::string_view base) {
  if (href.empty() || href.starts_with("http://") || href.starts_with("https://")) return std::string(href);
  const std::size_t scheme_end = base.find("://");
  if (scheme_end == std::string_view::npos) return std::string(href);
  if (href.starts_with("//")) return std::string(base.substr(0, scheme_end + 1)) + std::string(href);
  const std::size_t host_end = base.find('/', scheme_end + 3);
  const std::string_view origin = base.substr(0, host_end);
  if (href.starts_with("/")) return std::string(origin) + std::string(href);
  const std::size_t last_slash = base.rfind('/');
  if (host_end == std::string_view::npos || last_slash < host_end) return std::string(origin) + "/" + std::string(href);
  return std::string(base.substr(0, last_slash + 1)) + std::string(href);
}

}  // namespace

// Each round cuts at the rightmost separator of any kind; the strict `at > best` keeps the wider
// separator when two end at one place. "Storm hits coast | Local | Daily News": the tail "Daily
// News" has 9 visible bytes against a head of 20, so it is cut and becomes the site. Then "Local"
// has 5 against 14 and is cut too, leaving "Storm hits coast". `site` gets the first, rightmost
// part cut.
std::string StripTitleSuffix(std::string_view title, std::string* site) {
  std::string t = CollapseSpace(title);
  if (site) site->clear();
  while (true) {
    std::size_t best = std::string::npos, width = 0;
    for (std::string_view sep : kTitleSeparators) {
      std::size_t at = t.rfind(sep);
      // Steps back past hyphens with ASCII on the left and ASCII or the end on the right, as in
      // "e-mail". In "标题-网站" the byte before is a UTF-8 continuation byte, so that hyphen counts.
      if (sep == "-") {
        while (at != std::string::npos && at > 0 && static_cast<unsigned char>(t[at - 1]) < 0x80 &&
               (at + 1 >= t.size() || static_cast<unsigned char>(t[at + 1]) < 0x80)) {
          at = t.rfind(sep, at - 1);
        }
      }
      // A separator at offset 0 would leave an empty head, so it is never taken.
      if (at != std::string::npos && at > 0 && (best == std::string::npos || at > best)) {
        best = at;
        width = sep.size();
      }
    }
    if (best == std::string::npos) break;
    TextMeasure head, tail;
    Measure(std::string_view(t).substr(0, best), &head);
    Measure(std::string_view(t).substr(best + width), &tail);
    // An empty tail ("Title |") or a tail longer than 0.8 of the head ends the loop.
    if (tail.bytes == 0 || tail.bytes > kSuffixShare * head.bytes) break;
    if (site && site->empty()) *site = CollapseSpace(std::string_view(t).substr(best + width));
    t = CollapseSpace(std::string_view(t).substr(0, best));
  }
  return t;
}

// The date printed beside the article: in its first bytes, else in the
// runs of text just before it, nearest first.
std::string PrintedDate(const Tree& tree, const std::vector<std::uint8_t>& pruned, int root) {
  // Only the last kDateRunsBefore non-blank text runs before root are kept. <head>, script, style
  // and template subtrees are skipped, but pruning is not, since a date line may stand in a pruned
  // header.
  if (root < 0) return {};
  std::deque<int> before;
  for (int i = 0; i < root; ++i) {
    const Tag tag = tree.nodes[i].tag;
    if (tag == Tag::kHead || tag == Tag::kScript || tag == Tag::kStyle || tag == Tag::kTemplate) {
      i = tree.nodes[i].end - 1;
      continue;
    }
    if (tag != Tag::kText) continue;
    if (tree.Text(i).find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
    before.push_back(i);
    if (before.size() > kDateRunsBefore) before.pop_front();
  }
  std::string start;
  // Pruned subtrees inside the article are skipped, as is everything once 512 bytes are gathered.
  // A space after each run keeps digits of adjacent nodes apart, and the substr trims the last
  // run's overshoot.
  for (int i = root; i < tree.nodes[root].end && start.size() < kDateInArticleBytes; ++i) {
    if (pruned[i] && i != root) {
      i = tree.nodes[i].end - 1;
      continue;
    }
    if (tree.nodes[i].tag == Tag::kText) start.append(tree.Text(i)).push_back(' ');
  }
  if (std::optional<std::string> d = FindDate(start.substr(0, kDateInArticleBytes))) return *d;
  // Reverse order tries the run nearest the article first.
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    if (std::optional<std::string> d = FindDate(tree.Text(*it))) return *d;
  }
  return {};
}

// One pass in document order gathers each candidate, the first of each kind winning. The
// priorities between kinds are applied after the loop.
Metadata ReadMetadata(const Tree& tree, const std::vector<std::uint8_t>& pruned, std::string_view url) {
  Metadata m;
  std::string og_title, plain_title, h1, og_site, og_url, canonical, meta_author, meta_date, time_date, byline_text,
      og_locale, meta_lang;
  JsonLdReader ld;
  const int n = static_cast<int>(tree.nodes.size());
  for (int i = 0; i < n; ++i) {
    const Node& node = tree.nodes[i];
    switch (node.tag) {
      case Tag::kHtml: m.lang = std::string(tree.Attribute(i, AttrKey::kLang)); break;
      case Tag::kTitle:
        if (plain_title.empty()) plain_title = TextOf(tree, i);
        break;
      case Tag::kH1:
        if (h1.empty() && !pruned[i]) h1 = TextOf(tree, i);
        break;
      case Tag::kMeta: {
        // The key comes from property, else name, else itemprop, in lowercase. A meta with none of
        // these can only give a Content-Language.
        std::string key = Lowered(tree.Attribute(i, AttrKey::kProperty));
        if (key.empty()) key = Lowered(tree.Attribute(i, AttrKey::kName));
        if (key.empty()) key = Lowered(tree.Attribute(i, AttrKey::kItemprop));
        const std::string_view content = tree.Attribute(i, AttrKey::kContent);
        if (key.empty()) {
          if (Lowered(tree.Attribute(i, AttrKey::kHttpEquiv)) == "content-language" && meta_lang.empty()) {
            meta_lang = std::string(content);
          }
          break;
        }
        if (content.empty()) break;
        if ((key == "og:title" || key == "twitter:title") && og_title.empty()) og_title = CollapseSpace(content);
        else if ((key == "og:site_name" || key == "application-name") && og_site.empty()) og_site = CollapseSpace(content);
        else if (key == "og:url" && og_url.empty()) og_url = std::string(content);
        else if (key == "og:locale" && og_locale.empty()) og_locale = std::string(content);
        else if ((key == "author" || key == "article:author" || key == "byl" || key == "dc.creator") &&
                 meta_author.empty() && !LooksLikeUrl(content)) {
          meta_author = CollapseSpace(content);
        } else if (meta_date.empty()) {
          for (std::string_view name : kDateMetaNames) {
            if (key != name) continue;
            if (std::optional<std::string> d = FindDate(content)) meta_date = *d;
            break;
          }
        }
        break;
      }
      case Tag::kLink:
        if (canonical.empty() && EqualsNoCase(tree.Attribute(i, AttrKey::kRel), "canonical")) {
          canonical = std::string(tree.Attribute(i, AttrKey::kHref));
        }
        break;
      case Tag::kScript:
        // Each text run in the script is parsed with a fresh reader and merged field by field, so
        // an earlier block's value wins. The parse's result is not checked, so a broken block
        // still gives what it read before the error.
        if (Lowered(tree.Attribute(i, AttrKey::kType)) == "application/ld+json") {
          for (int k = i + 1; k < node.end; ++k) {
            if (tree.nodes[k].tag != Tag::kText) continue;
            JsonLdReader one;
            const std::string_view json = tree.Text(k);
            nlohmann::json::sax_parse(json.begin(), json.end(), &one, nlohmann::json::input_format_t::json, false);
            for (auto [to, from] : {std::pair{&ld.headline, &one.headline}, {&ld.date, &one.date},
                                    {&ld.author, &one.author}, {&ld.publisher, &one.publisher},
                                    {&ld.body, &one.body}}) {
              if (to->empty()) *to = std::move(*from);
            }
          }
        }
        break;
      case Tag::kTime:
        if (time_date.empty()) {
          std::string_view dt = tree.Attribute(i, AttrKey::kDatetime);
          // The datetime attribute wins over the element's text.
          if (std::optional<std::string> d = FindDate(dt.empty() ? std::string_view(TextOf(tree, i)) : dt)) {
            time_date = *d;
          }
        }
        break;
      default: break;
    }
    // Metas are left to the key chain above. An element such as <span itemprop="datePublished">
    // writes the same meta_date, so it competes with the metas in document order.
    if (node.tag != Tag::kText && node.tag != Tag::kMeta) {
      const std::string_view itemprop = tree.Attribute(i, AttrKey::kItemprop);
      if (itemprop == "datePublished" && meta_date.empty()) {
        std::string_view v = tree.Attribute(i, AttrKey::kDatetime);
        if (v.empty()) v = tree.Attribute(i, AttrKey::kContent);
        if (std::optional<std::string> d = FindDate(v.empty() ? std::string_view(TextOf(tree, i)) : v)) meta_date = *d;
      }
      // A candidate longer than kMaxBylineBytes is dropped and leaves the slot open for a later
      // one.
      if (byline_text.empty() && (itemprop == "author" || EqualsNoCase(tree.Attribute(i, AttrKey::kRel), "author") ||
                                  ContainsNoCase(tree.Attribute(i, AttrKey::kClass), "byline"))) {
        std::string t = TextOf(tree, i);
        if (!t.empty() && t.size() <= kMaxBylineBytes) byline_text = std::move(t);
      }
    }
  }

  std::string suffix_site;
  // og:title or twitter:title comes first, then the JSON-LD headline, then <title>.
  std::string raw_title = !og_title.empty() ? og_title : !ld.headline.empty() ? CollapseSpace(ld.headline) : plain_title;
  std::string stripped = StripTitleSuffix(raw_title, &suffix_site);
  // Only the site's name is wanted from <title> here; its stripped text is discarded.
  if (suffix_site.empty() && raw_title != plain_title) StripTitleSuffix(plain_title, &suffix_site);
  // The page's own <h1> is the headline when the titles hold it.
  if (!h1.empty() && (raw_title.find(h1) != std::string::npos || plain_title.find(h1) != std::string::npos)) {
    m.title = h1;
  } else {
    m.title = stripped.empty() ? h1 : stripped;
  }
  m.byline = !meta_author.empty() ? meta_author : !ld.author.empty() ? CollapseSpace(ld.author) : byline_text;
  // The order is meta or itemprop date, then JSON-LD datePublished once FindDate reads it, then
  // <time>. When all are empty, Extract falls back to PrintedDate.
  if (!meta_date.empty()) m.published = meta_date;
  else if (std::optional<std::string> d = FindDate(ld.date)) m.published = *d;
  else if (!time_date.empty()) m.published = time_date;
  m.site_name = !og_site.empty() ? og_site : !ld.publisher.empty() ? CollapseSpace(ld.publisher) : suffix_site;
  m.url = !canonical.empty() ? ResolveUrl(canonical, url) : !og_url.empty() ? ResolveUrl(og_url, url) : std::string(url);
  if (m.lang.empty()) m.lang = meta_lang;
  // og:locale "zh_CN" becomes "zh-CN", the form the lang attribute uses.
  if (m.lang.empty() && !og_locale.empty()) {
    m.lang = og_locale;
    for (char& c : m.lang) {
      if (c == '_') c = '-';
    }
  }
  m.json_ld_body = std::move(ld.body);
  return m;
}

}  // namespace qilvo::extract
