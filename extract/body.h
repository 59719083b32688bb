// extract/body.h: the article's paragraphs from its element.
//
// The element's text, one line per block, without what pruning cut, without
// the headline, and without the lines that read as boilerplate in place:
// lines mostly links (a related-links list inside the article), and short
// lines without a sentence mark at the article's start and end (datelines,
// bylines, "Share this", captions), as jusText's classes of short and bad
// paragraphs have it. Short lines between article lines are kept: they are
// the article's subheadings.
#ifndef QILVO_EXTRACT_BODY_H_
#define QILVO_EXTRACT_BODY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extract/tree.h"

namespace qilvo::extract {

std::vector<std::string> ArticleParagraphs(const Tree& tree, const std::vector<std::uint8_t>& pruned, int root,
                                           std::string_view title);

}  // namespace qilvo::extract

#endif  // QILVO_EXTRACT_BODY_H_
