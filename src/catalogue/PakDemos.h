#pragma once
#include "catalogue/Catalogue.h"

#include <QString>
#include <cstdint>

// The pak pass of a catalogue build: appends a row for every demo member of the paks
// ("*.pk3") in baseDir and adds their estimated seconds to total. BuildCatalogue calls it
// after the walk of the demos directory, inside the build (list is between beginBuild and
// endBuild, so rows are simply appended).
void AddPakDemos(Catalogue& list, const QString& baseDir, std::int64_t& total);
