// extract/metadata.h: what a page says about its article besides the text:
// headline, byline, date, site, canonical address and language, read from
// its meta tags, its JSON-LD, its <title>, <h1> and <time>, and the date
// printed beside the article.
#ifndef QILVO_EXTRACT_METADATA_H_
#define QILVO_EXTRACT_METADATA_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/tree.h"

namespace qilvo::extract {

struct Metadata {
  std::string title;      // the headline, without the site's name after it
  std::string byline;
  std::string published;  // ISO 8601; empty when only a printed date may tell (PrintedDate)
  std::string site_name;
  std::string url;        // canonical, else the one given
  std::string lang;       // as the page declares it, e.g. "zh-CN", "en"
  std::string json_ld_body;  // a JSON-LD articleBody, when the page has one
};

// `pruned` flags what pruning cut (an <h1> there is not the headline).
// `url` is the page's address as given, may be empty: relative canonical
// addresses are resolved against it.
Metadata ReadMetadata(const Tree& tree, const std::vector<std::uint8_t>& pruned, std::string_view url);

// The date printed beside the article's element `root` (as ISO 8601): in
// its first bytes, else in the lines just before it, nearest first; empty
// when there is none. For pages whose markup names no date.
std::string PrintedDate(const Tree& tree, const std::vector<std::uint8_t>& pruned, int root);

// `title` without the site's name and section names after it ("Headline -
// Site", "标题_国内新闻_新浪网" -> "Headline", "标题"); `site` receives the
// last part cut, when there was one.
std::string StripTitleSuffix(std::string_view title, std::string* site);

}  // namespace qilvo::extract

#endif  // QILVO_EXTRACT_METADATA_H_
