#pragma once
#include <array>

// The design layout of the eighteen columns shared by the Demo List and the Play List:
// each column's width when the settings hold none (0 hides a column) and the default
// ColumnOrder (display position p shows column ColumnOrder[p]). Hidden columns come first.
namespace columndefaults {

constexpr int ColumnCount = 18;
using ColumnArray = std::array<int, ColumnCount>;

constexpr ColumnArray DemoListDesignWidths{150, 70, 70, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr ColumnArray PlayListDesignWidths{150, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Hidden columns, then Demoname, Map, Length (est.), Recorded.
constexpr ColumnArray DemoListColumnOrder{4, 5, 6, 7, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 1, 2, 8};
// Hidden columns, then Demoname, Recorded.
constexpr ColumnArray PlayListColumnOrder{1, 2, 4, 5, 6, 7, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 8};

} // namespace columndefaults
