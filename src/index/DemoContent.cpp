/*
 * Reads a whole demo into a DemoContent: its hash, state, playing time, server name, players and
 * chat lines split into speaker and text. ReadContent drives it: modern::ReadDemoStream parses the
 * bytes, the stream's configuration strings seed a Players table, and the server commands are then
 * walked once in stream order. That order matters, because scores and chat lines are matched
 * against the players known at that moment. InfoValue, ArgumentAfter and CommandWord return views
 * into the caller's bytes, which must outlive them.
 */
#include "index/DemoContent.h"

#include "catalogue/ModernDemo.h"
#include "game/GameInterface.h"

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace demoindex {

namespace {

using game::record::FirstPlayer;
using game::record::PlayerSlots;
const QByteArrayView ConfigString(game::record::ConfigString);
const QByteArrayView FirstPiece(game::record::ConfigStringFirstPiece);
const QByteArrayView MiddlePiece(game::record::ConfigStringMiddlePiece);
const QByteArrayView LastPiece(game::record::ConfigStringLastPiece);

// The whole text must be a decimal number that fits an int: "12a", "5 ", an empty text and an
// overflow all give nullopt. std::from_chars refuses a leading '+', so it is stepped over first.
std::optional<int> toInt(QByteArrayView text)
{
    int value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || begin == end)
        return std::nullopt;
    return value;
}

// Who is in each client slot, and everyone who ever was.
class Players {
public:
    Players() { m_current.fill(-1); }

    // An entry is one slot and name together. A rename or a new player in the slot gets a new
    // entry, while the same name coming back to the same slot finds its old entry and keeps its
    // score. An empty or missing name frees the slot but leaves its entry in the list.
    void set(int slot, QByteArrayView text)
    {
        if (slot < 0 || slot >= PlayerSlots)
            return;
        const auto name = InfoValue(text, "n");
        if (!name || name->isEmpty()) {
            m_current[std::size_t(slot)] = -1; // the slot is free
            return;
        }
        int found = -1;
        for (std::size_t i = 0; i < m_entries.size() && found < 0; ++i)
            if (m_entries[i].slot == slot && m_entries[i].name == *name)
                found = int(i);
        if (found < 0) {
            m_entries.push_back(PlayerEntry{slot, name->toByteArray(), -1, std::nullopt});
            found = int(m_entries.size() - 1);
        }
        // A string without "t" leaves the team as it was; one whose "t" is not a number sets it to
        // -1.
        if (const auto team = InfoValue(text, "t"))
            m_entries[std::size_t(found)].team = toInt(*team).value_or(-1);
        m_current[std::size_t(slot)] = found;
    }

    // A score table ("scores" and its words): the count of clients, the two team scores, then
    // one group of words per client starting with its number and score (6 words a client in
    // the .dm3 protocols, 14 in the later ones).
    void scores(QByteArrayView words)
    {
        std::vector<QByteArrayView> w;
        for (qsizetype p = 0; p < words.size();) {
            const qsizetype blank = words.indexOf(' ', p);
            const qsizetype end = blank < 0 ? words.size() : blank;
            if (end > p)
                w.push_back(words.sliced(p, end - p).trimmed());
            p = end + 1;
        }
        if (w.size() < 3)
            return;
        const int count = toInt(w[0]).value_or(0);
        // The words a client takes are derived, not assumed from the protocol: with a count of 2
        // and 15 words, (15 - 3) / 2 gives a stride of 6, so the second client's number is w[9]
        // and its score w[10]. A table that does not divide evenly is dropped whole, since its
        // columns cannot be placed.
        if (count <= 0 || (w.size() - 3) % std::size_t(count) != 0)
            return;
        const std::size_t stride = (w.size() - 3) / std::size_t(count);
        if (stride < 2)
            return;
        for (std::size_t i = 0; i < std::size_t(count); ++i) {
            const auto client = toInt(w[3 + i * stride]);
            const auto score = toInt(w[4 + i * stride]);
            if (!client || !score || *client < 0 || *client >= PlayerSlots)
                continue;
            // The score goes to whoever holds the slot now; a client number whose slot is free is
            // passed over.
            if (const int entry = m_current[std::size_t(*client)]; entry >= 0)
                m_entries[std::size_t(entry)].score = *score;
        }
    }

    std::vector<QByteArray> names() const
    {
        std::vector<QByteArray> out;
        for (const PlayerEntry& e : m_entries)
            out.push_back(e.name);
        return out;
    }

    // Moves the entries out, after which the indices in m_current point at nothing, so this must
    // be the last call on the object.
    std::vector<PlayerEntry> take() { return std::move(m_entries); }

private:
    std::vector<PlayerEntry> m_entries;
    // For each slot, the index in m_entries of its present player, or -1 when free. Indices stay
    // right when m_entries grows and moves its elements; pointers would not.
    std::array<int, PlayerSlots> m_current;
};

bool startsWithName(QByteArrayView said, qsizetype at, const QByteArray& name, QByteArrayView after)
{
    return said.size() - at >= name.size() + after.size() && said.sliced(at, name.size()) == name &&
           said.sliced(at + name.size(), after.size()) == after;
}

} // namespace

// Walks key and value pairs, with or without a leading backslash: "\n\Bob\t\1" asked for "t" steps
// over n and Bob and gives "1". The first matching key wins, and case counts. A key with an empty
// value gives an empty view, while a missing key, or a last key with no backslash after it, gives
// nullopt.
std::optional<QByteArrayView> InfoValue(QByteArrayView info, QByteArrayView key)
{
    qsizetype p = info.startsWith('\\') ? 1 : 0;
    while (p < info.size()) {
        const qsizetype keyEnd = info.indexOf('\\', p);
        if (keyEnd < 0)
            return std::nullopt;
        qsizetype valueEnd = info.indexOf('\\', keyEnd + 1);
        if (valueEnd < 0)
            valueEnd = info.size();
        if (info.sliced(p, keyEnd - p) == key)
            return info.sliced(keyEnd + 1, valueEnd - keyEnd - 1);
        p = valueEnd + 1;
    }
    return std::nullopt;
}

// Gives the next argument at or after from, without its quotes. A quoted one may hold blanks, and
// without a closing quote it runs to the end of the command. The view points into command, which
// ReadContent relies on to find where the argument ended.
QByteArrayView ArgumentAfter(QByteArrayView command, qsizetype from)
{
    while (from < command.size() && (command[from] == ' ' || command[from] == '\t'))
        ++from;
    if (from >= command.size())
        return {};
    if (command[from] == '"') {
        const qsizetype close = command.indexOf('"', from + 1);
        return command.sliced(from + 1, (close < 0 ? command.size() : close) - from - 1);
    }
    qsizetype stop = from;
    while (stop < command.size() && command[stop] != ' ' && command[stop] != '\t' && command[stop] != '\n')
        ++stop;
    return command.sliced(from, stop - from);
}

// Sets after to the index of the blank or newline that ends the word, or to the command's size,
// ready to be passed to ArgumentAfter.
QByteArrayView CommandWord(QByteArrayView command, qsizetype& after)
{
    after = 0;
    while (after < command.size() && command[after] != ' ' && command[after] != '\n')
        ++after;
    return command.first(after);
}

std::uint64_t ContentHash(QByteArrayView data)
{
    return XXH3_64bits(data.data(), std::size_t(data.size()));
}

QByteArray PlainText(QByteArrayView text)
{
    QByteArray plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape and the character after it are dropped together, except before another escape,
        // where the first is kept and the second is looked at in its turn: "^^1x" becomes "^x". An
        // escape at the very end is kept.
        if (text[i] == game::ColourEscape && i + 1 < text.size() && text[i + 1] != game::ColourEscape) {
            ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

void SplitChat(QByteArrayView said, bool teamOnly, const std::vector<QByteArray>& knownNames, QByteArray& speaker,
               QByteArray& text)
{
    Q_UNUSED(teamOnly);
    speaker.clear();
    text.clear();
    const char marker = game::record::ChatNameMarker;
    const QByteArrayView reset = game::record::ChatNameEnd; // the colour reset the game puts after a name

    // The game marks where a name ends ("name^7\x19: text", "\x19(name^7\x19) (place)\x19: text").
    if (const qsizetype colon = said.indexOf(QByteArray(1, marker) + ": "); colon >= 0) {
        // The text starts 3 bytes on, past the marker, the colon and the blank.
        QByteArrayView head = said.first(colon);
        text = said.sliced(colon + 3).toByteArray();
        // For "\x19(name^7\x19) (place)\x19: text" the head is "\x19(name^7\x19) (place)". Cutting
        // from byte 2 to the next marker leaves "name^7", so the place never becomes part of the
        // speaker.
        if (head.size() >= 2 && head[0] == marker && (head[1] == '(' || head[1] == '[')) {
            const qsizetype close = head.indexOf(marker, 2);
            head = head.sliced(2, (close < 0 ? head.size() : close) - 2);
        }
        if (head.endsWith(reset))
            head.chop(reset.size());
        speaker = head.toByteArray();
        speaker.replace(marker, QByteArray());
        return;
    }

    // Older versions and mods send no marker: "name^7: text", "(name^7) (place): text",
    // "(name^7): text", "[name^7]: text". A known name is tried first, longest first, so
    // a name holding ": " is kept whole.
    std::vector<const QByteArray*> names;
    for (const QByteArray& n : knownNames)
        names.push_back(&n);
    std::sort(names.begin(), names.end(), [](const QByteArray* a, const QByteArray* b) { return a->size() > b->size(); });
    const bool bracketed = said.startsWith('(') || said.startsWith('[');
    const QByteArray closeReset = QByteArray(reset.data(), reset.size()) + (said.startsWith('[') ? "]" : ")");
    const QByteArray colonReset = QByteArray(reset.data(), reset.size()) + ": ";
    for (const QByteArray* name : names) {
        if (name->isEmpty())
            continue;
        if (startsWithName(said, 0, *name, colonReset)) {
            speaker = *name;
            text = said.sliced(name->size() + colonReset.size()).toByteArray();
            return;
        }
        if (bracketed && startsWithName(said, 1, *name, closeReset)) {
            speaker = *name;
            // What follows the name is either ": text" or " (place): text", so searching for ": "
            // skips the place in both forms. With no colon, all of the rest is the text.
            const QByteArrayView rest = said.sliced(1 + name->size() + closeReset.size());
            const qsizetype colon = rest.indexOf(": ");
            text = (colon < 0 ? rest : rest.sliced(colon + 2)).toByteArray();
            return;
        }
    }
    if (bracketed) {
        if (const qsizetype close = said.indexOf(closeReset); close > 0) {
            speaker = said.sliced(1, close - 1).toByteArray();
            const QByteArrayView rest = said.sliced(close + closeReset.size());
            const qsizetype colon = rest.indexOf(": ");
            text = (colon < 0 ? rest : rest.sliced(colon + 2)).toByteArray();
            return;
        }
    }
    // The separator with the colour reset is tried over the whole line before the plain one, so
    // for an unknown name "a: b^7: hi" gives the speaker "a: b" and not "a". A separator at the
    // very start is refused, as it would leave no speaker.
    for (const QByteArray& separator : {colonReset, QByteArray(": ")}) {
        if (const qsizetype colon = said.indexOf(separator); colon > 0) {
            speaker = said.first(colon).toByteArray();
            text = said.sliced(colon + separator.size()).toByteArray();
            return;
        }
    }
    // Nothing marks a speaker: the whole line is text and speaker stays empty.
    text = said.toByteArray();
}

DemoContent ReadContent(QByteArrayView data, int protocol)
{
    DemoContent content;
    // Hashed before parsing, so an unreadable demo has its hash too.
    content.hash = ContentHash(data);
    modern::DemoStream stream;
    if (!modern::ReadDemoStream(data, protocol, stream)) {
        content.state = ReadState::Unreadable;
        return content;
    }
    content.state = stream.end == modern::DemoStream::End::Marker ? ReadState::Read : ReadState::Partial;
    // A playing time needs two snapshots to span; otherwise durationMs keeps its default.
    if (stream.times.snapshots >= 2)
        content.durationMs = stream.times.durationMs();

    Players players;
    bool serverInfoSeen = false;
    for (const auto& [index, text] : stream.configStrings) {
        if (index == game::record::ServerInfo && !serverInfoSeen) {
            serverInfoSeen = true; // the first server information counts, as in the catalogue
            if (const auto host = InfoValue(text, "sv_hostname"))
                content.serverName = host->toByteArray();
        } else if (index >= FirstPlayer && index < FirstPlayer + PlayerSlots) {
            players.set(index - FirstPlayer, text);
        }
    }

    const std::int32_t first = stream.times.firstServerTime;
    bool matchEnded = false, scoresDone = false;
    // A configuration string too long for one command comes in pieces: bcs0, bcs1..., bcs2.
    QByteArray pieces;
    int piecesIndex = -1;
    // Applies a complete configuration string, whether it came in one command or in pieces.
    // matchEnded is set once and not cleared by a later value.
    const auto configString = [&](int index, QByteArrayView value) {
        if (index >= FirstPlayer && index < FirstPlayer + PlayerSlots)
            players.set(index - FirstPlayer, value);
        else if (index == stream.intermissionIndex && value == "1")
            matchEnded = true;
    };
    for (const modern::DemoStream::Command& command : stream.commands) {
        const QByteArrayView c(command.text);
        qsizetype after = 0;
        const QByteArrayView word = CommandWord(c, after);
        if (word == ConfigString || word == FirstPiece || word == MiddlePiece || word == LastPiece) {
            const QByteArrayView number = ArgumentAfter(c, after);
            const auto index = toInt(number);
            if (!index)
                continue;
            // The value is looked for from the end of the number: in `bcs0 12 "ab"` the number
            // starts at 5 and is 2 long, so the search starts at 7. The check above must come
            // first, because a missing number has no pointer into c.
            const QByteArrayView value = ArgumentAfter(c, (number.data() - c.data()) + number.size());
            if (word == ConfigString) {
                configString(*index, value);
            } else if (word == FirstPiece) {
                // A first piece replaces any unfinished string. Later pieces are added only when
                // their index matches it; nothing is applied until the last piece arrives.
                pieces = value.toByteArray();
                piecesIndex = *index;
            } else if (*index == piecesIndex) {
                pieces += value;
                if (word == LastPiece) {
                    configString(*index, pieces);
                    piecesIndex = -1;
                }
            }
        } else if (word == game::record::Scores) {
            if (scoresDone)
                continue;
            // Each table overwrites the scores before it, so if the recording stops before the
            // match ends, the latest table stands.
            players.scores(c.sliced(after));
            // After the match has ended only the next score table counts.
            scoresDone = matchEnded;
        } else if (word == game::record::Chat || word == game::record::TeamChat) {
            ChatLine line;
            line.teamOnly = word == game::record::TeamChat;
            // Time since the first server time, so 75500 with a first of 60000 gives 15500. A line
            // at or before it, or in a demo without one, gets 0. Widening before the subtraction
            // keeps it from overflowing.
            line.gameMs = first >= 0 && command.serverTime > first ? std::int64_t(command.serverTime) - first : 0;
            // The names are those seen up to this command, including players who have left or been
            // renamed.
            SplitChat(ArgumentAfter(c, after), line.teamOnly, players.names(), line.speaker, line.text);
            content.chat.push_back(std::move(line));
        }
    }
    content.players = players.take();
    return content;
}

} // namespace demoindex
