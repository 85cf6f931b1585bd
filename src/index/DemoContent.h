#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The full read of one demo: what the collection index keeps of a demo beyond its catalogue
// row. Pure over the demo's bytes; no file is touched here.
namespace demoindex {

// How far a demo has been read. Stored in the index as these numbers.
enum class ReadState : int {
    NotRead = 0,    // only its catalogue row is known
    Read = 1,       // read to the end marker the game writes when a recording stops
    Partial = 2,    // read up to a cut or a message that cannot be decoded; the values hold
                    // what came before it
    Unreadable = 3, // no game state could be decoded, or the file could not be read at all
};

// One player who was in the game at some moment: each name a client slot carried counts once
// (a player who renames shows under both names, two bots of the same name in two slots are
// two players).
struct PlayerEntry {
    int slot = 0;        // the client number
    QByteArray name;     // as the game has it, colour codes kept (Latin-1 bytes)
    int team = -1;       // the last team given for this name (0 free, 1 red, 2 blue, 3 spectator); -1 unknown
    std::optional<int> score; // from the last score table that listed the slot while the name was in it
};

// One chat line as the server sent it.
struct ChatLine {
    std::int64_t gameMs = 0; // milliseconds from the demo's first snapshot
    bool teamOnly = false;   // sent to the speaker's team only ("tchat")
    QByteArray speaker;      // the speaker's name, colour codes kept; empty when none can be told
    QByteArray text;         // what was said, colour codes kept
};

struct DemoContent {
    ReadState state = ReadState::NotRead;
    std::int64_t durationMs = -1; // first to last snapshot; -1 when fewer than two were read
    std::optional<QByteArray> serverName; // sv_hostname of the game state's server information
    std::optional<std::uint64_t> hash;    // XXH3 (64 bits) of the whole file, when it was read
    std::vector<PlayerEntry> players;
    std::vector<ChatLine> chat;
};

// The full read of a demo's bytes in the format of protocol (0 for a .dm3, else a later
// format's protocol, demoformat::ProtocolOfName): its state, exact playing time, server
// name, players and chat lines, and the hash of the bytes. Never throws for any bytes.
DemoContent ReadContent(QByteArrayView data, int protocol);

// The content hash the index keeps: XXH3, 64 bits, of the bytes (xxHash, Debian's libxxhash).
std::uint64_t ContentHash(QByteArrayView data);

// A name or text without the game's colour codes: a '^' followed by any character other
// than '^' selects a colour and both are left out, as the game prints names.
QByteArray PlainText(QByteArrayView text);

// The value of key in an info text ("\key\value\key\value", the leading backslash
// optional: a player's string starts "n\name\t\1..."), or nothing.
std::optional<QByteArrayView> InfoValue(QByteArrayView info, QByteArrayView key);

// The command's word ("chat", "cs", "scores") and the offset after it.
QByteArrayView CommandWord(QByteArrayView command, qsizetype& after);

// The first argument of a command from offset `from` on (after its word), as the game's
// tokeniser gives it: after blanks, a quoted argument runs to the next quote (or the end),
// an unquoted one to the next blank.
QByteArrayView ArgumentAfter(QByteArrayView command, qsizetype from);

// A chat command's text ("chat" or "tchat", the words of the command already split off)
// split into speaker and message. knownNames: the names the players had so far, so a name
// holding ": " (allowed in names) is still told from the message.
void SplitChat(QByteArrayView said, bool teamOnly, const std::vector<QByteArray>& knownNames, QByteArray& speaker,
               QByteArray& text);

} // namespace demoindex
