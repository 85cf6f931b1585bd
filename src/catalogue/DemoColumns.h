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
