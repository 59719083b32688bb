// extract/scoring.h: which element holds the article, by the text of its
// blocks.
//
// Each block of text (the run of inline content between block boundaries)
// is weighed by shallow features, as boilerplate detection does: long text
// with few links and with sentence marks (Chinese ones included) is
// article-like and counts for every element around it; text mostly in links
// counts against them, short text a little. The element with the highest sum
// is the article's: it gathers the article's paragraphs, wherever the page
// nests them (nested tables too), and stops before the menus and link lists
// around them. Then the hints: the element that holds the page's JSON-LD
// articleBody; markup that calls itself the article (itemprop=articleBody,
// <article>, <main>) when it holds most of that text; and of several
// <article>s in the element, the one that clearly leads the others (the
// page's story among teasers of others).
#ifndef QILVO_EXTRACT_SCORING_H_
#define QILVO_EXTRACT_SCORING_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "extract/tree.h"

namespace qilvo::extract {

// The article's element, or -1 when no block of the page reads as article
// text. `cut` holds a flag per node, 1 for what pruning cut; the parts of
// the article's element that count against it (a nested table of links)
// are flagged too. `json_ld_body` is the articleBody the page's JSON-LD
// gives, may be empty: the element that holds its first and last
// paragraphs is taken when it reads as article text.
int FindArticleRoot(const Tree& tree, std::vector<std::uint8_t>* cut, std::string_view json_ld_body);

// Whether `tag` starts a new line of text (a block) rather than continuing one.
bool IsBlock(Tag tag);

}  // namespace qilvo::extract

#endif  // QILVO_EXTRACT_SCORING_H_
