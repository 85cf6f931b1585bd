#pragma once
#include "catalogue/Catalogue.h"
#include "catalogue/DemoEntry.h"

#include <QString>
#include <optional>
#include <vector>

// The rows a play-list file names, matched against the catalogue by DemoPlayPath (first row in
// catalogue order, case-sensitive); std::nullopt when the file is not a play list (line 0
// lacks "Reelcaster Play List", or no lines, or unreadable).
std::optional<std::vector<DemoEntry>> ReadPlayList(const QString& path, const Catalogue& catalogue,
                                                   const QString& gameDemosDir);

// True for the names the save dialog must refuse ("autoexec.cfg", "q3config.cfg", case-sensitive,
// compared on the file name without directory).
bool IsSystemFileName(const QString& path);

// "3 Items. Total Length: 00:04:10" for the entries (sum of TimeToSeconds of "Length (est.)").
QString PlayListTotals(const std::vector<DemoEntry>& entries);
