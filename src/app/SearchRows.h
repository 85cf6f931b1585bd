#pragma once
#include "catalogue/Catalogue.h"
#include "catalogue/DemoEntry.h"
#include "search/Search.h"

#include <cstdint>
#include <vector>

// The Demo List rows of the window's pseudo-folders: the search results and the duplicates.
// Window-free, so the keystroke benchmark measures what the window runs.
namespace searchrows {

// The most lines of one demo its "Match" tool tip lists.
inline constexpr int TipLines = 12;

// The rows of the catalogue's demos that a search matched, each demo once, in catalogue
// order (the Demo List's own order). Match holds the demo's first matching line, with
// "(+N more)" when it has more; MatchTip lists up to TipLines of them. Matches of demos
// the catalogue does not show (another folder's index, a demo deleted since) are left out.
std::vector<DemoEntry> resultRows(const Catalogue& catalogue, const std::vector<search::Match>& matches);

// The rows of the duplicate groups, largest group first, each group's demos in the group's
// order: Match "copy i of n", MatchTip naming the other copies. Only the demos the catalogue
// holds count; a group left with fewer than two of them is no longer shown.
std::vector<DemoEntry> duplicateRows(const Catalogue& catalogue, const std::vector<search::DuplicateGroup>& groups);

// A row's place for the user: its folder (or pak) and its caption.
QString rowPlace(const DemoEntry& row);

} // namespace searchrows
