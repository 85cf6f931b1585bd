#include "demo/MessageWriter.h"

#include "catalogue/Huffman.h"

#include <QtEndian>

#include <cstring>

namespace demo {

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
    const huffman::Code c = huffman::Codes[b & 0xFF];
    raw(c.bits, c.length);
}

void MessageWriter::bits(std::uint32_t value, int n)
{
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
    QByteArray out = m_bytes;
    out.append(char(m_pending & 0xFF)); // the partly used byte, or the spare one
    return out;
}

void MessageWriter::floatField(std::int32_t v)
{
    float f;
    std::memcpy(&f, &v, sizeof f);
    // A whole number in the small range goes in FloatIntBits bits when it reads back to the
    // very same 32 bits.
    if (f >= -float(FloatIntBias) && f < float(FloatIntBias)) {
        const int whole = int(f);
        const float back = float(whole);
        std::int32_t backBits;
        std::memcpy(&backBits, &back, sizeof backBits);
        if (backBits == v) {
            bit(0);
            bits(std::uint32_t(whole + FloatIntBias), FloatIntBits);
            return;
        }
    }
    bit(1);
    bits(std::uint32_t(v), 32);
}

void MessageWriter::entityRemoved(int number)
{
    bits(std::uint32_t(number), GEntityNumBits);
    bit(1);
}

namespace {

// The number of fields up to the last that differs (0: none).
int lastChanged(const NetField* fields, int count, const std::int32_t* from, const std::int32_t* to)
{
    int last = 0;
    for (int i = 0; i < count; ++i)
        if (from[fields[i].slot] != to[fields[i].slot])
            last = i + 1;
    return last;
}

} // namespace

void MessageWriter::changedFields(const NetField* fields, int last, const std::int32_t* from, const std::int32_t* to,
                                  bool zeroBit)
{
    byte(last);
    for (int i = 0; i < last; ++i) {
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
        if (fields[i].bits == 0)
            floatField(b);
        else
            bits(std::uint32_t(b), fields[i].bits < 0 ? -fields[i].bits : fields[i].bits);
    }
}

void MessageWriter::entityDelta(const EntityState& from, const EntityState& to, bool force)
{
    if (!force && from.fields == to.fields)
        return;
    const int last = lastChanged(m_tables.entityFields, m_tables.entityFieldCount, from.fields.data(), to.fields.data());
    if (last == 0 && !force)
        return;
    bits(std::uint32_t(to.number), GEntityNumBits);
    bit(0); // not removed
    bit(last != 0); // a delta
    if (last != 0)
        changedFields(m_tables.entityFields, last, from.fields.data(), to.fields.data(), true);
}

void MessageWriter::playerDelta(const PlayerState& from, const PlayerState& to)
{
    const int last = lastChanged(m_tables.playerFields, m_tables.playerFieldCount, from.fields.data(), to.fields.data());
    changedFields(m_tables.playerFields, last, from.fields.data(), to.fields.data(), false);
    const std::array<std::int32_t, PlayerArraySize>* fromArrays[] = {&from.stats, &from.persistant, &from.ammo, &from.powerups};
    const std::array<std::int32_t, PlayerArraySize>* toArrays[] = {&to.stats, &to.persistant, &to.ammo, &to.powerups};
    std::uint32_t masks[4] = {};
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < PlayerArraySize; ++i)
            if ((*fromArrays[a])[std::size_t(i)] != (*toArrays[a])[std::size_t(i)])
                masks[a] |= 1u << i;
    if (!(masks[0] | masks[1] | masks[2] | masks[3])) {
        bit(0);
        return;
    }
    bit(1);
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
    qToLittleEndian<std::int32_t>(sequence, header);
    qToLittleEndian<std::int32_t>(std::int32_t(message.size()), header + 4);
    file.append(header, 8);
    file.append(message);
}

void appendEndMarker(QByteArray& file)
{
    file.append(8, char(0xFF));
}

} // namespace demo
