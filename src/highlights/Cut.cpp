#include "highlights/Cut.h"

#include "catalogue/ModernDemo.h"
#include "demo/Demo.h"
#include "demo/MessageWriter.h"
#include "game/GameInterface.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace highlights {
namespace {

using demo::EntityState;
using demo::MessageWriter;
using demo::Snapshot;

// The seconds of a game time in messages ("12.35 s").
QString seconds(std::int64_t ms)
{
    return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', ms % 1000 ? 2 : 0);
}

class Cutter {
public:
    Cutter(const demo::Demo& d, qsizetype sourceBytes, std::size_t first, std::size_t last)
        : m_d(d), m_sourceBytes(sourceBytes), m_first(first), m_last(last)
    {
    }

    CutResult run()
    {
        CutResult result;
        const std::size_t count = m_last - m_first + 1;
        sequences(count);
        commandRange();

        QByteArray file;
        file.reserve(std::min<qsizetype>(m_sourceBytes, qsizetype(count) * 512) + 65536);
        QByteArray message = gameState();
        if (message.size() > modern::MaxMessageBytes)
            return fail(QStringLiteral("the game state at the clip's start takes %1 bytes, more than a message holds (%2)")
                            .arg(message.size())
                            .arg(modern::MaxMessageBytes));
        demo::appendBlock(file, m_gameStateSequence, message);

        // The clip index of the last written snapshot of each source message sequence.
        std::unordered_map<std::int32_t, std::size_t> written;
        std::size_t command = m_commandsBegin;
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t i = m_first + j;
            const Snapshot& s = m_d.snapshots[i];
            const Snapshot* base = nullptr;
            std::int32_t deltaNum = 0;
            if (j > 0) {
                std::size_t at = j - 1; // the previous snapshot when the source's base is cut away
                if (s.deltaSequence >= 0)
                    if (const auto it = written.find(s.deltaSequence); it != written.end() && deltaReaches(it->second, j))
                        at = it->second;
                if (deltaReaches(at, j)) {
                    base = &m_d.snapshots[m_first + at];
                    deltaNum = m_sequence[j] - m_sequence[at];
                }
            }
            MessageWriter w = writer();
            for (; command < m_commandsEnd && m_d.commands[command].snapshotsBefore <= i; ++command)
                serverCommand(w, command);
            snapshot(w, s, base, deltaNum);
            w.messageEnd();
            message = w.bytes();
            if (message.size() > modern::MaxMessageBytes)
                return fail(QStringLiteral("the snapshot at server time %1 takes %2 bytes, more than a message holds (%3)")
                                .arg(s.serverTime)
                                .arg(message.size())
                                .arg(modern::MaxMessageBytes));
            demo::appendBlock(file, m_sequence[j], message);
            written[s.messageSequence] = j;
            // A real clip is about the size of its stretch of the source; a snapshot written
            // whole where the source sent a small delta (a crafted file) could make it
            // thousands of times that.
            if (file.size() > 4 * m_sourceBytes + (1 << 20))
                return fail(QStringLiteral("the clip would take more than %1 bytes, four times the demo's size and 1 MB")
                                .arg(4 * m_sourceBytes + (1 << 20)));
        }
        // Commands after the last snapshot, before the next one, go in a message of their own.
        if (command < m_commandsEnd) {
            MessageWriter w = writer();
            for (; command < m_commandsEnd; ++command)
                serverCommand(w, command);
            w.messageEnd();
            message = w.bytes();
            if (message.size() > modern::MaxMessageBytes)
                return fail(QStringLiteral("the server commands after the last snapshot take more than a message holds"));
            demo::appendBlock(file, m_sequence[count - 1] + 1, message);
        }
        demo::appendEndMarker(file);

        result.demo = std::move(file);
        result.snapshots = int(count);
        result.commands = int(m_commandsEnd - m_commandsBegin);
        result.firstServerTime = m_d.snapshots[m_first].serverTime;
        result.lastServerTime = m_d.snapshots[m_last].serverTime;
        return result;
    }

private:
    static CutResult fail(const QString& text)
    {
        CutResult r;
        r.error = text;
        return r;
    }

    MessageWriter writer() const
    {
        MessageWriter w(*m_d.tables);
        if (m_d.tables->leadingAcknowledge)
            w.longValue(0); // the reliable acknowledgement: nothing of the player's is sent back
        return w;
    }

    // The message sequences of the clip: the source's own when they rise and leave room for
    // the game state's before them, else counted from 1 (the game state) on. The engine
    // takes a delta base of sequence 0 or less for "no delta", so none may be that low.
    void sequences(std::size_t count)
    {
        bool own = m_d.snapshots[m_first].messageSequence >= 2 &&
                   m_d.snapshots[m_last].messageSequence < std::numeric_limits<std::int32_t>::max();
        for (std::size_t i = m_first + 1; own && i <= m_last; ++i)
            own = m_d.snapshots[i].messageSequence > m_d.snapshots[i - 1].messageSequence;
        m_sequence.resize(count);
        for (std::size_t j = 0; j < count; ++j)
            m_sequence[j] = own ? m_d.snapshots[m_first + j].messageSequence : std::int32_t(j + 2);
        m_gameStateSequence = m_sequence[0] - 1;
    }

    // Whether snapshot `to` of the clip may delta from snapshot `from`: the game keeps
    // PacketBackup frames back.
    bool deltaReaches(std::size_t from, std::size_t to) const
    {
        if (from >= to)
            return false;
        const std::int64_t distance = std::int64_t(m_sequence[to]) - m_sequence[from];
        return distance >= 1 && distance < demo::PacketBackup;
    }

    // The commands the clip keeps: from those the game runs with its first snapshot to those
    // that came before the snapshot after its last (in the last one's message or after it).
    // Their sequence numbers follow the game state's on from the last command before the
    // clip.
    void commandRange()
    {
        const auto& commands = m_d.commands;
        std::size_t b = 0;
        while (b < commands.size() && commands[b].snapshotsBefore < m_first)
            ++b;
        // A long configuration string whose last piece runs inside the clip starts there:
        // its earlier pieces come along.
        while (b > 0 && b < commands.size() && pieceOf(commands[b].text) > 0 && pieceOf(commands[b - 1].text) >= 0 &&
               pieceOf(commands[b - 1].text) < 2)
            --b;
        std::size_t e = b;
        while (e < commands.size() && (commands[e].snapshotsBefore <= m_last ||
                                       (commands[e].snapshotsBefore == m_last + 1 &&
                                        commands[e].serverTime == m_d.snapshots[m_last].serverTime)))
            ++e;
        m_commandsBegin = b;
        m_commandsEnd = e;
        std::int64_t before = b > 0 ? commands[b - 1].sequence : m_d.gameStateCommandSequence;
        if (before < 0 || before + std::int64_t(e - b) > std::numeric_limits<std::int32_t>::max())
            before = 0;
        m_commandBase = std::int32_t(before);
    }

    // Which piece of a long configuration string a command is (bcs0: 0, bcs1: 1, bcs2: 2),
    // -1 for any other command.
    static int pieceOf(const QByteArray& text)
    {
        using namespace game::record;
        for (const auto& [word, piece] : {std::pair{ConfigStringFirstPiece, 0}, std::pair{ConfigStringMiddlePiece, 1},
                                          std::pair{ConfigStringLastPiece, 2}})
            if (text.startsWith(word) && text.size() > qsizetype(std::strlen(word)) && text[qsizetype(std::strlen(word))] == ' ')
                return piece;
        return -1;
    }

    void serverCommand(MessageWriter& w, std::size_t command) const
    {
        w.byte(modern::OpServerCommand);
        w.longValue(m_commandBase + std::int32_t(command - m_commandsBegin + 1));
        w.string(m_d.commands[command].text);
    }

    // The game state as of the clip's start: the configuration strings with every change
    // the game ran before its first snapshot, the baselines, the recorder's client number.
    QByteArray gameState() const
    {
        std::vector<QByteArray> strings = m_d.configStrings;
        for (const demo::ConfigStringChange& c : m_d.configStringChanges)
            if (c.command < m_commandsBegin && std::size_t(c.index) < strings.size())
                strings[std::size_t(c.index)] = c.value;
        MessageWriter w = writer();
        w.byte(modern::OpGameState);
        w.longValue(m_commandBase);
        for (std::size_t i = 0; i < strings.size(); ++i) {
            if (strings[i].isEmpty())
                continue;
            w.byte(modern::OpConfigString);
            w.shortValue(std::int32_t(i));
            w.string(strings[i]);
        }
        const EntityState none;
        for (std::size_t n = 0; n < m_d.baselines.size(); ++n) {
            if (!m_d.hasBaseline[n])
                continue;
            w.byte(modern::OpBaseline);
            w.entityDelta(none, m_d.baselines[n], true);
        }
        w.gameStateEnd(m_d.clientNum, m_d.checksumFeed);
        w.messageEnd();
        return w.bytes();
    }

    // A snapshot as the game's server writes it: its delta from `base` (none: complete).
    void snapshot(MessageWriter& w, const Snapshot& s, const Snapshot* base, std::int32_t deltaNum) const
    {
        w.byte(modern::OpSnapshot);
        if (m_d.tables->snapshotAcknowledge)
            w.longValue(0); // the reliable acknowledgement, as writer() says
        w.longValue(s.serverTime);
        w.byte(base ? deltaNum : 0);
        w.byte(s.flags);
        w.byte(s.areaMaskBytes);
        for (int i = 0; i < s.areaMaskBytes; ++i)
            w.byte(s.areaMask[std::size_t(i)]);
        static const demo::PlayerState nobody;
        w.playerDelta(base ? base->player : nobody, s.player);

        const EntityState none;
        std::uint32_t oldAt = 0, newAt = 0;
        const std::uint32_t oldEnd = base ? base->entityCount : 0;
        while (newAt < s.entityCount || oldAt < oldEnd) {
            const EntityState* to = newAt < s.entityCount ? &m_d.entity(s, newAt) : nullptr;
            const EntityState* from = oldAt < oldEnd ? &m_d.entity(*base, oldAt) : nullptr;
            const int newNumber = to ? to->number : demo::MaxGEntities;
            const int oldNumber = from ? from->number : demo::MaxGEntities;
            if (newNumber == oldNumber) {
                // The same state of the pool: unchanged, nothing to send.
                if (from != to)
                    w.entityDelta(*from, *to, false);
                ++oldAt;
                ++newAt;
            } else if (newNumber < oldNumber) {
                const std::size_t n = std::size_t(newNumber);
                w.entityDelta(m_d.hasBaseline[n] ? m_d.baselines[n] : none, *to, true);
                ++newAt;
            } else {
                w.entityRemoved(oldNumber);
                ++oldAt;
            }
        }
        w.entitiesEnd();
    }

    const demo::Demo& m_d;
    qsizetype m_sourceBytes;
    std::size_t m_first, m_last;
    std::vector<std::int32_t> m_sequence;
    std::int32_t m_gameStateSequence = 0;
    std::size_t m_commandsBegin = 0, m_commandsEnd = 0;
    std::int32_t m_commandBase = 0;
};

} // namespace

CutResult cutDemo(QByteArrayView data, int protocol, std::int64_t fromMs, std::int64_t toMs)
{
    CutResult result;
    try {
        if (fromMs < 0 || toMs < fromMs) {
            result.error = QStringLiteral("the range %1 to %2 is not a range of game time (from 0 on, the end after the start)")
                               .arg(seconds(fromMs), seconds(toMs));
            result.rangeFault = true;
            return result;
        }
        const demo::Demo d = demo::decode(data, protocol);
        if (!d.tables) {
            result.error = d.errors.front().text;
            return result;
        }
        if (!d.gameState) {
            result.error = QStringLiteral("no game state could be decoded");
            return result;
        }
        if (d.snapshots.empty()) {
            result.error = QStringLiteral("the demo holds no snapshot");
            return result;
        }
        // Game time as the events have it: from the first snapshot on, never before it.
        const std::int32_t start = d.snapshots.front().serverTime;
        const auto gameMs = [start](const Snapshot& s) {
            return s.serverTime > start ? std::int64_t(s.serverTime) - start : std::int64_t(0);
        };
        std::size_t first = 0;
        while (first < d.snapshots.size() && gameMs(d.snapshots[first]) < fromMs)
            ++first;
        std::size_t last = d.snapshots.size();
        while (last > first && gameMs(d.snapshots[last - 1]) > toMs)
            --last;
        if (first >= last) {
            std::int64_t end = 0;
            for (const Snapshot& s : d.snapshots)
                end = std::max(end, gameMs(s));
            result.error = QStringLiteral("no snapshot from %1 to %2 (the demo's snapshots run from 0 to %3)")
                               .arg(seconds(fromMs), seconds(toMs), seconds(end));
            result.rangeFault = true;
            return result;
        }
        result = Cutter(d, data.size(), first, last - 1).run();
        result.damagedMessages = int(d.errors.size());
        return result;
    } catch (const std::bad_alloc&) {
        result = CutResult();
        result.error = QStringLiteral("not enough memory to cut the demo");
        return result;
    }
}

} // namespace highlights
