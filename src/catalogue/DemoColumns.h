#pragma once
#include "catalogue/DemoEntry.h"

#include <array>

// Titles of the list columns: the caption's column, then one per text of a DemoEntry in
// the order of DemoColumn. Shared by the list views, the column chooser and the CLI.
inline constexpr const char* CaptionColumnTitle = "Demoname";

inline constexpr std::array<const char*, DemoColumnCount> DemoColumnTitles = {
    "Map",       "Length (est.)", "Location",     "Version",  "Gametype",    "Gamename",
    "Hostname",  "Recorded",      "Size",         "Timelimit", "Fraglimit",  "Capturelimit",
    "Protocol",  "Max Clients",   "Max Rate",     "Max Ping", "Min Ping",
};

// The list columns' design layout, shared by the Demo List and the Play List: column 0 is
// "Demoname", column i + 1 shows text i. Widths apply when the settings hold none (0 hides
// a column); ColumnOrder[p] is the column shown at display position p, hidden columns first.
inline constexpr int ListColumnCount = DemoColumnCount + 1;
using ListColumnArray = std::array<int, ListColumnCount>;

inline constexpr ListColumnArray DemoListDesignWidths = {150, 70, 70, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr ListColumnArray PlayListDesignWidths = {150, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Hidden columns, then Demoname, Map, Length (est.), Recorded.
inline constexpr ListColumnArray DemoListColumnOrder = {4, 5, 6, 7, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 1, 2, 8};
// Hidden columns, then Demoname, Recorded.
inline constexpr ListColumnArray PlayListColumnOrder = {1, 2, 4, 5, 6, 7, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 8};
