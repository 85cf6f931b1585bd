#pragma once
#include "catalogue/Catalogue.h"
#include "index/CollectionIndex.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The catalogue built over the collection index: rows of demos whose identity is unchanged
// come from the index; changed and new files are read as a build without the index reads
// them (and kept); vanished ones are dropped. The walk, the order and the rows are a plain
// build's (catalogue/CatalogueBuilder.h, KnownRows).
namespace demoindex {

enum class Trust {
    // Every demo file's identity is checked (one stat per file, one per pak) before its row
    // is taken; the index is brought up to date.
    Verify,
    // The rows the index holds for the names the folders list, without looking at any file
    // (the list a window shows at once); files the index does not know get no row yet.
    Listing,
};

struct BuildCounts {
    std::int64_t known = 0;   // rows taken from the index
    std::int64_t read = 0;    // files and pak members read (new or changed)
    std::int64_t removed = 0; // demos and paks the index dropped (vanished)
    std::int64_t unsettled = 0; // files and paks read whose stamp was too young to trust
    bool stopped = false;       // the build was stopped before its end (stopRequested)
};

// Builds list (as BuildCatalogue does) over index. When the index fails during the build
// (a damaged page, a full disk), the build goes on without it, as a plain build, and
// failure says why. Returns false when a build was already running.
// A verification first takes the catalogue the last one kept, when nothing changed in the
// index since: one stat per listed file against the stamp kept with its row, the few files
// found changed in place read again and their rows patched in; a new, deleted or many
// changed files, or a changed pak, build the folders' rows as above.
// stopRequested, when given, is asked before every entry of the walk (at each folder and pak
// while the kept catalogue is checked); once it returns true
// the build ends early (counts->stopped): the list holds only the rows found so far, and the
// index stays consistent and loses nothing (nothing is dropped as vanished, the kept order
// stays as it was, what was read is kept), so the next build is a whole one.
bool BuildIndexedCatalogue(Catalogue& list, const QString& demosDir, const QStringList& pakDirs,
                           CollectionIndex& index, Trust trust, BuildCounts* counts = nullptr,
                           QString* failure = nullptr, std::function<bool()> stopRequested = {});

} // namespace demoindex
