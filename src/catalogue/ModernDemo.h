#pragma once
#include "catalogue/DemoFormats.h"
#include "catalogue/DemoHeaderRecord.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <utility>
#include <vector>

// Demos recorded by the engine's later protocols (.dm_48, .dm_66, .dm_67, .dm_68, .dm_70,
// .dm_71). A file is a run of blocks, each "sequence (int32 LE), length (int32 LE), length
// bytes of message"; a length of -1 (or one the game would refuse: not 1..16384) ends the
// demo. From protocol 66 on every message is Huffman-coded (catalogue/Huffman.h); .dm_48
// messages are plain bytes (catalogue/DemoMessage.h). The first message is the game
// state: every configuration string before the baselines. Every later message holds its
// server commands (score tables among them) before its snapshot, whose server time comes
// first. DESIGN.md ("Later demo formats") gives the grammar read here.
namespace modern {

// The message kinds of the server-to-client grammar.
enum Op {
    OpNop = 1,
    OpGameState = 2,
    OpConfigString = 3,
    OpBaseline = 4,
    OpServerCommand = 5,
    OpSnapshot = 7,
    OpEnd = 8,
};

// The longest message the game records or plays back.
inline constexpr std::int32_t MaxMessageBytes = 16384;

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

// Everything the message stream of a demo says that a full read keeps: the game state's
// configuration strings, each server command once with the server time it was run at, and
// the snapshot times.
struct DemoStream {
    bool gameState = false; // the game state was decoded
    // The game state's configuration strings in file order (index, bytes); a string given
    // twice appears twice.
    std::vector<std::pair<int, QByteArray>> configStrings;
    struct Command {
        // The server time of the snapshot of the command's message (the game runs a
        // message's commands when it takes its snapshot), else of the last snapshot before;
        // -1 before the first.
        std::int32_t serverTime = -1;
        QByteArray text;
    };
    std::vector<Command> commands; // in sequence order, each once
    DemoTimes times;
    // The configuration string the game sets to "1" when the match has ended (14 in a .dm3,
    // 22 in the later formats).
    int intermissionIndex = 0;
    // How the read ended: at the end marker the game writes when a recording stops, at the
    // file's end without it, at a block or message cut by the file's end, or at a message
    // that cannot be decoded (a new game state, a download, damaged bytes).
    enum class End { Marker, FileEnd, Cut, Undecodable };
    End end = End::Undecodable;
};

// The full read of a demo's message stream for protocol (0: a .dm3, whose messages are plain
// and open without the acknowledgement; its snapshots carry one before their server time).
// False (stream empty) when the game state cannot be decoded.
bool ReadDemoStream(QByteArrayView data, int protocol, DemoStream& stream);

} // namespace modern
