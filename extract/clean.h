// extract/clean.h: the parts of a page that are never the article, known by
// their markup alone: scripts and styles, forms' controls, navigation,
// asides and footers, figures with their captions, hidden elements, and blocks whose class or id names
// what they hold (comments, share bars, related links, menus...).
#ifndef QILVO_EXTRACT_CLEAN_H_
#define QILVO_EXTRACT_CLEAN_H_

#include <cstdint>
#include <vector>

#include "extract/tree.h"

namespace qilvo::extract {

// One flag per node: 1 when the node (and so its whole subtree) is pruned.
std::vector<std::uint8_t> Prune(const Tree& tree);

}  // namespace qilvo::extract

#endif  // QILVO_EXTRACT_CLEAN_H_
