#pragma once
#include "index/CollectionIndex.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// The full reads the index waits for: every demo whose row is kept but whose content
// (exact playing time, players, chat, hash) is not, read whole and kept as each read ends.
namespace demoindex {

struct FullReadCounts {
    std::int64_t read = 0;       // read to the end
    std::int64_t partial = 0;    // read up to a cut or damage
    std::int64_t unreadable = 0; // no game state, or the file or member could not be read
    std::int64_t changed = 0;    // the file was another version than its row: left for the next verification
    std::int64_t bytes = 0;      // demo bytes read
};

// Called after each demo with the count done so far and the count to do; returning false
// stops the reads there (what was read is kept).
using FullReadProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

// Reads every demo of the index below demosDir and in the paks of pakDirs that has not been
// read whole (CollectionIndex::pendingReads) and keeps what each read finds. A read only
// counts for the version of the file the row was made from: a file changed since is marked
// for the next verification instead. The kept chat lines go into the search tables in
// batches (CollectionIndex::indexWaitingChat) and at the end, also those an earlier run left;
// a stop leaves the last ones waiting.
FullReadCounts ReadPendingDemos(CollectionIndex& index, const QString& demosDir, const QStringList& pakDirs,
                                const FullReadProgress& progress = {});

// The full read of one demo file on disk, by its path (the format by its name's extension);
// stamp is the version read. A file that cannot be read gives an Unreadable content without
// a hash and false.
bool ReadDiskDemo(const QString& path, DemoContent& content, Stamp& stamp);

// ---- The pieces of ReadPendingDemos, for callers that read on threads of their own
// (BackgroundReads) -------------------------------------------------------------------------

// What one read of a disk demo found.
struct DiskRead {
    bool ok = false; // the file was read (else it could not be, or is no regular file)
    DemoContent content;
    Stamp stamp; // the version read
};

// Keeps the read of the pending disk demo r: the content for the version the row was made
// from; a file that cannot be read, unchanged, is marked Unreadable once; a changed file is
// marked for the next verification.
void KeepDiskRead(CollectionIndex& index, const PendingRead& r, const DiskRead& read, FullReadCounts& counts);

// Called after each demo a read took care of: content is what was kept, null when the demo
// was another version than its row (left for the next verification). False stops.
using KeptRead = std::function<bool(const PendingRead& r, const DemoContent* content)>;

// The end of the run of pending pak members of the same pak as pending[begin].
std::size_t PakGroupEnd(const std::vector<PendingRead>& pending, std::size_t begin);

// Reads and keeps the pending members [begin, end) of one pak, in one walk of its directory,
// on the calling thread (pak extraction pumps the program's messages). False when kept
// asked to stop.
bool ReadPakMembers(CollectionIndex& index, const std::vector<PendingRead>& pending, std::size_t begin,
                    std::size_t end, FullReadCounts& counts, const KeptRead& kept);

} // namespace demoindex
