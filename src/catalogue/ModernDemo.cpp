#include "catalogue/ModernDemo.h"

#include "catalogue/DemoMessage.h"

#include <QtEndian>
#include <array>

namespace modern {
namespace {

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
constexpr std::int32_t MaxMessageBytes = 16384;
constexpr int ConfigStringCount = 1024;
constexpr int ServerInfoIndex = 0;
constexpr int SystemInfoIndex = 1;
constexpr int MusicIndex = 2;
constexpr int TitleIndex = 3;
constexpr int FirstPlayerIndex = 544;
constexpr int PlayerCount = 64;
// The configuration string the game sets to "1" when the match has ended (intermission).
constexpr int IntermissionIndex = 22;

const QByteArrayView ScoresPrefix("scores ");
const QByteArrayView PlayerPrefix("n\\");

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

// The configuration strings the catalogue keeps: the heads and the player strings by index
// (a player string given twice: the later one).
struct GameState {
    bool decoded = false;
    std::int32_t commandSequence = 0;
    std::array<QByteArray, 4> head;    // server information, system information, music, title
    std::array<bool, 4> headFound{};
    std::array<QByteArray, PlayerCount> players;
};

// Reads the game state message: the acknowledgement, the game state kind (after any
// no-op or server command), its command sequence, then configuration strings up to the
// first baseline or the end. A string cut by the message's end is kept as far as it goes;
// an index out of range ends the read. With `serverInfoOnly` it stops after string 0.
GameState readGameState(QByteArrayView data, int protocol, bool serverInfoOnly)
{
    GameState state;
    Block block;
    if (!blockAt(data, 0, block))
        return state;
    DemoMessage msg(block.message, DemoMessage::codingOf(protocol));
    std::int32_t value = 0;
    if (!msg.readLong(value))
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
        const DemoMessage::StringEnd end = msg.readString(slot);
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
    const GameState state = readGameState(data, protocol, false);
    if (!state.decoded)
        return false;
    fillHeader(state, header);
    return true;
}

QString QuickInfo(QByteArrayView head, int protocol)
{
    const GameState state = readGameState(head, protocol, true);
    if (!state.decoded || state.head[ServerInfoIndex].isEmpty())
        return QString();
    return QString::fromLatin1(state.head[ServerInfoIndex]) + QLatin1Char('\\');
}

bool ScanDemo(QByteArrayView data, int protocol, DemoHeaderRecord& header, DemoTimes* times)
{
    const GameState state = readGameState(data, protocol, false);
    if (!state.decoded)
        return false;
    fillHeader(state, header);

    DemoTimes found;
    const QByteArray intermission = "cs " + QByteArray::number(IntermissionIndex) + " \"1\"\n";
    bool matchEnded = false, scoresDone = false;
    std::int32_t lastCommand = state.commandSequence;
    const DemoMessage::Coding coding = DemoMessage::codingOf(protocol);
    QByteArray command;

    Block block;
    blockAt(data, 0, block);
    qsizetype offset = 8 + qsizetype(block.length);
    // Each later message: its server commands, then its snapshot's server time. A message
    // cut short by the file's end is not read, as the game does not play it.
    while (blockAt(data, offset, block) && block.message.size() == block.length) {
        offset += 8 + qsizetype(block.length);
        DemoMessage msg(block.message, coding);
        std::int32_t value = 0;
        if (!msg.readLong(value))
            break;
        bool readable = true;
        for (bool more = true; more;) {
            const int op = msg.readByte();
            switch (op) {
            case OpNop:
                break;
            case OpServerCommand: {
                std::int32_t sequence = 0;
                command.clear();
                if (!msg.readLong(sequence) || msg.readString(&command) != DemoMessage::StringEnd::Terminated) {
                    readable = false;
                    more = false;
                    break;
                }
                // A command is sent again until the client acknowledges it: each counts once.
                if (sequence <= lastCommand)
                    break;
                lastCommand = sequence;
                if (scoresDone)
                    break;
                if (command == intermission) {
                    matchEnded = true;
                } else if (command.startsWith(ScoresPrefix)) {
                    header.Scores.append(QString::fromLatin1(command.sliced(ScoresPrefix.size())));
                    // After the match has ended only the next score table counts.
                    scoresDone = matchEnded;
                }
                break;
            }
            case OpSnapshot: {
                std::int32_t serverTime = 0;
                if (!msg.readLong(serverTime)) {
                    readable = false;
                } else {
                    if (found.firstServerTime < 0)
                        found.firstServerTime = serverTime;
                    found.lastServerTime = serverTime;
                    ++found.snapshots;
                }
                // The rest of the message (the entities) is not decoded.
                more = false;
                break;
            }
            case OpEnd:
                more = false;
                break;
            default:
                // A new game state, a download or anything unknown: the read ends here.
                readable = false;
                more = false;
                break;
            }
        }
        if (!readable)
            break;
    }
    if (found.snapshots >= 2)
        header.DurationMs = found.durationMs();
    if (times)
        *times = found;
    return true;
}

} // namespace modern
