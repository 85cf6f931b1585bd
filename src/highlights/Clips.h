#pragma once
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// Clips of demos written to disk: the range around an event, the clip's file name and the
// write that never replaces a file.
namespace highlights {

// The default clip around an event: from 5 s before it to 3 s after.
inline constexpr std::int64_t ClipLeadMs = 5000;
inline constexpr std::int64_t ClipTailMs = 3000;

struct ClipRange {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;
};

// The default range around an event at eventMs of a demo whose last snapshot is at lastMs
// (0 when not known: no end limit), kept inside the demo.
ClipRange clipAround(std::int64_t eventMs, std::int64_t lastMs);

// The folder clips go to by default: "clips" below the demos folder.
QString defaultClipFolder(const QString& demosDir);

// The clip's file name: the demo's name without its extension, the range in minutes and
// seconds and the demo's extension ("duel.dm_68" from 2:05 to 2:13 gives
// "duel_2m05s-2m13s.dm_68"). Separators, control characters and a name of dots are
// replaced, so the name never leaves its folder; at most 200 bytes before the range.
QString clipFileName(const QString& demoFileName, ClipRange range);

struct ClipWrite {
    QString path;  // the file written
    QString error; // empty when written
    int snapshots = 0;
};

// Cuts range out of the demo's bytes (protocol of demoFileName's extension) and writes it
// into folder (made when missing; its parent must exist) under clipFileName, or the first of
// "name-2", "name-3" ... that is free: an existing file is never replaced.
ClipWrite writeClip(QByteArrayView demo, const QString& demoFileName, ClipRange range, const QString& folder);

} // namespace highlights
