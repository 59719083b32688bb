// api/extract.cc: web pages in, over the extraction layer.
#include <cctype>
#include <new>
#include <stdexcept>

#include "api/errors.h"
#include "api/json_writer.h"
#include "extract/extract.h"
#include "qilvo/qilvo.h"

namespace qilvo {
namespace {

// Turns a web page into an extracted article or a summary, and tells whether bytes look like HTML.
// ExtractArticle runs extract::Extract, maps any failure to a public Error through ExtractError,
// and moves the page's fields into an ExtractedArticle. SummarizePage runs ExtractArticle and
// hands the article text to Summarize. Allocation failures during extraction become an
// out-of-memory error for "page".
static_assert(kMaxPageBytes == extract::kMaxPageBytes, "one page cap, said in the public header");

Error ExtractError(const extract::Outcome& outcome, std::size_t page_bytes) {
  switch (outcome.failure) {
    case extract::Failure::kEmpty:
      return Error{Error::Kind::kNotHtml, "the page is empty", std::nullopt};
    case extract::Failure::kBinary:
      return Error{Error::Kind::kNotHtml,
                   "binary data, not a web page (" + api::AtByteOffset(outcome.offset) + ")",
                   outcome.offset};
    case extract::Failure::kTooLarge:
      // The cap is stated in whole MiB, the byte limit shifted right by 20.
      return Error{Error::Kind::kTooLarge,
                   "page of " + std::to_string(page_bytes) + " bytes is larger than the " +
                       std::to_string(kMaxPageBytes >> 20) + " MiB Qilvo takes",
                   std::nullopt};
    case extract::Failure::kTooDeep:
      return Error{Error::Kind::kTooLarge, "the page nests its elements deeper than browsers lay out", std::nullopt};
    case extract::Failure::kNoArticle:
      return Error{Error::Kind::kNoArticle, "no article found on the page", std::nullopt};
    case extract::Failure::kInternal:
    // kNone never reaches here, because ExtractArticle checks for it first; both cases fall
    // through to the internal error below.
    case extract::Failure::kNone:
      break;
  }
  return Error{Error::Kind::kInternal, "cannot read the page: the HTML parser or ICU failed to start", std::nullopt};
}

}  // namespace

Result<ExtractedArticle> ExtractArticle(std::string_view page, const ExtractOptions& options) {
  try {
    extract::Page out;
    const extract::Outcome outcome = extract::Extract(page, options.charset, options.url, &out);
    // The input's size is passed so that a too-large message can quote it.
    if (outcome.failure != extract::Failure::kNone) return ExtractError(outcome, page.size());
    return ExtractedArticle{std::move(out.title),     std::move(out.text), std::move(out.byline),
                            std::move(out.published), std::move(out.site_name), std::move(out.url),
                            std::move(out.lang),      std::move(out.encoding), std::move(out.encoding_source)};
  } catch (const std::bad_alloc&) {
    return api::OutOfMemory("page");
  } catch (const std::length_error&) {
    return api::OutOfMemory("page");
  }
}

Result<Summary> SummarizePage(std::string_view page, const ExtractOptions& extract_options, const Options& options) {
  Result<ExtractedArticle> article = ExtractArticle(page, extract_options);
  if (!article) return article.error();
  Options with_title = options;
  // A title the caller gives wins; otherwise the page's own headline is used.
  if (with_title.title.empty()) with_title.title = article->title;
  // The article text is moved, not copied; the copied Options leave the caller's own unchanged.
  return Summarize(std::move(article->text), with_title);
}

bool LooksLikeHtml(std::string_view bytes) {
  // A UTF-8 byte order mark and leading whitespace are skipped before matching.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::size_t start = bytes.find_first_not_of(" \t\r\n\f");
  if (start == std::string_view::npos) return false;
  bytes.remove_prefix(start);
  for (const std::string_view opening : {std::string_view("<!doctype html"), std::string_view("<html")}) {
    // Input shorter than an opening cannot match it, so the next opening is tried.
    if (bytes.size() < opening.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i) {
      // Both openings are lowercase, so lowering each byte makes the test case-insensitive:
      // "<!DOCTYPE HTML>" matches. Only the prefix is compared, so "<htmlx" matches as well.
      same = std::tolower(static_cast<unsigned char>(bytes[i])) == opening[i];
    }
    if (same) return true;
  }
  return false;
}

std::string ToJson(const ExtractedArticle& a) {
  std::string out;
  json::ObjectWriter o(out);
  o.String("title", a.title)
      .String("text", a.text)
      .String("byline", a.byline)
      .String("published", a.published)
      .String("site_name", a.site_name)
      .String("url", a.url)
      .String("lang", a.lang)
      .String("encoding", a.encoding)
      .String("encoding_source", a.encoding_source);
  o.Close();
  return out;
}

}  // namespace qilvo
