#include "catalogue/ModernDemo.h"

#include "catalogue/DemoMessage.h"

#include <QtEndian>
#include <array>

namespace modern {
namespace {

constexpr int ConfigStringCount = 1024;
constexpr int ServerInfoIndex = 0;
constexpr int SystemInfoIndex = 1;
constexpr int MusicIndex = 2;
constexpr int TitleIndex = 3;
constexpr int FirstPlayerIndex = 544;
constexpr int PlayerCount = 64;
// The configuration string the game sets to "1" when the match has ended (intermission).
constexpr int IntermissionIndex = 22;
constexpr int Dm3IntermissionIndex = 14;

const QByteArrayView ScoresPrefix("scores ");
const QByteArrayView PlayerPrefix("n\\");

// How the messages of a format are laid out. The later formats open every message with
// the reliable acknowledgement; a .dm3 does not, and its snapshot carries one before its
// server time instead. The configuration string marking the match's end moved from 14 to 22
// with the later protocols.
struct Grammar {
    DemoMessage::Coding coding = DemoMessage::Coding::Plain;
    bool leadingAcknowledgement = true;
    bool snapshotAcknowledgement = false;
    int intermissionIndex = IntermissionIndex;
};

Grammar grammarOf(int protocol)
{
    if (protocol == 0)
        return Grammar{DemoMessage::Coding::Plain, false, true, Dm3IntermissionIndex};
    return Grammar{DemoMessage::codingOf(protocol), true, false, IntermissionIndex};
}

// One block of the file: a message with its sequence number.
struct Block {
    std::int32_t sequence = 0;
    std::int32_t length = 0;
    QByteArrayView message; // the bytes present: fewer than length in a cut file
};

// The block at offset, or false at the end marker, a length the game would refuse, or
// fewer than 8 bytes left.
bool blockAt(QByteArrayView data, qsizetype offset, Block& block)
{
    if (offset < 0 || data.size() - offset < 8)
        return false;
    block.sequence = qFromLittleEndian<std::int32_t>(data.data() + offset);
    block.length = qFromLittleEndian<std::int32_t>(data.data() + offset + 4);
    if (block.length <= 0 || block.length > MaxMessageBytes)
        return false;
    block.message = data.sliced(offset + 8, qMin<qsizetype>(block.length, data.size() - offset - 8));
    return true;
}

// Why no further block could be read at offset.
DemoStream::End endAt(QByteArrayView data, qsizetype offset)
{
    if (offset >= data.size())
        return DemoStream::End::FileEnd;
    if (data.size() - offset < 8)
        return DemoStream::End::Cut;
    const std::int32_t length = qFromLittleEndian<std::int32_t>(data.data() + offset + 4);
    if (length == -1)
        return DemoStream::End::Marker;
    if (length <= 0 || length > MaxMessageBytes)
        return DemoStream::End::Undecodable;
    return DemoStream::End::Cut; // the message runs past the file's end
}

// The configuration strings the catalogue keeps: the heads and the player strings by index
// (a player string given twice: the later one).
struct GameState {
    bool decoded = false;
    std::int32_t commandSequence = 0;
    std::array<QByteArray, 4> head;    // server information, system information, music, title
    std::array<bool, 4> headFound{};
    std::array<QByteArray, PlayerCount> players;
    qsizetype end = 0; // the offset after the game state's block
};

// Reads the game state message: the acknowledgement, the game state kind (after any
// no-op or server command), its command sequence, then configuration strings up to the
// first baseline or the end. A string cut by the message's end is kept as far as it goes;
// an index out of range ends the read. With `serverInfoOnly` it stops after string 0. With
// `all`, every string read is also appended there in file order.
GameState readGameState(QByteArrayView data, const Grammar& grammar, bool serverInfoOnly,
                        std::vector<std::pair<int, QByteArray>>* all = nullptr)
{
    GameState state;
    Block block;
    if (!blockAt(data, 0, block))
        return state;
    state.end = 8 + qsizetype(block.length);
    DemoMessage msg(block.message, grammar.coding);
    std::int32_t value = 0;
    if (grammar.leadingAcknowledgement && !msg.readLong(value))
        return state;
    for (;;) {
        const int op = msg.readByte();
        if (op == OpNop)
            continue;
        if (op == OpServerCommand) {
            if (!msg.readLong(value) || msg.readString(nullptr) != DemoMessage::StringEnd::Terminated)
                return state;
            continue;
        }
        if (op != OpGameState || !msg.readLong(state.commandSequence))
            return state;
        break;
    }
    state.decoded = true;
    QByteArray scratch;
    for (;;) {
        if (msg.readByte() != OpConfigString)
            break;
        int index = -1;
        if (!msg.readShort(index) || index < 0 || index >= ConfigStringCount)
            break;
        QByteArray* slot = nullptr;
        if (index <= TitleIndex) {
            // As in the .dm3 read: the first server information, music and title count,
            // and the last system information.
            if (!state.headFound[std::size_t(index)] || index == SystemInfoIndex)
                slot = &state.head[std::size_t(index)];
            state.headFound[std::size_t(index)] = true;
        } else if (index >= FirstPlayerIndex && index < FirstPlayerIndex + PlayerCount) {
            slot = &state.players[std::size_t(index - FirstPlayerIndex)];
        }
        if (slot)
            slot->clear();
        QByteArray* kept = slot;
        if (all) {
            all->emplace_back(index, QByteArray());
            kept = &all->back().second;
        }
        const DemoMessage::StringEnd end = msg.readString(kept);
        if (slot && kept != slot)
            *slot = *kept;
        if (end != DemoMessage::StringEnd::Terminated || (serverInfoOnly && index == ServerInfoIndex))
            break;
    }
    return state;
}

void fillHeader(const GameState& state, DemoHeaderRecord& header)
{
    header.Info = QString::fromLatin1(state.head[ServerInfoIndex]) + QString::fromLatin1(state.head[SystemInfoIndex])
                  + QLatin1Char('\\');
    if (state.headFound[MusicIndex])
        header.MapMusic = QString::fromLatin1(state.head[MusicIndex]);
    if (state.headFound[TitleIndex])
        header.MapTitle = QString::fromLatin1(state.head[TitleIndex]);
    for (const QByteArray& player : state.players)
        if (player.size() > PlayerPrefix.size() && player.startsWith(PlayerPrefix))
            header.Players.append(QString::fromLatin1(player.sliced(PlayerPrefix.size())));
}

} // namespace

qsizetype GameStateBytes(QByteArrayView head)
{
    Block block;
    if (!blockAt(head.first(qMin<qsizetype>(head.size(), 8)), 0, block))
        return 0;
    return 8 + qsizetype(block.length);
}

bool ReadGameState(QByteArrayView data, int protocol, DemoHeaderRecord& header)
{
    const GameState state = readGameState(data, grammarOf(protocol), false);
    if (!state.decoded)
        return false;
    fillHeader(state, header);
    return true;
}

QString QuickInfo(QByteArrayView head, int protocol)
{
    const GameState state = readGameState(head, grammarOf(protocol), true);
    if (!state.decoded || state.head[ServerInfoIndex].isEmpty())
        return QString();
    return QString::fromLatin1(state.head[ServerInfoIndex]) + QLatin1Char('\\');
}

namespace {

// Reads every message after the game state (which ends at offset): each new server command
// (a command is sent again until the client acknowledges it, so only sequences above the
// last one seen count, as in the game) goes to command(text), each snapshot's server time to
// snapshot(time). The commands of a message come before its snapshot. A message cut short by
// the file's end is not read, as the game does not play it. Returns how the read ended.
template <typename OnCommand, typename OnSnapshot, typename OnMessageEnd>
DemoStream::End readMessages(QByteArrayView data, qsizetype offset, const Grammar& grammar, std::int32_t lastCommand,
                             OnCommand command, OnSnapshot snapshot, OnMessageEnd messageEnd)
{
    QByteArray text;
    Block block;
    for (;;) {
        if (!blockAt(data, offset, block) || block.message.size() != block.length)
            return endAt(data, offset);
        offset += 8 + qsizetype(block.length);
        DemoMessage msg(block.message, grammar.coding);
        std::int32_t value = 0;
        if (grammar.leadingAcknowledgement && !msg.readLong(value))
            return DemoStream::End::Undecodable;
        for (bool more = true; more;) {
            switch (msg.readByte()) {
            case OpNop:
                break;
            case OpServerCommand: {
                std::int32_t sequence = 0;
                text.clear();
                if (!msg.readLong(sequence) || msg.readString(&text) != DemoMessage::StringEnd::Terminated)
                    return DemoStream::End::Undecodable;
                if (sequence > lastCommand) {
                    lastCommand = sequence;
                    command(text);
                }
                break;
            }
            case OpSnapshot: {
                std::int32_t serverTime = 0;
                if (grammar.snapshotAcknowledgement && !msg.readLong(value))
                    return DemoStream::End::Undecodable;
                if (!msg.readLong(serverTime))
                    return DemoStream::End::Undecodable;
                snapshot(serverTime);
                more = false; // the rest (player state, entities) is not decoded
                break;
            }
            case OpEnd:
                more = false;
                break;
            default:
                // A new game state, a download or anything unknown: the read ends here.
                return DemoStream::End::Undecodable;
            }
        }
        messageEnd();
    }
}

} // namespace

bool ScanDemo(QByteArrayView data, int protocol, DemoHeaderRecord& header, DemoTimes* times)
{
    const Grammar grammar = grammarOf(protocol);
    const GameState state = readGameState(data, grammar, false);
    if (!state.decoded)
        return false;
    fillHeader(state, header);

    DemoTimes found;
    const QByteArray intermission = "cs " + QByteArray::number(grammar.intermissionIndex) + " \"1\"\n";
    bool matchEnded = false, scoresDone = false;
    readMessages(
        data, state.end, grammar, state.commandSequence,
        [&](const QByteArray& command) {
            if (scoresDone)
                return;
            if (command == intermission) {
                matchEnded = true;
            } else if (command.startsWith(ScoresPrefix)) {
                header.Scores.append(QString::fromLatin1(command.sliced(ScoresPrefix.size())));
                // After the match has ended only the next score table counts.
                scoresDone = matchEnded;
            }
        },
        [&](std::int32_t serverTime) {
            if (found.firstServerTime < 0)
                found.firstServerTime = serverTime;
            found.lastServerTime = serverTime;
            ++found.snapshots;
        },
        [] {});
    if (found.snapshots >= 2)
        header.DurationMs = found.durationMs();
    if (times)
        *times = found;
    return true;
}

bool ReadDemoStream(QByteArrayView data, int protocol, DemoStream& stream)
{
    stream = DemoStream();
    const Grammar grammar = grammarOf(protocol);
    const GameState state = readGameState(data, grammar, false, &stream.configStrings);
    if (!state.decoded) {
        stream.configStrings.clear();
        return false;
    }
    stream.gameState = true;
    stream.intermissionIndex = grammar.intermissionIndex;
    std::size_t waiting = 0; // commands of the current message, before its snapshot
    DemoTimes& times = stream.times;
    stream.end = readMessages(
        data, state.end, grammar, state.commandSequence,
        [&](const QByteArray& command) {
            stream.commands.push_back({times.lastServerTime, command});
            ++waiting;
        },
        [&](std::int32_t serverTime) {
            if (times.firstServerTime < 0)
                times.firstServerTime = serverTime;
            times.lastServerTime = serverTime;
            ++times.snapshots;
            // The game runs a message's commands when it takes its snapshot.
            for (std::size_t i = stream.commands.size() - waiting; i < stream.commands.size(); ++i)
                stream.commands[i].serverTime = serverTime;
            waiting = 0;
        },
        [&] { waiting = 0; });
    return true;
}

} // namespace modern
