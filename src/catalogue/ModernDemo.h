#pragma once
#include "catalogue/DemoFormats.h"
#include "catalogue/DemoHeaderRecord.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>

// Demos recorded by the engine's later protocols (.dm_48, .dm_66, .dm_67, .dm_68, .dm_70,
// .dm_71). A file is a run of blocks, each "sequence (int32 LE), length (int32 LE), length
// bytes of message"; a length of -1 (or one the game would refuse: not 1..16384) ends the
// demo. From protocol 66 on every message is Huffman-coded (catalogue/Huffman.h); .dm_48
// messages are plain bytes (catalogue/DemoMessage.h). The first message is the game
// state: every configuration string before the baselines. Every later message holds its
// server commands (score tables among them) before its snapshot, whose server time comes
// first. DESIGN.md ("Later demo formats") gives the grammar read here.
namespace modern {

// The number of bytes from the start of a file that hold its first message (the game state),
// read from the first 8 bytes; 0 when head is shorter than 8 bytes or the length is not
// plausible.
qsizetype GameStateBytes(QByteArrayView head);

// Decodes the game state at the start of data into header the way the full read of a .dm3
// fills it: Info is the server information, the system information and one backslash;
// MapMusic and MapTitle are configuration strings 2 and 3; Players holds, for each player
// configuration string in index order, its text after the leading "n\" (strings without
// it and empty ones are skipped). Scores, DurationMs and the file fields are left alone.
// A game state cut short gives the strings read up to the cut (the last one as far as it
// goes). Returns false (header untouched) when no game state can be decoded.
bool ReadGameState(QByteArrayView data, int protocol, DemoHeaderRecord& header);

// The quick read: the server information of the game state followed by one backslash, as
// QuickInfoFromBytes gives it for a .dm3; empty when none can be decoded. Decodes no
// further than the server information; head needs GameStateBytes(head) bytes at most.
QString QuickInfo(QByteArrayView head, int protocol);

// Playing time of a whole demo: the server times of its first and last snapshots.
struct DemoTimes {
    std::int32_t firstServerTime = -1;
    std::int32_t lastServerTime = -1;
    std::int64_t snapshots = 0; // how many snapshots were read
    // Milliseconds between them; 0 when fewer than two snapshots were read.
    std::int64_t durationMs() const
    {
        return firstServerTime >= 0 && lastServerTime > firstServerTime
                   ? std::int64_t(lastServerTime) - firstServerTime
                   : 0;
    }
};

// The full read: the game state as ReadGameState, then every later message's server
// commands, each counted once (each score table's text after "scores " appended to
// header.Scores; after the match-end command 'cs 22 "1"' only the next table, as the .dm3
// read does after its marker) and snapshot server times into times (when given).
// header.DurationMs becomes times.durationMs() when two or more snapshots were read.
// Stops quietly at the first message that cannot be decoded or is cut by the file's end;
// returns false (header untouched) only when the game state cannot be decoded.
bool ScanDemo(QByteArrayView data, int protocol, DemoHeaderRecord& header, DemoTimes* times);

} // namespace modern
