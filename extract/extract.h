// extract/extract.h: a web page's bytes -> its article.
//
// The layer's one entry. It decodes the page as a browser would
// (extract/charset.h), parses it with an HTML5 parser (extract/tree.h),
// prunes what markup marks as never the article (extract/clean.h), finds the
// article's element by its text (extract/scoring.h), takes its paragraphs
// (extract/body.h) and reads the metadata (extract/metadata.h). No engine
// types, no network, no recursion over the page. No state; any thread.
#ifndef QILVO_EXTRACT_EXTRACT_H_
#define QILVO_EXTRACT_EXTRACT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace qilvo::extract {

struct Page {
  std::string title;
  std::string text;  // paragraphs, one per line, "\n" between them
  std::string byline;
  std::string published;
  std::string site_name;
  std::string url;
  std::string lang;
  std::string encoding;         // e.g. "GB18030"
  std::string encoding_source;  // "bom", "header", "meta", "content" or "default"
};

enum class Failure {
  kNone,
  kEmpty,      // no bytes, or only white space
  kBinary,     // bytes no web page holds (NUL and other control bytes)
  kTooLarge,   // more than kMaxPageBytes
  kTooDeep,    // elements nested past what the parser takes (extract/tree.h)
  kNoArticle,  // a page, but nothing on it reads as an article
  kInternal,   // ICU or the parser could not start: an installation fault
};

// The largest page taken: 64 MiB. The largest news pages run to a few
// megabytes; the parser's tree takes several times the page's size.
inline constexpr std::size_t kMaxPageBytes = std::size_t{64} << 20;

// What went wrong and where (the byte offset of a binary byte).
struct Outcome {
  Failure failure = Failure::kNone;
  std::size_t offset = 0;
};

// Extracts the article of `page`. `charset` is the charset from outside (an
// HTTP header's), may be empty; `url` is the page's address, may be empty.
Outcome Extract(std::string_view page, std::string_view charset, std::string_view url, Page* out);

}  // namespace qilvo::extract

#endif  // QILVO_EXTRACT_EXTRACT_H_
