#pragma once
// Writes demo bytes with the layout the game records: a block header, the game state with
// its configuration-string records (0x03, the record number low byte first, the
// NUL-terminated value), then server commands as plain NUL-terminated text ("scores ...",
// the end-of-match marker) with binary noise between them, and the end-of-demo block.
// Header-only and Qt Core only: used by the tests and by the sample installation tool.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>

namespace demowriter {

// Configuration-string record numbers.
inline constexpr int ServerInfoRecord = 0;
inline constexpr int SystemInfoRecord = 1;
inline constexpr int MusicRecord = 2;
inline constexpr int TitleRecord = 3;
inline constexpr int FirstPlayerRecord = 0x220;

// "\key\value..." from alternating keys and values.
inline QByteArray infoString(std::initializer_list<std::pair<const char*, QByteArray>> pairs)
{
    QByteArray s;
    for (const auto& [key, value] : pairs)
        s += '\\' + QByteArray(key) + '\\' + value;
    return s;
}

// A typical server information string.
inline QByteArray serverInfo(const QByteArray& map, int gameType, const QByteArray& host = "Reelcaster test",
                             const QByteArray& version = "Q3 1.17 linux-i386 Apr 27 2000")
{
    return infoString({{"g_needpass", "0"},
                       {"gamename", "baseq3"},
                       {"sv_privateClients", "0"},
                       {"mapname", map},
                       {"protocol", "45"},
                       {"version", version},
                       {"dmflags", "0"},
                       {"fraglimit", "20"},
                       {"timelimit", "15"},
                       {"capturelimit", "8"},
                       {"sv_maxclients", "12"},
                       {"sv_maxRate", "10000"},
                       {"sv_maxPing", "0"},
                       {"sv_minPing", "0"},
                       {"sv_hostname", host},
                       {"g_gametype", QByteArray::number(gameType)}});
}

class DemoWriter {
public:
    // Starts a message block and the game state: block header, svc_gamestate (0x02) and the
    // command sequence (its high bytes are 0, so the next record starts a string).
    DemoWriter& gameState(std::uint32_t sequence = 1000, std::uint32_t commandSequence = 42)
    {
        int32(sequence);
        int32(0x0c00);
        m_bytes += '\x02';
        int32(commandSequence);
        return *this;
    }

    // 0x03, the record number low byte first, the value and its NUL.
    DemoWriter& configString(int index, const QByteArray& value)
    {
        m_bytes += '\x03';
        m_bytes += static_cast<char>(index & 0xff);
        m_bytes += static_cast<char>((index >> 8) & 0xff);
        m_bytes += value;
        m_bytes += '\0';
        return *this;
    }

    DemoWriter& server(const QByteArray& info) { return configString(ServerInfoRecord, info); }
    DemoWriter& system(const QByteArray& info) { return configString(SystemInfoRecord, info); }
    DemoWriter& music(const QByteArray& file) { return configString(MusicRecord, file); }
    DemoWriter& title(const QByteArray& text) { return configString(TitleRecord, text); }

    // A player record: "n\Name\t\team\model\model..." in record 0x220 + slot.
    DemoWriter& player(int slot, const QByteArray& name, int team = 0, const QByteArray& model = "sarge")
    {
        return configString(FirstPlayerRecord + slot,
                            "n\\" + name + "\\t\\" + QByteArray::number(team) + "\\model\\" + model +
                                "\\hmodel\\" + model + "\\c1\\4\\hc\\100\\w\\0\\l\\0");
    }

    // A server command: svc_serverCommand (0x05), its sequence, the NUL-terminated text.
    DemoWriter& command(const QByteArray& text)
    {
        m_bytes += '\x05';
        int32(++m_commandSequence);
        m_bytes += text;
        m_bytes += '\0';
        return *this;
    }

    DemoWriter& scores(const QByteArray& table) { return command("scores " + table); }
    DemoWriter& endOfMatch() { return command("cs 14 \"1\"\n"); }

    // Bytes exactly as given (a test builds its own strings with this).
    DemoWriter& raw(const QByteArray& bytes)
    {
        m_bytes += bytes;
        return *this;
    }

    // count bytes of binary noise, the last of them a NUL so that what follows starts a
    // string. The noise holds none of the bytes that start a recognised string.
    DemoWriter& noise(qsizetype count)
    {
        for (qsizetype i = 0; i + 1 < count; ++i) {
            m_seed = m_seed * 1103515245u + 12345u;
            char b = static_cast<char>((m_seed >> 16) & 0xff);
            switch (static_cast<unsigned char>(b)) {
            case 0x02: case 0x03: case 0x05: case '\\': case 'c': case 'p': case 's':
                b = '\x01';
                break;
            default:
                break;
            }
            m_bytes += b;
        }
        if (count > 0)
            m_bytes += '\0';
        return *this;
    }

    // Noise up to a total size of size bytes, ending with the end-of-demo block when room.
    DemoWriter& padTo(qsizetype size)
    {
        if (m_bytes.size() + 8 < size) {
            noise(size - m_bytes.size() - 8);
            endOfDemo();
        } else if (m_bytes.size() < size) {
            noise(size - m_bytes.size());
        }
        return *this;
    }

    // The block header -1, -1 that ends every demo.
    DemoWriter& endOfDemo()
    {
        m_bytes += QByteArray(8, '\xff');
        return *this;
    }

    const QByteArray& bytes() const { return m_bytes; }

    bool writeTo(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(m_bytes) == m_bytes.size();
    }

private:
    void int32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes += static_cast<char>((v >> (8 * i)) & 0xff);
    }

    QByteArray m_bytes;
    std::uint32_t m_commandSequence = 0x30;
    std::uint32_t m_seed = 12345;
};

// A complete small demo: game state with server info, title, music and players, some noise,
// two score tables, padded to size bytes.
inline QByteArray typicalDemo(const QByteArray& map, int gameType, const QList<QByteArray>& players,
                              qsizetype size, const QByteArray& host = "Reelcaster test")
{
    DemoWriter w;
    w.gameState().server(serverInfo(map, gameType, host)).system(infoString({{"sv_serverid", "1234"}, {"sv_pure", "1"}}));
    w.music("music/fla22k_02.wav").title("Arena of " + map);
    for (int i = 0; i < players.size(); ++i)
        w.player(i, players[i], gameType >= 3 ? 1 + i % 2 : 0);
    w.noise(200);
    QByteArray table = QByteArray::number(players.size()) + " 0 0";
    for (int i = 0; i < players.size(); ++i)
        table += " " + QByteArray::number(i) + " " + QByteArray::number(10 - i) + " 50 5 0 0";
    w.scores(table).noise(100).scores(table);
    w.padTo(size);
    QByteArray bytes = w.bytes();
    if (bytes.size() > size)
        bytes.truncate(size);
    return bytes;
}

} // namespace demowriter
