// extract/extract.cc: the passes, in order.
#include "extract/extract.h"

#include "extract/body.h"
#include "extract/charset.h"
#include "extract/clean.h"
#include "extract/measure.h"
#include "extract/metadata.h"
#include "extract/scoring.h"
#include "extract/tree.h"

namespace qilvo::extract {
namespace {

// How many of the page's first bytes are looked at for binary data: a web
// page's markup starts within them, and a file of another kind shows a NUL
// byte there. (Other control bytes turn up in real pages, in comments.)
constexpr std::size_t kBinarySniffBytes = 4096;
// The openings of the binary files most often taken for pages: PDF, PNG,
// GIF, JPEG, ZIP (and office files), gzip.
constexpr std::string_view kBinaryOpenings[] = {"%PDF-", "\x89PNG", "GIF8", "\xFF\xD8\xFF", "PK\x03\x04",
                                                 "\x1F\x8B"};
// The share of CJK ideographs among the article's visible bytes (three
// each) from which its language is Chinese when the page does not say.
constexpr double kChineseShare = 0.3;

// The offset of the first NUL byte, or 0 for a binary file's opening, or
// npos for text.
std::size_t BinaryByte(std::string_view page) {
  for (std::string_view opening : kBinaryOpenings) {
    if (page.starts_with(opening)) return 0;
  }
  return page.substr(0, kBinarySniffBytes).find('\0');
}

}  // namespace

Outcome Extract(std::string_view page, std::string_view charset, std::string_view url, Page* out) {
  *out = Page{};
  if (page.size() > kMaxPageBytes) return {Failure::kTooLarge, 0};
  if (page.find_first_not_of(" \t\r\n\f") == std::string_view::npos) return {Failure::kEmpty, 0};
  const Charset found = FindCharset(page, charset);
  if (!found.name.starts_with("UTF-16")) {
    const std::size_t binary = BinaryByte(page);
    if (binary != std::string_view::npos) return {Failure::kBinary, binary};
  }
  std::optional<std::string> utf8 = DecodePage(page, found);
  if (!utf8) return {Failure::kInternal, 0};
  out->encoding = found.name;
  out->encoding_source = std::string(CharsetSourceName(found.source));

  Tree tree;
  switch (ParseHtml(*utf8, &tree)) {
    case ParseFailure::kNone: break;
    case ParseFailure::kTooDeep: return {Failure::kTooDeep, 0};
    case ParseFailure::kInternal: return {Failure::kInternal, 0};
  }
  utf8.reset();
  std::vector<std::uint8_t> pruned = Prune(tree);
  Metadata meta = ReadMetadata(tree, pruned, url);
  const int root = FindArticleRoot(tree, &pruned, meta.json_ld_body);
  if (meta.published.empty()) meta.published = PrintedDate(tree, pruned, root);
  out->title = std::move(meta.title);
  out->byline = std::move(meta.byline);
  out->published = std::move(meta.published);
  out->site_name = std::move(meta.site_name);
  out->url = std::move(meta.url);
  out->lang = std::move(meta.lang);
  if (root < 0) return {Failure::kNoArticle, 0};
  const std::vector<std::string> paragraphs = ArticleParagraphs(tree, pruned, root, out->title);
  if (paragraphs.empty()) return {Failure::kNoArticle, 0};
  TextMeasure measure;
  for (const std::string& p : paragraphs) {
    if (!out->text.empty()) out->text.push_back('\n');
    out->text.append(p);
    Measure(p, &measure);
  }
  if (out->lang.empty() && measure.bytes > 0) {
    out->lang = 3.0 * measure.cjk / measure.bytes >= kChineseShare ? "zh" : "en";
  }
  return {};
}

}  // namespace qilvo::extract
