/*
 * Packs values into one growing bit stream and wraps finished messages as blocks of a demo file.
 * Every bit goes through raw, which gathers bits in m_pending and moves full bytes to m_bytes;
 * byte and bits sit above it and consult m_tables to choose Huffman codes or plain bits. The
 * entity and player deltas compare two states through the field tables and send the differences
 * with these calls. The stream has no separators, so the order of calls is the format. bytes()
 * hands out the result, which appendBlock can then put into a file.
 */
#include "demo/MessageWriter.h"

#include "catalogue/Huffman.h"
#include "catalogue/ModernDemo.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace demo {

// At most 7 bits are left pending between calls, so even 32 new ones (39 in all) fit the 64-bit
// m_pending. Bits of the value above n are masked off, or they would spill into the values that
// follow. For example, 5 in 3 bits and then 1 in 1 bit leave 13 pending.
void MessageWriter::raw(std::uint32_t value, int n)
{
    const std::uint64_t mask = n == 32 ? 0xFFFFFFFFull : ((std::uint64_t(1) << n) - 1);
    m_pending |= (std::uint64_t(value) & mask) << m_pendingBits;
    m_pendingBits += n;
    m_bit += std::uint32_t(n);
    while (m_pendingBits >= 8) {
        m_bytes.append(char(m_pending & 0xFF));
        m_pending >>= 8;
        m_pendingBits -= 8;
    }
}

void MessageWriter::byte(int b)
{
    if (!m_tables.huffman) {
        raw(std::uint32_t(b), 8);
        return;
    }
    const huffman::Code c = huffman::Codes[b & 0xFF];
    raw(c.bits, c.length);
}

// With Huffman tables, 0x2A5 in 10 bits sends the low 2 bits (01) raw, then the byte 0xA9 as its
// code. The odd bits come first and the rest goes from the low byte upward.
void MessageWriter::bits(std::uint32_t value, int n)
{
    if (!m_tables.huffman) {
        raw(value, n);
        return;
    }
    const int odd = n & 7;
    if (odd)
        raw(value, odd);
    for (int shift = odd; shift < n; shift += 8)
        byte(int((value >> shift) & 0xFF));
}

void MessageWriter::string(const QByteArray& s)
{
    for (char c : s) {
        if (c == '\0')
            break;
        byte(static_cast<unsigned char>(c));
    }
    byte(0);
}

QByteArray MessageWriter::bytes() const
{
    // Works on a copy and leaves m_pending alone, so writing may go on afterwards. After exactly
    // 16 bits, Huffman tables give 3 bytes and plain ones 2; after 17 bits both give 3.
    QByteArray out = m_bytes;
    // The partly used byte, or the spare one; a plain message (no end mark) ends at its last
    // bit's byte, as its reader stops at the last whole byte.
    if (m_tables.huffman || m_pendingBits > 0)
        out.append(char(m_pending & 0xFF));
    return out;
}

void MessageWriter::floatField(std::int32_t v)
{
    float f;
    std::memcpy(&f, &v, sizeof f);
    // A whole number in the small range goes in FloatIntBits bits when it reads back to the
    // very same 32 bits.
    if (f >= -float(FloatIntBias) && f < float(FloatIntBias)) {
        // The range check comes first because converting an out-of-range float to int is
        // undefined; NaN fails it too and is sent whole. 1.5 reads back as 1.0 and so also takes
        // the 32-bit way.
        const int whole = int(f);
        const float back = float(whole);
        std::int32_t backBits;
        std::memcpy(&backBits, &back, sizeof backBits);
        if (backBits == v) {
            bit(0);
            // The bias shifts the range to start at 0, so no sign has to be sent.
            bits(std::uint32_t(whole + FloatIntBias), FloatIntBits);
            return;
        }
    }
    bit(1);
    bits(std::uint32_t(v), 32);
}

void MessageWriter::gameStateEnd(std::int32_t clientNum, std::int32_t checksumFeed)
{
    if (!m_tables.huffman) {
        byte(PlainGameStateEnd);
        return;
    }
    byte(modern::OpEnd);
    longValue(clientNum);
    longValue(checksumFeed);
}

void MessageWriter::messageEnd()
{
    if (m_tables.huffman)
        byte(modern::OpEnd);
}

void MessageWriter::entityRemoved(int number)
{
    bits(std::uint32_t(number), GEntityNumBits);
    // The same place where entityDelta writes 0 for an entity that stays.
    bit(1);
}

namespace {

// The number of fields up to the last that differs (0: none).
int lastChanged(const NetField* fields, int count, const std::int32_t* from, const std::int32_t* to)
{
    // If only fields 0 and 4 differ, the result is 5: the unchanged fields between them are
    // counted too, and changedFields gives each its own 0 bit.
    int last = 0;
    for (int i = 0; i < count; ++i)
        if (from[fields[i].slot] != to[fields[i].slot])
            last = i + 1;
    return last;
}

} // namespace

// A width of 0 marks a float and a negative one is used by its magnitude. The value is cut to its
// low bits: -1 in a field of -8 bits goes out as 0xFF.
void MessageWriter::value(const NetField& field, std::int32_t v)
{
    if (field.bits == 0)
        floatField(v);
    else
        bits(std::uint32_t(v), field.bits < 0 ? -field.bits : field.bits);
}

void MessageWriter::changedFields(const NetField* fields, int count, const std::int32_t* from, const std::int32_t* to,
                                  bool zeroBit)
{
    for (int i = 0; i < count; ++i) {
        const std::int32_t b = to[fields[i].slot];
        if (from[fields[i].slot] == b) {
            bit(0);
            continue;
        }
        bit(1);
        // An entity's field says first whether it is zero.
        if (zeroBit) {
            bit(b != 0);
            if (b == 0)
                continue;
        }
        value(fields[i], b);
    }
}

std::uint64_t MessageWriter::changedMask(const std::int32_t* from, const std::int32_t* to) const
{
    // One bit per field, so the entity table may have at most 64 entries.
    std::uint64_t mask = 0;
    for (int i = 0; i < m_tables.entityFieldCount; ++i)
        if (from[m_tables.entityFields[i].slot] != to[m_tables.entityFields[i].slot])
            mask |= std::uint64_t(1) << i;
    return mask;
}

void MessageWriter::maskedFields(std::uint64_t mask, const std::int32_t* to)
{
    const std::uint64_t* common = std::find(std::begin(CommonEntityMasks), std::end(CommonEntityMasks), mask);
    if (common != std::end(CommonEntityMasks)) {
        bits(std::uint32_t(common - std::begin(CommonEntityMasks)), EntityMaskIndexBits);
    } else {
        // No index matches, so the mask itself follows, one bit per table field and the low 32
        // first: a table of 40 fields takes 32 and then 8 bits.
        bits(ExplicitEntityMask, EntityMaskIndexBits);
        const int n = m_tables.entityFieldCount;
        bits(std::uint32_t(mask), std::min(n, 32));
        if (n > 32)
            bits(std::uint32_t(mask >> 32), n - 32);
    }
    // Takes the lowest set bit and clears it, so values go out in table order: mask 1010 (binary)
    // sends field 1, then field 3.
    for (; mask; mask &= mask - 1) {
        const NetField& field = m_tables.entityFields[std::countr_zero(mask)];
        value(field, to[field.slot]);
    }
}

void MessageWriter::entityDelta(const EntityState& from, const EntityState& to, bool force)
{
    if (!force && from.fields == to.fields)
        return;
    // What changed, as the protocol names it: the mask of changed fields, or the count of
    // fields up to the last changed one.
    const bool masked = m_tables.maskedEntityDeltas;
    const std::uint64_t changed =
        masked ? changedMask(from.fields.data(), to.fields.data())
               : std::uint64_t(lastChanged(m_tables.entityFields, m_tables.entityFieldCount, from.fields.data(), to.fields.data()));
    // The arrays can differ in a slot that no table entry names; then there is nothing to send
    // after all. With force, an unchanged entity still gets its number and two 0 bits.
    if (changed == 0 && !force)
        return;
    bits(std::uint32_t(to.number), GEntityNumBits);
    bit(0); // not removed
    bit(changed != 0); // a delta
    if (changed == 0)
        return;
    if (masked) {
        maskedFields(changed, to.fields.data());
        return;
    }
    // The count travels in one byte, so it must not exceed 255.
    byte(int(changed));
    changedFields(m_tables.entityFields, int(changed), from.fields.data(), to.fields.data(), true);
}

void MessageWriter::playerDelta(const PlayerState& from, const PlayerState& to)
{
    // Counted: the count of fields up to the last changed one first; else a bit for each.
    int count = m_tables.playerFieldCount;
    if (m_tables.countedDeltas) {
        count = lastChanged(m_tables.playerFields, m_tables.playerFieldCount, from.fields.data(), to.fields.data());
        byte(count);
    }
    changedFields(m_tables.playerFields, count, from.fields.data(), to.fields.data(), false);
    const std::array<std::int32_t, PlayerArraySize>* fromArrays[] = {&from.stats, &from.persistant, &from.ammo, &from.powerups};
    const std::array<std::int32_t, PlayerArraySize>* toArrays[] = {&to.stats, &to.persistant, &to.ammo, &to.powerups};
    // Bit i of a mask stands for element i: changes in elements 0 and 3 give 9, and the two values
    // follow in that order.
    std::uint32_t masks[4] = {};
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < PlayerArraySize; ++i)
            if ((*fromArrays[a])[std::size_t(i)] != (*toArrays[a])[std::size_t(i)])
                masks[a] |= 1u << i;
    // Counted: one bit whether any array changed.
    if (m_tables.countedDeltas) {
        const bool any = masks[0] | masks[1] | masks[2] | masks[3];
        bit(any);
        if (!any)
            return;
    }
    for (int a = 0; a < 4; ++a) {
        if (!masks[a]) {
            bit(0);
            continue;
        }
        bit(1);
        bits(masks[a], PlayerArraySize);
        for (int i = 0; i < PlayerArraySize; ++i) {
            if (!(masks[a] & (1u << i)))
                continue;
            const std::int32_t v = (*toArrays[a])[std::size_t(i)];
            // Array 3 is powerups, whose values take 32 bits; the other three arrays send just the
            // low 16.
            if (a == 3)
                longValue(v);
            else
                shortValue(v);
        }
    }
}

void appendBlock(QByteArray& file, std::int32_t sequence, const QByteArray& message)
{
    char header[8];
    // Little-endian on any host: four bytes of sequence, then four of length.
    qToLittleEndian<std::int32_t>(sequence, header);
    qToLittleEndian<std::int32_t>(std::int32_t(message.size()), header + 4);
    file.append(header, 8);
    file.append(message);
}

void appendEndMarker(QByteArray& file)
{
    // Fills the place of a block header, so sequence and length both read as -1.
    file.append(8, char(0xFF));
}

} // namespace demo
