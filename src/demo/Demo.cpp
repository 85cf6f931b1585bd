/*
 * Turns the bytes of a demo file into a Demo. decode picks the protocol's tables and instantiates
 * Decoder for plain or Huffman-coded messages; run walks the blocks, and message reads each one
 * through a fresh Bits reader and hands its entries to the server command, game state and snapshot
 * readers. Entity states live once in a pool, and each snapshot owns a run of refs into it, so an
 * unchanged entity costs one ref. A snapshot can be a delta from an earlier one, so messages must
 * be decoded in file order. A fault ends only its own message, while a broken block, a second game
 * state or an exceeded budget ends the whole read.
 */
#include "demo/Demo.h"

#include "catalogue/Huffman.h"
#include "catalogue/ModernDemo.h"
#include "game/GameInterface.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

namespace demo {
namespace {

using modern::MaxMessageBytes;
using modern::OpBaseline;
using modern::OpConfigString;
using modern::OpEnd;
using modern::OpGameState;
using modern::OpNop;
using modern::OpServerCommand;
using modern::OpSnapshot;
// The longest text the game keeps of one string (a big configuration string).
constexpr qsizetype MaxStringBytes = 8192;

// The bits of one message, read as the game reads them. Huffman-coded (protocol 66 on): a
// value of n bits takes its n % 8 low bits as they stand in the stream, then one
// Huffman-coded byte per 8 bits. Plain (the older formats): every value is its bits as
// they stand. Bits are taken from the least significant bit of each byte first. A read past
// the end sets `cut` and gives 0; a coded byte must end before the message's last bit, as
// the game's byte reads require.
template <bool Plain>
class Bits {
public:
    // The reader keeps the pointer and copies nothing, so the message bytes must outlive it.
    // Positions are counted in bits in 32-bit integers; run has checked the length against
    // MaxMessageBytes before a message gets here.
    Bits(const std::uint8_t* data, std::uint32_t bytes)
        : m_data(data), m_bytes(bytes), m_total(bytes * 8u), m_huffman(huffman::decoder())
    {
    }

    // Stays set once a read has failed. Reads do not throw, so callers test this after a group of
    // reads and before they trust or store the values.
    bool cut() const { return m_cut; }
    // Bits not read yet.
    std::uint32_t left() const { return m_total - m_pos; }

    std::uint32_t bit() { return readRaw(1); }

    int byte()
    {
        if constexpr (Plain)
            return int(readRaw(8));
        // A decoder entry carries the code's length in its high bits and the decoded byte in its
        // low 8: an entry of 0x0541 is a 5-bit code for 0x41. Length 0 means that no code matches
        // the window.
        const std::uint32_t window = windowAt(m_pos);
        const std::uint16_t entry = m_huffman.entry(window);
        const std::uint32_t length = entry >> 8;
        // The comparison is >= where readRaw has >: in a 16-bit message a 7-bit code starting at
        // bit 9 ends exactly at bit 16 and is refused, while 7 raw bits from there are accepted.
        if (length == 0 || m_pos + length >= m_total) [[unlikely]]
            return fail();
        m_pos += length;
        return entry & 0xFF;
    }

    // An unsigned value of 1..32 bits.
    std::uint32_t bits(int n)
    {
        if constexpr (Plain)
            return readRaw(n);
        // For n = 10 the two low bits are read raw, then one coded byte is shifted left by 2. For
        // n = 32 there is no raw part and four coded bytes follow, the lowest first.
        const int odd = n & 7;
        std::uint32_t value = odd ? readRaw(odd) : 0;
        for (int shift = odd; shift < n; shift += 8)
            value |= std::uint32_t(byte()) << shift;
        return value;
    }

    // Sign extension by hand: with n = 8, 0xFF has its top bit set, so the upper 24 bits are
    // filled and the result is -1, while 0x7F stays 127. Width 32 needs no extension and is kept
    // out because shifting a 32-bit value by 32 is undefined.
    std::int32_t signedBits(int n)
    {
        const std::uint32_t v = bits(n);
        if (n < 32 && (v & (1u << (n - 1))))
            return std::int32_t(v | ~((1u << n) - 1));
        return std::int32_t(v);
    }

    std::int32_t readLong() { return std::int32_t(bits(32)); }
    // The cast through 16 bits extends the sign: 0xFFFF gives -1. Callers that use the result as
    // an index must therefore test for negatives too.
    std::int32_t readShort() { return std::int16_t(std::uint16_t(bits(16))); }

    // A NUL-terminated string; its bytes beyond MaxStringBytes are read and dropped.
    QByteArray string()
    {
        // Bytes gather here and go to the QByteArray in runs of up to 256, which saves an append
        // for each character.
        char run[256];
        int used = 0;
        QByteArray out;
        for (;;) {
            const int c = byte();
            // A failed read gives 0 as well, so a string cut by the message's end also ends the
            // loop; the caller has to ask cut() to tell the two apart.
            if (c <= 0)
                break;
            // The bytes still waiting in run count towards the limit. Reading goes on to the NUL,
            // since the next value starts right after it.
            if (out.size() + used >= MaxStringBytes)
                continue;
            run[used++] = char(c);
            if (used == int(sizeof run)) {
                out.append(run, used);
                used = 0;
            }
        }
        if (used)
            out.append(run, used);
        return out;
    }

private:
    // The 32 bits from bit position `pos` on (zeros past the end).
    std::uint32_t windowAt(std::uint32_t pos) const
    {
        // The window starts at the byte holding pos and is shifted by at most 7 bits, so the 64
        // bits loaded leave at least 57, enough for the 32 returned.
        const std::uint32_t at = pos >> 3;
        std::uint64_t w = 0;
        if (at + 8 <= m_bytes) [[likely]] {
            w = qFromLittleEndian<std::uint64_t>(m_data + at);
        } else {
            // Near the end an 8-byte load would run past the message, so the bytes that are left
            // are gathered one by one in the same little-endian order.
            for (std::uint32_t i = 0; at + i < m_bytes && i < 8; ++i)
                w |= std::uint64_t(m_data[at + i]) << (8 * i);
        }
        return std::uint32_t(w >> (pos & 7));
    }

    std::uint32_t readRaw(int n)
    {
        // A read may end exactly at the last bit. The mask below treats 32 apart because 1u << 32
        // is undefined.
        if (m_pos + std::uint32_t(n) > m_total) [[unlikely]]
            return std::uint32_t(fail());
        const std::uint32_t v = windowAt(m_pos) & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1));
        m_pos += std::uint32_t(n);
        return v;
    }

    // Moving the position to the end makes the later reads of this message fail too, so a loop
    // over fields cannot pick up stray bits after a failure. The 0 returned serves as the value of
    // the failed read.
    int fail()
    {
        m_cut = true;
        m_pos = m_total;
        return 0;
    }

    const std::uint8_t* m_data;
    std::uint32_t m_bytes;
    std::uint32_t m_total;
    std::uint32_t m_pos = 0;
    bool m_cut = false;
    const huffman::Decoder& m_huffman;
};

// A fault that ends the decoding of the current message.
struct Fault {
    // Both fields become part of the MessageError that message() records, together with the
    // block's offset and sequence.
    ErrorKind kind;
    QString text;
};

// The decoder of one format's grammar: Plain for the .dm3 and .dm_48 messages.
template <bool Plain>
class Decoder {
    using In = Bits<Plain>;

public:
    // demo.tables must be set before this runs: it is dereferenced in the initialiser list.
    Decoder(QByteArrayView data, Demo& demo) : m_data(data), m_demo(demo), m_tables(*demo.tables)
    {
        // What the decode may hold: a bound proportional to the demo's size.
        m_budget = std::uint64_t(data.size()) * 48u + (std::uint64_t(16) << 20);
        // -1 marks a slot without a snapshot; 0 would not do, as it is the index of the first one.
        m_ring.fill(-1);
        demo.configStrings.assign(MaxConfigStrings, QByteArray());
        demo.baselines.assign(MaxGEntities, EntityState());
        demo.hasBaseline.assign(MaxGEntities, false);
        // Ref 0 stands for an entity without a baseline. It leads to the empty state pushed next,
        // which must therefore be the pool's first element.
        m_baselineRef.assign(MaxGEntities, 0);
        m_demo.entityPool.push_back(EntityState()); // ref 0: the empty state
    }

    // Each block is an 8-byte header, a little-endian sequence and then a length, followed by that
    // many bytes. The error returns below leave demo.end unset, which tells them from the two
    // regular ends, and what was decoded so far stays in the demo.
    void run()
    {
        // One snapshot a message at most: room for them all, counted from the block headers.
        std::size_t blocks = 0;
        // Only headers are looked at here. A last block that claims more bytes than remain moves
        // `at` past the end; the signed difference then turns negative and the loop stops.
        for (qsizetype at = 0; m_data.size() - at >= 8; ++blocks) {
            const std::int32_t length = qFromLittleEndian<std::int32_t>(m_data.data() + at + 4);
            if (length <= 0 || length > MaxMessageBytes)
                break;
            at += 8 + qsizetype(length);
        }
        m_demo.snapshots.reserve(blocks);
        qsizetype offset = 0;
        for (;;) {
            if (offset >= m_data.size()) {
                m_demo.end = Demo::End::FileEnd;
                return;
            }
            if (m_data.size() - offset < 8) {
                error(offset, 0, ErrorKind::CutMessage, QStringLiteral("the file ends inside a block header"));
                return;
            }
            const auto* p = reinterpret_cast<const std::uint8_t*>(m_data.data()) + offset;
            const std::int32_t sequence = qFromLittleEndian<std::int32_t>(p);
            const std::int32_t length = qFromLittleEndian<std::int32_t>(p + 4);
            // Has to come before the range test, which would report the end marker as a bad block.
            if (length == -1) {
                m_demo.end = Demo::End::Marker;
                return;
            }
            if (length <= 0 || length > MaxMessageBytes) {
                error(offset, sequence, ErrorKind::BadBlock,
                      QStringLiteral("block length %1 is not 1 to %2").arg(length).arg(MaxMessageBytes));
                return;
            }
            if (m_data.size() - offset - 8 < length) {
                error(offset, sequence, ErrorKind::CutMessage,
                      QStringLiteral("the file ends inside a message of %1 bytes").arg(length));
                return;
            }
            // Counted before the decode, because message() knows the first message by a count of
            // 1.
            ++m_demo.messages;
            m_offset = offset;
            m_sequence = sequence;
            if (!message(p + 8, std::uint32_t(length)))
                return;
            offset += 8 + qsizetype(length);
            // Tested between messages, so the total can pass the budget by what one message adds
            // before the read stops.
            if (held() > m_budget) {
                error(offset, sequence, ErrorKind::TooLarge,
                      QStringLiteral("the decode would hold more than %1 bytes").arg(m_budget));
                return;
            }
        }
    }

private:
    // Estimates the memory held from element counts, which keeps the test after every message
    // cheap. m_commandBytes is a running sum because command texts differ in length.
    std::uint64_t held() const
    {
        return std::uint64_t(m_demo.entityPool.size()) * sizeof(EntityState) + m_demo.entityRefs.size() * 4u +
               m_demo.snapshots.size() * sizeof(Snapshot) + m_commandBytes;
    }

    void error(qsizetype offset, std::int32_t sequence, ErrorKind kind, const QString& text)
    {
        m_demo.errors.push_back(MessageError{offset, sequence, kind, text});
    }

    // Decodes one message; false when the read of the demo stops here.
    bool message(const std::uint8_t* data, std::uint32_t bytes)
    {
        In in(data, bytes);
        // A game state is accepted only in the first message, so the configuration strings and
        // baselines belong to one map.
        const bool first = m_demo.messages == 1;
        if (m_tables.leadingAcknowledge)
            in.readLong();
        const std::uint32_t snapshotsBefore = std::uint32_t(m_demo.snapshots.size());
        const std::size_t commandsBefore = m_demo.commands.size();
        // A fault is recorded and the function still returns true: the block length tells where
        // the next message starts, so one bad message does not end the read. Commands and
        // snapshots completed before the fault are kept.
        try {
            for (;;) {
                // A plain message may end without its end mark: the game stops at its last
                // whole byte.
                if (!m_tables.huffman && in.left() < 8)
                    break;
                const int op = in.byte();
                // A failed read gives 0, which must not be taken for an entry kind, so the cut is
                // tested before op is used.
                if (in.cut())
                    throw Fault{ErrorKind::CutMessage, QStringLiteral("the message ends before its end mark")};
                if (op == OpEnd)
                    break;
                switch (op) {
                case OpNop:
                    break;
                case OpServerCommand:
                    serverCommand(in);
                    break;
                case OpGameState:
                    if (!first) {
                        error(m_offset, m_sequence, ErrorKind::BadMessageKind,
                              QStringLiteral("a second game state (the server changed maps); the read stops here"));
                        return false;
                    }
                    gameState(in);
                    break;
                case OpSnapshot:
                    snapshot(in);
                    break;
                default:
                    throw Fault{ErrorKind::BadMessageKind, QStringLiteral("unknown message kind %1").arg(op)};
                }
            }
        } catch (const Fault& fault) {
            error(m_offset, m_sequence, fault.kind, fault.text);
        }
        // The game runs a message's commands when it takes its snapshot.
        if (m_demo.snapshots.size() > snapshotsBefore) {
            // Commands read before the snapshot in the same message got the previous snapshot's
            // time. If that was 1000 and this message's snapshot says 1050, all of this message's
            // commands are set to 1050.
            const Snapshot& s = m_demo.snapshots.back();
            for (std::size_t i = commandsBefore; i < m_demo.commands.size(); ++i)
                m_demo.commands[i].serverTime = s.serverTime;
        }
        return true;
    }

    // Sequence and text are both read before the repeat test, since a repeated command's bits must
    // be consumed too. The cut test comes before any state changes, so a half-read command is
    // neither stored nor counted as seen.
    void serverCommand(In& in)
    {
        const std::int32_t sequence = in.readLong();
        QByteArray text = in.string();
        if (in.cut())
            throw Fault{ErrorKind::CutMessage, QStringLiteral("a server command runs past the message's end")};
        // A command is sent again until the client acknowledges it: only a new sequence counts.
        if (sequence <= m_lastCommand)
            return;
        m_lastCommand = sequence;
        ServerCommand c;
        c.sequence = sequence;
        // -1 means that no snapshot has come yet; message() replaces it if this message brings
        // one.
        c.serverTime = m_demo.snapshots.empty() ? -1 : m_demo.snapshots.back().serverTime;
        c.snapshotsBefore = std::uint32_t(m_demo.snapshots.size());
        // The size has to be taken before the text is moved away on the next line.
        m_commandBytes += std::uint64_t(text.size()) + sizeof(ServerCommand);
        c.text = std::move(text);
        m_demo.commands.push_back(std::move(c));
        configStringCommand(std::uint32_t(m_demo.commands.size() - 1));
    }

    // "cs N value", and a long string in pieces: "bcs0 N first", "bcs1 N middle"...,
    // "bcs2 N last". The value is the rest of the command's words as the game's tokeniser
    // gives them (quotes removed, words joined by one blank).
    void configStringCommand(std::uint32_t command)
    {
        // The words are views into this stored text, so the commands vector must not grow while
        // they are in use.
        const QByteArray& text = m_demo.commands[command].text;
        std::vector<QByteArrayView> words;
        tokenize(text, words);
        if (words.size() < 2)
            return;
        const QByteArrayView word = words[0];
        using namespace game::record;
        const bool whole = word == ConfigString;
        const int piece = word == ConfigStringFirstPiece    ? 0
                          : word == ConfigStringMiddlePiece ? 1
                          : word == ConfigStringLastPiece   ? 2
                                                            : -1;
        if (!whole && piece < 0)
            return;
        bool ok = false;
        const int index = words[1].toInt(&ok);
        if (!ok || index < 0 || index >= MaxConfigStrings)
            return;
        // For `cs 5 "a b" c` the value is `a b c`. With no word after the index it stays empty,
        // which is a valid change to an empty string.
        QByteArray value;
        for (std::size_t i = 2; i < words.size(); ++i) {
            if (i > 2)
                value += ' ';
            value += words[i];
        }
        if (whole) {
            m_demo.configStringChanges.push_back(ConfigStringChange{command, index, std::move(value)});
        } else if (piece == 0) {
            // A first piece discards whatever an unfinished earlier string had gathered.
            m_pieces = std::move(value);
            m_piecesIndex = index;
        } else if (index == m_piecesIndex) {
            // The limit is tested before the append, so the result can exceed MaxStringBytes by
            // part of one piece. Pieces whose index differs from the first piece's are ignored.
            if (m_pieces.size() < MaxStringBytes)
                m_pieces += value;
            if (piece == 2) {
                // The change is tied to the command that brought the last piece, as only then is
                // the value complete.
                m_demo.configStringChanges.push_back(ConfigStringChange{command, index, m_pieces});
                // Later middle or last pieces now match nothing, because negative indexes were
                // rejected above.
                m_piecesIndex = -1;
                m_pieces.clear();
            }
        }
    }

    // The game's tokeniser, as far as server commands need it: words split at blanks and
    // control characters, a quoted word runs to the next quote.
    static void tokenize(QByteArrayView text, std::vector<QByteArrayView>& words)
    {
        // Characters are compared as unsigned bytes, so those from 0x80 up belong to words instead
        // of counting as negative and splitting them.
        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n) {
            while (i < n && std::uint8_t(text[i]) <= ' ')
                ++i;
            if (i >= n)
                break;
            // A quote counts only where a word starts: `a"b` is one word with the quote in it.
            // `""` gives an empty word, and an unclosed quote runs to the end of the text.
            if (text[i] == '"') {
                const qsizetype start = ++i;
                while (i < n && text[i] != '"')
                    ++i;
                words.push_back(text.sliced(start, i - start));
                if (i < n)
                    ++i;
                continue;
            }
            const qsizetype start = i;
            while (i < n && std::uint8_t(text[i]) > ' ')
                ++i;
            words.push_back(text.sliced(start, i - start));
        }
    }

    void gameState(In& in)
    {
        m_demo.gameStateCommandSequence = in.readLong();
        // Commands up to this sequence count as already seen, so serverCommand drops them when
        // they are sent again.
        m_lastCommand = m_demo.gameStateCommandSequence;
        for (;;) {
            const int op = in.byte();
            if (in.cut())
                throw Fault{ErrorKind::CutMessage, QStringLiteral("the game state runs past the message's end")};
            if (op == OpEnd)
                break;
            // Tested after the cut check, since a read past the end gives a zero byte as well.
            if (op == PlainGameStateEnd && !m_tables.huffman) {
                // A plain game state ends at a zero byte; no client number or checksum feed
                // follow.
                finishGameState();
                return;
            }
            if (op == OpConfigString) {
                const int index = in.readShort();
                QByteArray value = in.string();
                if (in.cut())
                    throw Fault{ErrorKind::CutMessage, QStringLiteral("a configuration string runs past the message's end")};
                if (index < 0 || index >= MaxConfigStrings)
                    throw Fault{ErrorKind::BadConfigString,
                                QStringLiteral("configuration string index %1 is not 0 to %2").arg(index).arg(MaxConfigStrings - 1)};
                m_demo.configStrings[std::size_t(index)] = std::move(value);
            } else if (op == OpBaseline) {
                const int number = int(in.bits(GEntityNumBits));
                if (number < 0 || number >= MaxGEntities)
                    throw Fault{ErrorKind::EntityNumber, QStringLiteral("baseline number %1 out of range").arg(number)};
                // Baselines are deltas from the empty state, so only the fields that differ from
                // it are sent.
                const EntityState none;
                EntityState to;
                if (!readEntityDelta(in, none, to, number))
                    throw Fault{ErrorKind::CutMessage, QStringLiteral("the baseline of entity %1 is removed").arg(number)};
                if (in.cut())
                    throw Fault{ErrorKind::CutMessage, QStringLiteral("the baseline of entity %1 runs past the message's end").arg(number)};
                m_demo.baselines[std::size_t(number)] = to;
                m_demo.hasBaseline[std::size_t(number)] = true;
            } else {
                throw Fault{ErrorKind::BadMessageKind, QStringLiteral("unknown game state entry %1").arg(op)};
            }
        }
        m_demo.clientNum = in.readLong();
        m_demo.checksumFeed = in.readLong();
        if (in.cut())
            throw Fault{ErrorKind::CutMessage, QStringLiteral("the game state runs past the message's end")};
        finishGameState();
    }

    // Copies the baselines into the pool so that a snapshot can refer to them like any other
    // state. With only the empty state in the pool, the first baseline gets ref 1. If the game
    // state faults before this point, m_baselineRef stays 0 and entities start from the empty
    // state.
    void finishGameState()
    {
        m_demo.gameState = true;
        for (int n = 0; n < MaxGEntities; ++n) {
            if (!m_demo.hasBaseline[std::size_t(n)])
                continue;
            m_baselineRef[std::size_t(n)] = std::uint32_t(m_demo.entityPool.size());
            m_demo.entityPool.push_back(m_demo.baselines[std::size_t(n)]);
        }
    }

    // One float field as a delta sends it.
    static std::int32_t readFloat(In& in)
    {
        // A zero bit announces a small whole number sent with a bias: a raw value of FloatIntBias
        // + 5 means 5.0.
        if (in.bit() == 0) {
            const float f = float(std::int32_t(in.bits(FloatIntBits)) - FloatIntBias);
            // Fields are stored as 32-bit integers, so a float is kept as its bit pattern: 5.0
            // becomes 0x40A00000. Converting the number instead would not match the other branch,
            // which reads the pattern as it stands.
            std::int32_t v;
            std::memcpy(&v, &f, sizeof v);
            return v;
        }
        return std::int32_t(in.bits(32));
    }

    // One field's value as a delta sends it (no zero bit).
    static std::int32_t readValue(In& in, const NetField& field)
    {
        // The table's width also carries the type: 0 is a float, a negative width is signed and a
        // positive one unsigned. The bits 0xFF read as -1 with width -8 and as 255 with width 8.
        if (field.bits == 0)
            return readFloat(in);
        return field.bits < 0 ? in.signedBits(-field.bits) : std::int32_t(in.bits(field.bits));
    }

    // An entity's delta from `from` (the entity number already read) into `to`; false when
    // the delta removes the entity. Throws on a field count beyond the table.
    bool readEntityDelta(In& in, const EntityState& from, EntityState& to, int number, bool* unchanged = nullptr)
    {
        // On removal `to` is left untouched. Reads can also fail without a throw further down, so
        // the caller must test in.cut() before it keeps the result.
        if (in.bit())
            return false;
        to = from;
        // Set after the copy, because `from` may be the empty state and carry another number.
        to.number = number;
        if (in.bit() == 0) {
            if (unchanged)
                *unchanged = true;
            return true;
        }
        const NetField* fields = m_tables.entityFields;
        if (m_tables.maskedEntityDeltas) {
            const std::uint32_t index = in.bits(EntityMaskIndexBits);
            std::uint64_t mask;
            if (index == ExplicitEntityMask) {
                const int n = m_tables.entityFieldCount;
                // bits() takes at most 32 at a time, so a longer mask comes in two parts: 40
                // fields would be read as 32 bits and then 8.
                mask = in.bits(std::min(n, 32));
                if (n > 32)
                    mask |= std::uint64_t(in.bits(n - 32)) << 32;
            } else {
                mask = CommonEntityMasks[index]; // within every masked table (FieldTables.cpp)
            }
            // Each round takes the lowest set bit and then clears it: a mask of binary 1010 reads
            // field 1, then field 3.
            for (; mask && !in.cut(); mask &= mask - 1) {
                const NetField& field = fields[std::countr_zero(mask)];
                to.fields[field.slot] = readValue(in, field);
            }
            return true;
        }
        // This counts the leading table entries the delta covers, not the changed ones: with 3,
        // the bits 1, 0, 1 change fields 0 and 2 and leave field 1 as copied. Anything past the
        // table's end would index outside it, hence the fault.
        const int changed = in.byte();
        if (changed > m_tables.entityFieldCount)
            throw Fault{ErrorKind::FieldCount, QStringLiteral("entity %1 names %2 fields; the table has %3")
                                                   .arg(number).arg(changed).arg(m_tables.entityFieldCount)};
        for (int i = 0; i < changed && !in.cut(); ++i) {
            if (!in.bit())
                continue;
            // A changed field says first whether it is zero.
            to.fields[fields[i].slot] = in.bit() == 0 ? 0 : readValue(in, fields[i]);
        }
        return true;
    }

    void readPlayerDelta(In& in, PlayerState& ps)
    {
        // Without counted deltas the change bits cover the whole table. Unlike counted entity
        // fields, a changed player field has no zero bit in front of its value.
        const int changed = m_tables.countedDeltas ? in.byte() : m_tables.playerFieldCount;
        if (changed > m_tables.playerFieldCount)
            throw Fault{ErrorKind::FieldCount, QStringLiteral("the player state names %1 fields; the table has %2")
                                                   .arg(changed).arg(m_tables.playerFieldCount)};
        const NetField* field = m_tables.playerFields;
        for (int i = 0; i < changed && !in.cut(); ++i, ++field)
            if (in.bit())
                ps.fields[field->slot] = readValue(in, *field);
        // With counted deltas one bit says whether any of the arrays follow; the other formats go
        // straight to the bit of each array.
        if (m_tables.countedDeltas && !in.bit())
            return;
        // The order is that of the stream. The fourth array, powerups, holds 32-bit values, while
        // the other three hold signed 16-bit ones.
        std::array<std::int32_t, PlayerArraySize>* arrays[] = {&ps.stats, &ps.persistant, &ps.ammo, &ps.powerups};
        for (int a = 0; a < 4; ++a) {
            if (!in.bit())
                continue;
            // Only the elements in the mask are sent: binary 101 updates elements 0 and 2, and the
            // others keep the base's values.
            const std::uint32_t mask = in.bits(PlayerArraySize);
            for (int i = 0; i < PlayerArraySize; ++i)
                if (mask & (1u << i))
                    (*arrays[a])[std::size_t(i)] = a == 3 ? in.readLong() : in.readShort();
        }
    }

    // The snapshot is built in a local and stored at the very end, so a fault on the way leaves
    // neither a partial snapshot nor a ring entry. Later snapshots that delta from the lost one
    // then fault as well.
    void snapshot(In& in)
    {
        Snapshot s;
        if (m_tables.snapshotAcknowledge)
            in.readLong();
        s.serverTime = in.readLong();
        s.messageSequence = m_sequence;
        const int deltaNum = in.byte();
        s.flags = std::uint8_t(in.byte());
        if (in.cut())
            throw Fault{ErrorKind::CutMessage, QStringLiteral("the snapshot runs past the message's end")};
        const Snapshot* base = nullptr;
        if (deltaNum > 0) {
            // In message 100 a distance of 3 names message 97. A distance of 0 means that the
            // snapshot is complete in itself and has no base.
            s.deltaSequence = m_sequence - deltaNum;
            // Masking with PacketBackup - 1 works as a modulo only while PacketBackup is a power
            // of two. Slots are reused, so the sequence is compared as well to be sure that the
            // slot still holds the message asked for.
            const int at = m_ring[std::size_t(s.deltaSequence & (PacketBackup - 1))];
            if (at < 0 || m_demo.snapshots[std::size_t(at)].messageSequence != s.deltaSequence)
                throw Fault{ErrorKind::BadDeltaBase,
                            QStringLiteral("the snapshot deltas from message %1, which is not there").arg(s.deltaSequence)};
            // Points into the snapshots vector and is valid only until the push_back at the end of
            // this function.
            base = &m_demo.snapshots[std::size_t(at)];
        }
        const int maskBytes = in.byte();
        if (maskBytes > MaxAreaMaskBytes)
            throw Fault{ErrorKind::AreaMask, QStringLiteral("an area mask of %1 bytes (at most %2)").arg(maskBytes).arg(MaxAreaMaskBytes)};
        s.areaMaskBytes = std::uint8_t(maskBytes);
        for (int i = 0; i < maskBytes; ++i)
            s.areaMask[std::size_t(i)] = std::uint8_t(in.byte());
        // Without a base the player delta applies to a default PlayerState.
        if (base)
            s.player = base->player;
        readPlayerDelta(in, s.player);
        if (in.cut())
            throw Fault{ErrorKind::CutMessage, QStringLiteral("the player state runs past the message's end")};

        s.firstEntity = std::uint32_t(m_demo.entityRefs.size());
        try {
            packetEntities(in, base);
        } catch (...) {
            // Takes back the refs of the unfinished list, so each run in entityRefs belongs to a
            // stored snapshot. States already added to the pool stay there unreferenced.
            m_demo.entityRefs.resize(s.firstEntity);
            throw;
        }
        s.entityCount = std::uint32_t(m_demo.entityRefs.size()) - s.firstEntity;
        s.commandSequence = m_lastCommand;
        // The index must be taken before the push, when the size is still the new snapshot's
        // position.
        m_ring[std::size_t(m_sequence & (PacketBackup - 1))] = int(m_demo.snapshots.size());
        m_demo.snapshots.push_back(s);
    }

    // Merges the base's list with the delta, both in rising entity number. If the base has 3, 7
    // and 12 and the delta names 7 and 9, then 3 is kept, 7 is decoded from its old state, 9 from
    // its baseline, and 12 is kept by the last loop.
    void packetEntities(In& in, const Snapshot* base)
    {
        std::vector<std::uint32_t>& refs = m_demo.entityRefs;
        // The base's run lies in the same vector that grows here, so it is walked by index; an
        // iterator would break when the vector reallocates.
        std::uint32_t oldAt = base ? base->firstEntity : 0;
        const std::uint32_t oldEnd = base ? base->firstEntity + base->entityCount : 0;
        const auto oldNumber = [&]() -> int {
            // The value past the end must be above every entity number, so that an exhausted base
            // neither matches nor keeps the loop below running.
            return oldAt < oldEnd ? m_demo.entityPool[refs[oldAt]].number : 1 << 20;
        };
        int last = -1;
        for (;;) {
            const int number = int(in.bits(GEntityNumBits));
            if (in.cut())
                throw Fault{ErrorKind::CutMessage, QStringLiteral("the entities run past the message's end")};
            // The highest number is reserved as the list's end mark and cannot name an entity.
            if (number == MaxGEntities - 1)
                break;
            // Strictly rising numbers rule out duplicates and keep the refs sorted, which the
            // merge and Demo::findEntity's binary search rely on.
            if (number <= last)
                throw Fault{ErrorKind::EntityNumber,
                            QStringLiteral("entity %1 comes after entity %2").arg(number).arg(last)};
            last = number;
            // Entities of the base frame before this one are kept as they were.
            while (oldNumber() < number) {
                const std::uint32_t kept = refs[oldAt++];
                refs.push_back(kept);
            }
            // The delta's source is the entity's state in the base, else its baseline, else the
            // empty state at ref 0.
            std::uint32_t fromRef;
            if (oldNumber() == number)
                fromRef = refs[oldAt++];
            else
                fromRef = m_demo.hasBaseline[std::size_t(number)] ? m_baselineRef[std::size_t(number)] : 0;
            bool unchanged = false;
            // The pool's elements stay where they are while it grows.
            const EntityState& from = m_demo.entityPool[fromRef];
            // Decoding goes straight into a new pool slot to save a copy. Every path that does not
            // keep the state must give the slot back.
            EntityState& to = m_demo.entityPool.grow();
            bool kept;
            try {
                kept = readEntityDelta(in, from, to, number, &unchanged);
            } catch (...) {
                m_demo.entityPool.shrinkByOne();
                throw;
            }
            if (!kept) {
                m_demo.entityPool.shrinkByOne();
                // The base's ref was consumed when fromRef was set, so adding nothing here drops
                // the entity from the new list.
                continue; // removed
            }
            if (in.cut()) {
                m_demo.entityPool.shrinkByOne();
                throw Fault{ErrorKind::CutMessage, QStringLiteral("entity %1 runs past the message's end").arg(number)};
            }
            // An unchanged entity shares the old ref. The number is compared too because an entity
            // starting from the empty state may need a state of its own to carry its number.
            if (unchanged && from.number == number) {
                m_demo.entityPool.shrinkByOne();
                refs.push_back(fromRef);
            } else {
                refs.push_back(std::uint32_t(m_demo.entityPool.size() - 1));
            }
        }
        // Base entities after the last one named were not mentioned, which means that they are
        // unchanged.
        while (oldAt < oldEnd) {
            const std::uint32_t kept = refs[oldAt++];
            refs.push_back(kept);
        }
    }

    // A view: the caller's bytes must stay alive while run() works.
    QByteArrayView m_data;
    Demo& m_demo;
    const ProtocolTables& m_tables;
    std::uint64_t m_budget = 0;
    std::uint64_t m_commandBytes = 0;
    qsizetype m_offset = 0;
    std::int32_t m_sequence = 0;
    // The highest command sequence taken so far; it filters repeats and is stored in each
    // snapshot.
    std::int32_t m_lastCommand = 0;
    // Maps a message sequence, modulo PacketBackup, to an index in demo.snapshots.
    std::array<int, PacketBackup> m_ring{};
    std::vector<std::uint32_t> m_baselineRef;
    QByteArray m_pieces;
    // The configuration string whose pieces are being gathered in m_pieces, or -1 for none.
    int m_piecesIndex = -1;
};

} // namespace

// Needs a snapshot of this same demo, as its range indexes entityRefs. The search finds the first
// ref whose number is not below the one asked for, so the number must still be compared. The
// pointer leads into the pool and is null when the snapshot lacks the entity.
const EntityState* Demo::findEntity(const Snapshot& s, int number) const
{
    const auto begin = entityRefs.begin() + s.firstEntity;
    const auto end = begin + s.entityCount;
    const auto it = std::lower_bound(begin, end, number,
                                     [this](std::uint32_t ref, int n) { return entityPool[ref].number < n; });
    return it != end && entityPool[*it].number == number ? &entityPool[*it] : nullptr;
}

// Does not throw for bad input of the kinds checked here: problems end up in demo.errors, beside
// whatever was decoded. An unsupported protocol gives a Demo with null tables and one error, so
// callers must check before using the tables.
Demo decode(QByteArrayView data, int protocol)
{
    Demo demo;
    demo.protocol = protocol;
    demo.tables = tablesFor(protocol);
    if (!demo.tables) {
        demo.errors.push_back(MessageError{0, 0, ErrorKind::BadMessageKind,
                                           QStringLiteral("%1 is not supported (supported: %2)")
                                               .arg(protocol == 0 ? QStringLiteral("the .dm3 format")
                                                                  : QStringLiteral("protocol %1").arg(protocol),
                                                    QString::fromLatin1(supportedProtocols()))});
        return demo;
    }
    // The template argument has to agree with the tables, because Bits picks its way of reading
    // from the one and the grammar tests the other.
    if (demo.tables->huffman)
        Decoder<false>(data, demo).run();
    else
        Decoder<true>(data, demo).run();
    return demo;
}

const char* errorKindName(ErrorKind kind)
{
    switch (kind) {
    case ErrorKind::CutMessage: return "cut message";
    case ErrorKind::BadDeltaBase: return "bad delta base";
    case ErrorKind::EntityNumber: return "bad entity number";
    case ErrorKind::FieldCount: return "field table overrun";
    case ErrorKind::BadMessageKind: return "unknown message kind";
    case ErrorKind::BadConfigString: return "bad configuration string";
    case ErrorKind::AreaMask: return "bad area mask";
    case ErrorKind::TooLarge: return "too large";
    case ErrorKind::BadBlock: return "bad block";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return "error";
}

} // namespace demo
