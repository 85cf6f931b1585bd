#pragma once
#include "demo/Demo.h"

#include <QByteArray>

#include <cstdint>

// Writes demo messages as the game's own writer does, the encoding the decoder (Demo.h)
// reads: a value of n bits puts its n % 8 low bits into the stream as they are, then one
// Huffman-coded byte per 8 bits (a plain format's tables: all n bits as they are); bits fill
// each byte from its least significant bit. On top of the values: entity and player-state
// deltas that send what changed, in the protocol's way (counted or masked), and the whole
// messages of a demo file (game state, snapshot, server command).
namespace demo {

class MessageWriter {
public:
    explicit MessageWriter(const ProtocolTables& tables) : m_tables(tables) { m_bytes.reserve(4096); }

    // An unsigned value of its low n (1..32) bits.
    void bits(std::uint32_t value, int n);
    void bit(int v) { raw(std::uint32_t(v & 1), 1); }
    void byte(int b);
    void shortValue(std::int32_t v) { bits(std::uint32_t(v) & 0xFFFF, 16); }
    void longValue(std::int32_t v) { bits(std::uint32_t(v), 32); }
    // Its bytes up to the first NUL, then the NUL.
    void string(const QByteArray& s);

    // The delta from `from` to `to` as the game sends it: nothing when nothing changed and
    // not `force`; else the number and the changed fields (counted: the fields up to the
    // last changed one; masked: the mask of the changed ones, by its index when it is a
    // common one). Float fields keep all 32 bits (a negative zero goes whole, never as the
    // small-number zero).
    void entityDelta(const EntityState& from, const EntityState& to, bool force);
    // The entity `number` leaves the snapshot.
    void entityRemoved(int number);
    void playerDelta(const PlayerState& from, const PlayerState& to);

    // The end of a snapshot's entity list.
    void entitiesEnd() { bits(std::uint32_t(MaxGEntities - 1), GEntityNumBits); }
    // The end of a game state's entries: the end mark, the recorder's client number and the
    // checksum feed; a plain format's zero byte alone.
    void gameStateEnd(std::int32_t clientNum, std::int32_t checksumFeed);
    // The end mark of a message (a plain format's message has none).
    void messageEnd();

    // The bytes written; the game's writer always counts the partly used byte after the
    // last bit, so a reader has one bit to spare (a plain format's: just the bytes its bits
    // reach).
    QByteArray bytes() const;
    std::uint32_t bitCount() const { return m_bit; }

private:
    void raw(std::uint32_t value, int n);
    void floatField(std::int32_t v);
    // One field's value (no zero bit).
    void value(const NetField& field, std::int32_t v);
    // Of fields [0, count): a bit whether each changed, and the new value of those that did
    // (with `zeroBit`, first a bit whether it is zero).
    void changedFields(const NetField* fields, int count, const std::int32_t* from, const std::int32_t* to, bool zeroBit);
    // The mask of the entity table's fields that differ (bit i: field i).
    std::uint64_t changedMask(const std::int32_t* from, const std::int32_t* to) const;
    // A masked entity delta's mask (by its index when it is a common one) and the values.
    void maskedFields(std::uint64_t mask, const std::int32_t* to);

    const ProtocolTables& m_tables;
    QByteArray m_bytes;
    std::uint64_t m_pending = 0; // bits not yet in m_bytes, the first in bit 0
    int m_pendingBits = 0;
    std::uint32_t m_bit = 0;
};

// One block of a demo file: the message sequence, the length and the message.
void appendBlock(QByteArray& file, std::int32_t sequence, const QByteArray& message);
// The end marker the game writes when a recording stops.
void appendEndMarker(QByteArray& file);

} // namespace demo
