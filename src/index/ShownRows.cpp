/*
 * Turns a list of rows into one blob and back, with the texts held in a table ahead of the rows,
 * so that a row carries indexes into it. EncodeShownRows passes over the rows twice: first to
 * collect texts and references, then to write the bytes through Writer. DecodeShownRows reads the
 * same fields in the same order through Reader and gives up at the first value that cannot be
 * right. A field changed in one function must be changed in the other, and Tag with them.
 */
#include "index/ShownRows.h"

#include "index/Varint.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>

#include <cstring>
#include <type_traits>

namespace demoindex {

namespace {

// "RcS2": the layout below; another layout is another tag.
constexpr std::uint32_t Tag = 0x32536352;

class Writer {
public:
    // Copies the value's bytes in the machine's own byte order with no padding between values, so
    // the argument's type is part of the format.
    template <typename T>
    void put(T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // Splits v into groups of seven bits, lowest first: 300 becomes 0xAC 0x02. The cast to char
    // drops the bits above the eighth, which the shift then brings down.
    void putVarint(std::uint32_t v)
    {
        while (v >= 0x80) {
            out.append(char(v | 0x80));
            v >>= 7;
        }
        out.append(char(v));
    }
    QByteArray out;
};

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : p(bytes.data()), end(bytes.data() + bytes.size()) {}
    template <typename T>
    bool get(T& value)
    {
        if (end - p < qsizetype(sizeof value))
            return false;
        // Texts and names of varying length come before the value, so p may be unaligned and
        // cannot be read through a T pointer.
        std::memcpy(&value, p, sizeof value);
        p += sizeof value;
        return true;
    }
    bool getVarint(std::uint32_t& v) { return readVarint(p, end, v); }
    const char* take(qsizetype n)
    {
        if (n < 0 || end - p < n)
            return nullptr;
        const char* at = p;
        p += n;
        return at;
    }
    bool atEnd() const { return p == end; }

private:
    const char* p;
    const char* end;
};

constexpr int TextsPerRow = 1 + DemoColumnCount; // the caption, then the columns

} // namespace

QByteArray RowPresentation()
{
    const QLocale locale = QLocale::system();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // The offset is the one in force now, so a daylight saving change gives another value (3600 to
    // 7200, say) though the zone's id stays the same.
    return "rows 1|" + locale.name().toUtf8() + '|' + locale.dateFormat(QLocale::ShortFormat).toUtf8() + '|' +
           locale.timeFormat(QLocale::LongFormat).toUtf8() + '|' + zone.id() + '|' +
           QByteArray::number(zone.offsetFromUtc(QDateTime::currentDateTimeUtc()));
}

QByteArray EncodeShownRows(const std::vector<ShownRow>& rows)
{
    // The texts once each: rows share their texts (the same map, location, version...), so
    // a text is looked up by its data first, the column's text of the row before.
    std::vector<const QString*> texts;
    // Keyed by buffer address, so equal texts in separate buffers are stored twice. The addresses
    // stay valid because rows keeps the texts alive throughout.
    QHash<const void*, std::uint32_t> byData;
    std::vector<std::uint32_t> refs;
    refs.reserve(rows.size() * TextsPerRow);
    std::array<const void*, TextsPerRow> lastData{};
    std::array<std::uint32_t, TextsPerRow> lastRef{};
    for (const ShownRow& r : rows) {
        for (int t = 0; t < TextsPerRow; ++t) {
            const QString& text = t == 0 ? r.entry.Caption : r.entry.Columns[std::size_t(t - 1)];
            const void* data = text.isNull() ? nullptr : text.constData();
            std::uint32_t ref;
            if (!texts.empty() && data == lastData[std::size_t(t)]) {
                ref = lastRef[std::size_t(t)];
            } else {
                auto it = byData.constFind(data);
                // One address can begin two strings of different lengths, so the text is compared
                // too. A mismatch adds a table entry and points the address at it; references
                // given out before keep their index.
                if (it == byData.cend() || *texts[*it] != text) {
                    it = byData.insert(data, std::uint32_t(texts.size()));
                    texts.push_back(&text);
                }
                ref = *it;
            }
            lastData[std::size_t(t)] = data;
            lastRef[std::size_t(t)] = ref;
            refs.push_back(ref);
        }
    }
    Writer w;
    w.out.reserve(qsizetype(rows.size()) * 160 + 64);
    w.put(Tag);
    w.put(std::uint32_t(texts.size()));
    for (const QString* text : texts) {
        w.put(std::uint32_t(text->size()));
        w.out.append(reinterpret_cast<const char*>(text->utf16()), text->size() * 2);
    }
    w.put(std::uint32_t(rows.size()));
    std::size_t next = 0;
    for (const ShownRow& r : rows) {
        const StoredDemo& s = r.stored;
        w.put(std::uint32_t(s.name.size()));
        w.out.append(s.name);
        w.out.append('\0'); // so a name taken in place ends as a C string does
        w.put(s.id);
        w.put(s.stamp.size);
        w.put(s.stamp.modifiedNs);
        w.put(s.stamp.changedNs);
        w.put(s.stamp.inode);
        w.put(s.stamp.device);
        // Five booleans in one byte: a settled regular file on disk gives 1 + 4 = 5. The icon is
        // reduced to pak or not, so another icon reads back as IconDiskDemo.
        w.put(std::uint8_t((s.stamp.regular ? 1 : 0) | (s.stamp.directory ? 2 : 0) | (s.settled ? 4 : 0) |
                           (s.contentSettled ? 8 : 0) | (r.entry.ImageIndex == IconPakDemo ? 16 : 0)));
        w.put(std::int32_t(s.state));
        w.put(s.durationMs);
        w.put(s.rowSize);
        w.put(r.entry.DurationMs);
        for (int t = 0; t < TextsPerRow; ++t)
            w.put(refs[next++]);
        // Counts characters, not bytes, as a varint here takes one to five bytes.
        w.put(std::uint32_t(r.key.size()));
        for (char32_t c : r.key)
            w.putVarint(std::uint32_t(c));
    }
    return w.out;
}

std::optional<std::vector<ShownRow>> DecodeShownRows(QByteArrayView bytes, bool namesInPlace)
{
    Reader r(bytes);
    std::uint32_t tag = 0, textCount = 0, rowCount = 0;
    // A text takes at least four bytes for its length, so a count above the blob's size is false
    // and is refused before it can drive the reserve. The row count and key size below are bounded
    // likewise.
    if (!r.get(tag) || tag != Tag || !r.get(textCount) || textCount > std::uint32_t(bytes.size()))
        return std::nullopt;
    std::vector<QString> texts;
    texts.reserve(textCount);
    for (std::uint32_t i = 0; i < textCount; ++i) {
        std::uint32_t size = 0;
        if (!r.get(size))
            return std::nullopt;
        // The size counts UTF-16 units: a text of 5 occupies 10 bytes.
        const char* data = r.take(qsizetype(size) * 2);
        if (!data)
            return std::nullopt;
        QString text(qsizetype(size), Qt::Uninitialized);
        std::memcpy(text.data(), data, std::size_t(size) * 2);
        texts.push_back(std::move(text));
    }
    if (!r.get(rowCount) || rowCount > std::uint32_t(bytes.size()))
        return std::nullopt;
    std::vector<ShownRow> rows(rowCount);
    for (ShownRow& row : rows) {
        StoredDemo& s = row.stored;
        std::uint32_t nameSize = 0;
        if (!r.get(nameSize))
            return std::nullopt;
        const char* name = r.take(qsizetype(nameSize) + 1);
        if (!name || name[nameSize] != '\0')
            return std::nullopt;
        s.name = namesInPlace ? QByteArray::fromRawData(name, qsizetype(nameSize)) : QByteArray(name, qsizetype(nameSize));
        std::uint8_t flags = 0;
        std::int32_t state = 0;
        if (!r.get(s.id) || !r.get(s.stamp.size) || !r.get(s.stamp.modifiedNs) || !r.get(s.stamp.changedNs) ||
            !r.get(s.stamp.inode) || !r.get(s.stamp.device) || !r.get(flags) || !r.get(state) ||
            !r.get(s.durationMs) || !r.get(s.rowSize) || !r.get(row.entry.DurationMs))
            return std::nullopt;
        // Checked before the cast to ReadState; a state numbered above Unreadable makes the whole
        // blob be refused.
        if (state < 0 || state > int(ReadState::Unreadable))
            return std::nullopt;
        s.stamp.regular = flags & 1;
        s.stamp.directory = flags & 2;
        s.settled = flags & 4;
        s.contentSettled = flags & 8;
        s.state = ReadState(state);
        row.entry.ImageIndex = flags & 16 ? IconPakDemo : IconDiskDemo;
        row.entry.IndexId = s.id;
        // Assigning from the table shares its buffer, so rows that refer to one text hold a single
        // copy.
        for (int t = 0; t < TextsPerRow; ++t) {
            std::uint32_t ref = 0;
            if (!r.get(ref) || ref >= texts.size())
                return std::nullopt;
            (t == 0 ? row.entry.Caption : row.entry.Columns[std::size_t(t - 1)]) = texts[ref];
        }
        std::uint32_t keySize = 0;
        if (!r.get(keySize) || keySize > std::uint32_t(bytes.size()))
            return std::nullopt;
        row.key.resize(keySize);
        for (char32_t& c : row.key) {
            std::uint32_t v = 0;
            if (!r.getVarint(v))
                return std::nullopt;
            c = char32_t(v);
        }
    }
    // Leftover bytes mean that counts and content disagree, so the result is dropped although the
    // rows decoded.
    if (!r.atEnd())
        return std::nullopt;
    return rows;
}

} // namespace demoindex
