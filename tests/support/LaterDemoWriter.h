#pragma once
// Writes demos of the later formats (.dm_48 with plain bytes, .dm_66 and later
// Huffman-coded): blocks of "sequence, length, message", the game state's configuration
// strings, server commands and snapshots (only their server time; no entities), and the
// end marker. Header-only; the Huffman code is the program's own table, so a user links
// src/catalogue/Huffman.cpp (or rc_catalogue). Used by the tests and the sample
// installation tool.
#include "catalogue/DemoMessage.h"
#include "catalogue/Huffman.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <vector>

namespace laterdemo {

using Coding = DemoMessage::Coding;

// One message, value by value, coded as the demo's protocol codes it.
class MessageWriter {
public:
    explicit MessageWriter(Coding coding) : m_coding(coding) {}

    MessageWriter& byte(int b)
    {
        if (m_coding == Coding::Plain) {
            m_bytes.push_back(std::uint8_t(b));
            m_bit += 8;
            return *this;
        }
        const huffman::Code c = huffman::Codes[b & 0xFF];
        for (int i = 0; i < c.length; ++i)
            bit((c.bits >> i) & 1);
        return *this;
    }
    MessageWriter& shortValue(int v) { return byte(v & 0xFF).byte((v >> 8) & 0xFF); }
    MessageWriter& longValue(std::int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            byte(int((std::uint32_t(v) >> (8 * i)) & 0xFF));
        return *this;
    }
    MessageWriter& string(QByteArrayView s, bool terminated = true)
    {
        for (char c : s)
            byte(static_cast<unsigned char>(c));
        return terminated ? byte(0) : *this;
    }
    MessageWriter& configString(int index, QByteArrayView s) { return byte(3).shortValue(index).string(s); }
    MessageWriter& command(std::int32_t sequence, QByteArrayView s) { return byte(5).longValue(sequence).string(s); }
    MessageWriter& snapshot(std::int32_t serverTime)
    {
        // The server time, then (not read) the delta number, flags and an empty entity list.
        return byte(7).longValue(serverTime).byte(0).byte(0).byte(0);
    }

    // Pseudo-random values up to size bytes of message (a snapshot's entities, which the
    // reader does not decode).
    MessageWriter& fill(qsizetype size, std::uint32_t& seed)
    {
        while (qsizetype(m_bit >> 3) + 1 < size) {
            seed = seed * 1103515245u + 12345u;
            byte(int((seed >> 16) & 0xFF));
        }
        return *this;
    }

    // The message bytes; the game's writer always ends in a partly used byte.
    QByteArray bytes() const
    {
        QByteArray out(reinterpret_cast<const char*>(m_bytes.data()), qsizetype(m_bytes.size()));
        if (m_coding == Coding::Huffman)
            out.resize(qsizetype(m_bit >> 3) + 1, '\0');
        return out;
    }

private:
    void bit(std::uint32_t v)
    {
        if ((m_bit & 7) == 0)
            m_bytes.push_back(0);
        m_bytes.back() |= std::uint8_t(v << (m_bit & 7));
        ++m_bit;
    }

    Coding m_coding;
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_bit = 0;
};

inline QByteArray le32(std::int32_t v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((std::uint32_t(v) >> (8 * i)) & 0xFF);
    return out;
}

// A block: the message's sequence and length, then the message.
inline QByteArray block(std::int32_t sequence, const QByteArray& message)
{
    return le32(sequence) + le32(std::int32_t(message.size())) + message;
}

// The block header that ends every demo.
inline QByteArray endMarker()
{
    return le32(-1) + le32(-1);
}

// ---- A whole match, as a server records it --------------------------------------------

struct Player {
    QByteArray name; // colour codes allowed
    QByteArray model;
    int team = 0;    // 0 free, 1 red, 2 blue
};

struct Match {
    int protocol = 68;
    QByteArray map;
    QByteArray title;
    QByteArray music;
    int gameType = 0;
    QByteArray host;
    QByteArray version;
    QList<Player> players;
    int snapshots = 2;               // 50 ms apart: the playing time is (snapshots - 1) x 50 ms
    std::int32_t firstServerTime = 20000;
    int entityBytes = 0;             // about this many bytes of entities after each snapshot
};

inline constexpr int SnapshotIntervalMs = 50;

inline QByteArray playerString(const Player& p)
{
    return "n\\" + p.name + "\\t\\" + QByteArray::number(p.team) + "\\model\\" + p.model + "\\hmodel\\" + p.model +
           "\\c1\\4\\c2\\5\\hc\\100\\w\\0\\l\\0\\tt\\0\\tl\\0";
}

// The score table ("scores" command text after its name) with each player's score.
inline QByteArray scoreTable(const Match& m, const QList<int>& scores)
{
    int red = 0, blue = 0;
    QByteArray rows;
    for (int i = 0; i < m.players.size(); ++i) {
        const int s = i < scores.size() ? scores[i] : 0;
        (m.players[i].team == 2 ? blue : red) += s;
        // client, score, ping, time, score flags, powerups, accuracy, impressives,
        // excellents, gauntlet kills, defends, assists, perfect, captures
        rows += " " + QByteArray::number(i) + " " + QByteArray::number(s) + " " + QByteArray::number(30 + 7 * i) +
                " 2 0 0 " + QByteArray::number(20 + 3 * i) + " 0 1 0 0 0 0 0";
    }
    if (m.gameType < 3)
        red = blue = 0;
    return QByteArray::number(m.players.size()) + " " + QByteArray::number(red) + " " + QByteArray::number(blue) + rows;
}

// The game state, then one message per snapshot; about half way a score table, then
// the match's end (intermission) and the final table, each sent twice as a server resends
// an unacknowledged command.
inline QByteArray matchDemo(const Match& m)
{
    const Coding coding = DemoMessage::codingOf(m.protocol);
    const QByteArray serverInfo = "\\g_needpass\\0\\gamename\\baseq3\\sv_maxclients\\12\\mapname\\" + m.map +
                                  "\\protocol\\" + QByteArray::number(m.protocol) + "\\version\\" + m.version +
                                  "\\dmflags\\0\\fraglimit\\20\\timelimit\\10\\capturelimit\\8\\sv_hostname\\" +
                                  m.host + "\\g_gametype\\" + QByteArray::number(m.gameType) +
                                  "\\sv_maxRate\\25000\\sv_minPing\\0\\sv_maxPing\\0\\sv_floodProtect\\1";
    std::int32_t sequence = 500;
    std::int32_t command = 30;
    MessageWriter state(coding);
    state.longValue(command).byte(2).longValue(command);
    state.configString(0, serverInfo).configString(1, "\\sv_serverid\\18225\\sv_pure\\1\\sv_cheats\\0");
    state.configString(2, m.music).configString(3, m.title);
    for (int i = 0; i < m.players.size(); ++i)
        state.configString(544 + i, playerString(m.players[i]));
    state.byte(4).shortValue(0); // a baseline: where the configuration strings end
    QByteArray out = block(sequence++, state.bytes());

    QList<int> half, last;
    for (int i = 0; i < m.players.size(); ++i) {
        half << 9 - 3 * i;
        last << 20 - 4 * i;
    }
    std::uint32_t seed = 7;
    const int mid = m.snapshots / 2;
    const int end = m.snapshots - 5;
    for (int s = 0; s < m.snapshots; ++s) {
        MessageWriter w(coding);
        w.longValue(command);
        if (s == mid || s == mid + 1)
            w.command(command + 1, "scores " + scoreTable(m, half));
        if (s == mid + 1)
            ++command;
        if (s == end || s == end + 1)
            w.command(command + 1, "cs 22 \"1\"\n").command(command + 2, "scores " + scoreTable(m, last));
        if (s == end + 1)
            command += 2;
        w.snapshot(m.firstServerTime + s * SnapshotIntervalMs);
        if (m.entityBytes > 0)
            w.fill(m.entityBytes / 2 + qsizetype(seed % std::uint32_t(m.entityBytes + 1)), seed);
        out += block(sequence++, w.bytes());
    }
    return out + endMarker();
}

} // namespace laterdemo
