#include "index/ShownCatalogue.h"

#include "index/Varint.h"

#include "catalogue/CatalogueBuilder.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace demoindex {

namespace {

// "RcC2": the layout below; another layout is another tag.
constexpr std::uint32_t Tag = 0x32436352;

// A stamp's flags byte: kept, a regular file, a directory.
enum : std::uint8_t { StampKept = 1, StampRegular = 2, StampDirectory = 4 };

std::uint64_t zigzag(std::int64_t v)
{
    return (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63);
}
std::int64_t unzigzag(std::uint64_t u)
{
    return std::int64_t(u >> 1) ^ -std::int64_t(u & 1);
}

// Bytes written through a cursor into room made beforehand (room), no check per byte.
class Out {
public:
    void room(qsizetype n)
    {
        if (m_bytes.size() - m_at < n)
            m_bytes.resize(std::max(m_bytes.size() * 2, m_at + n));
    }
    void varint(std::uint64_t v)
    {
        char* p = m_bytes.data() + m_at;
        while (v >= 0x80) {
            *p++ = char(v | 0x80);
            v >>= 7;
        }
        *p++ = char(v);
        m_at = p - m_bytes.data();
    }
    void byte(char c) { m_bytes.data()[m_at++] = c; }
    void bytes(const void* data, qsizetype n)
    {
        std::memcpy(m_bytes.data() + m_at, data, std::size_t(n));
        m_at += n;
    }
    QByteArray take()
    {
        m_bytes.truncate(m_at);
        return std::move(m_bytes);
    }
    qsizetype size() const { return m_at; }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

class Reader {
public:
    Reader(const char* from, const char* end) : p(from), end(end) {}
    bool varint(std::uint64_t& v) { return readVarint(p, end, v); }
    bool bytes(QByteArrayView& out)
    {
        std::uint64_t n = 0;
        if (!varint(n) || n > std::uint64_t(end - p))
            return false;
        out = QByteArrayView(p, qsizetype(n));
        p += n;
        return true;
    }
    bool byte(std::uint8_t& b)
    {
        if (p == end)
            return false;
        b = static_cast<std::uint8_t>(*p++);
        return true;
    }
    const char* p;
    const char* end;
};

} // namespace

std::uint32_t ShownCatalogueWriter::place(const QByteArray& path, bool pak)
{
    m_places.push_back({path, pak});
    return std::uint32_t(m_places.size() - 1);
}

void ShownCatalogueWriter::row(std::int64_t id, std::uint32_t place, const QByteArray& name, std::int64_t size,
                               const platform::FileStamp* stamp)
{
    if (id <= 0 || id > std::int64_t(1) << 40)
        return;
    if (std::size_t(id) >= m_byId.size())
        m_byId.resize(std::max<std::size_t>(std::size_t(id) + 1, m_byId.size() * 2));
    m_byId[std::size_t(id)] = {place, m_walked++, name, size, true, stamp != nullptr,
                               stamp ? *stamp : platform::FileStamp()};
}

QByteArray ShownCatalogueWriter::encode(const Catalogue& list, const QByteArray& pakDirs) const
{
    // A row's caption is its own; its column texts are shared with other rows (the same
    // map, location, version...): each shared text is kept once, found by its data (a text
    // equal to another but not shared with it is kept again: cheaper than hashing texts).
    QHash<const void*, std::uint32_t> byData;
    std::vector<const QString*> texts;
    std::vector<qsizetype> textSizes;
    std::array<const void*, DemoColumnCount> lastData{};
    std::array<std::uint32_t, DemoColumnCount> lastRef{};
    Out rows;
    rows.room(qsizetype(list.size()) * 96);
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> walk(m_places.size()); // (walk, row)
    for (int i = 0; i < list.size(); ++i) {
        const DemoEntry& e = list[i];
        const std::int64_t id = e.IndexId;
        if (id <= 0 || std::size_t(id) >= m_byId.size() || !m_byId[std::size_t(id)].told)
            return QByteArray();
        const Origin& o = m_byId[std::size_t(id)];
        walk[o.place].emplace_back(o.walk, std::uint32_t(i));
        rows.room(8 * 10 + o.name.size() + e.Caption.size() * 2 + DemoColumnCount * 5);
        rows.varint(o.place);
        rows.varint(std::uint64_t(o.name.size()));
        rows.bytes(o.name.constData(), o.name.size());
        rows.varint(std::uint64_t(id));
        rows.varint(std::uint64_t(std::max<std::int64_t>(0, DemoRowSeconds(e.Caption, o.size))));
        rows.varint(std::uint64_t(std::max<std::int64_t>(-1, e.DurationMs) + 1));
        rows.byte(char(e.ImageIndex == IconPakDemo ? 1 : 0));
        rows.varint(std::uint64_t(e.Caption.size()));
        rows.bytes(e.Caption.utf16(), e.Caption.size() * 2);
        for (std::size_t t = 0; t < DemoColumnCount; ++t) {
            const QString& text = e.Columns[t];
            const void* data = text.isNull() ? nullptr : text.constData();
            std::uint32_t ref;
            if (i > 0 && data == lastData[t] && data) {
                ref = lastRef[t];
            } else {
                auto found = byData.constFind(data);
                // One data, one text: the catalogue holds every text while this runs.
                if (found == byData.cend() || textSizes[*found] != text.size()) {
                    found = byData.insert(data, std::uint32_t(texts.size()));
                    texts.push_back(&text);
                    textSizes.push_back(text.size());
                }
                ref = *found;
            }
            lastData[t] = data;
            lastRef[t] = ref;
            rows.varint(ref);
        }
    }
    Out out;
    qsizetype textBytes = 0;
    for (const QString* text : texts)
        textBytes += text->size() * 2 + 11;
    out.room(rows.size() + textBytes + pakDirs.size() + qsizetype(m_places.size()) * 16 + qsizetype(list.size()) * 5 + 64);
    out.bytes(&Tag, sizeof Tag);
    out.varint(std::uint64_t(pakDirs.size()));
    out.bytes(pakDirs.constData(), pakDirs.size());
    out.varint(texts.size());
    for (const QString* text : texts) {
        out.varint(std::uint64_t(text->size()));
        out.bytes(text->utf16(), text->size() * 2);
        out.byte(char(text->isNull() ? 1 : 0));
    }
    out.varint(m_places.size());
    for (std::size_t p = 0; p < m_places.size(); ++p) {
        out.room(m_places[p].path.size() + 32);
        out.byte(char(m_places[p].pak ? 1 : 0));
        out.varint(std::uint64_t(m_places[p].path.size()));
        out.bytes(m_places[p].path.constData(), m_places[p].path.size());
        std::sort(walk[p].begin(), walk[p].end());
        out.varint(walk[p].size());
        out.room(qsizetype(walk[p].size()) * 5);
        for (const auto& [order, row] : walk[p])
            out.varint(row);
        // The rows' stamps in the same order, behind their length (a listing skips them).
        Out stamps;
        if (!m_places[p].pak) {
            stamps.room(qsizetype(walk[p].size()) * 51);
            for (const auto& [order, row] : walk[p]) {
                const Origin& o = m_byId[std::size_t(list[int(row)].IndexId)];
                if (!o.stamped) {
                    stamps.byte(0);
                    continue;
                }
                stamps.byte(char(StampKept | (o.stamp.regular ? StampRegular : 0) |
                                 (o.stamp.directory ? StampDirectory : 0)));
                stamps.varint(zigzag(o.stamp.size));
                stamps.varint(zigzag(o.stamp.modifiedNs));
                stamps.varint(zigzag(o.stamp.changedNs));
                stamps.varint(o.stamp.inode);
                stamps.varint(o.stamp.device);
            }
        }
        const QByteArray stampBytes = stamps.take();
        out.room(stampBytes.size() + 10);
        out.varint(std::uint64_t(stampBytes.size()));
        out.bytes(stampBytes.constData(), stampBytes.size());
    }
    out.varint(std::uint64_t(list.size()));
    QByteArray encoded = out.take();
    encoded.append(rows.take());
    return encoded;
}

bool ShownCatalogueReader::read(const QByteArray& blob, const QByteArray& pakDirs)
{
    m_texts.clear();
    m_places.clear();
    m_rows.clear();
    Reader r(blob.constData(), blob.constData() + blob.size());
    std::uint32_t tag = 0;
    if (blob.size() < qsizetype(sizeof tag))
        return false;
    std::memcpy(&tag, r.p, sizeof tag);
    r.p += sizeof tag;
    QByteArrayView dirs;
    std::uint64_t count = 0;
    if (tag != Tag || !r.bytes(dirs) || dirs != QByteArrayView(pakDirs) || !r.varint(count) ||
        count > std::uint64_t(blob.size()))
        return false;
    m_texts.reserve(std::size_t(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t size = 0;
        std::uint8_t null = 0;
        if (!r.varint(size) || size > std::uint64_t(r.end - r.p) / 2)
            return false;
        const char* data = r.p;
        r.p += size * 2;
        if (!r.byte(null))
            return false;
        QString text;
        if (!null) {
            text = QString(qsizetype(size), Qt::Uninitialized);
            std::memcpy(text.data(), data, std::size_t(size) * 2);
        }
        m_texts.push_back(std::move(text));
    }
    std::uint64_t placeCount = 0;
    if (!r.varint(placeCount) || placeCount > std::uint64_t(blob.size()))
        return false;
    m_places.resize(std::size_t(placeCount));
    for (Place& place : m_places) {
        std::uint8_t pak = 0;
        std::uint64_t rows = 0;
        if (!r.byte(pak) || !r.bytes(place.path) || !r.varint(rows) || rows > std::uint64_t(blob.size()))
            return false;
        place.pak = pak != 0;
        place.rows.resize(std::size_t(rows));
        for (std::uint32_t& row : place.rows) {
            std::uint64_t v = 0;
            if (!r.varint(v) || v > 0xFFFFFFFFu)
                return false;
            row = std::uint32_t(v);
        }
        if (!r.bytes(place.stamps))
            return false;
    }
    std::uint64_t rowCount = 0;
    if (!r.varint(rowCount) || rowCount > std::uint64_t(blob.size()))
        return false;
    m_rows.resize(std::size_t(rowCount));
    for (Row& row : m_rows) {
        std::uint64_t place = 0, id = 0, v = 0;
        std::uint8_t icon = 0;
        if (!r.varint(place) || place >= placeCount || !r.bytes(row.name) || !r.varint(id) || id == 0 ||
            id > std::uint64_t(INT64_MAX))
            return false;
        row.id = std::int64_t(id);
        row.rest = r.p;
        std::uint64_t caption = 0;
        if (!r.varint(v) || !r.varint(v) || !r.byte(icon) || !r.varint(caption) ||
            caption > std::uint64_t(r.end - r.p) / 2)
            return false;
        r.p += caption * 2;
        for (std::size_t t = 0; t < DemoColumnCount; ++t)
            if (!r.varint(v) || v >= m_texts.size())
                return false;
    }
    if (r.p != r.end)
        return false;
    for (const Place& place : m_places)
        for (const std::uint32_t row : place.rows)
            if (row >= m_rows.size())
                return false;
    m_end = r.end;
    return true;
}

bool ShownCatalogueReader::stampsOf(const Place& place, std::vector<std::optional<platform::FileStamp>>& stamps)
{
    stamps.assign(place.rows.size(), std::nullopt);
    if (place.pak)
        return place.stamps.isEmpty();
    Reader r(place.stamps.data(), place.stamps.data() + place.stamps.size());
    for (std::optional<platform::FileStamp>& stamp : stamps) {
        std::uint8_t flags = 0;
        if (!r.byte(flags))
            return false;
        if (!(flags & StampKept))
            continue;
        std::uint64_t size = 0, modified = 0, changed = 0, inode = 0, device = 0;
        if (!r.varint(size) || !r.varint(modified) || !r.varint(changed) || !r.varint(inode) || !r.varint(device))
            return false;
        platform::FileStamp& s = stamp.emplace();
        s.size = unzigzag(size);
        s.modifiedNs = unzigzag(modified);
        s.changedNs = unzigzag(changed);
        s.inode = inode;
        s.device = device;
        s.regular = flags & StampRegular;
        s.directory = flags & StampDirectory;
    }
    return r.p == r.end;
}

DemoEntry ShownCatalogueReader::entry(std::uint32_t row, std::int64_t& seconds) const
{
    // Checked whole by read().
    Reader r(m_rows[row].rest, m_end);
    std::uint64_t estimate = 0, duration = 0, ref = 0;
    std::uint8_t icon = 0;
    r.varint(estimate);
    r.varint(duration);
    r.byte(icon);
    DemoEntry e;
    seconds = std::int64_t(std::min<std::uint64_t>(estimate, INT32_MAX));
    e.IndexId = m_rows[row].id;
    e.DurationMs = std::int64_t(duration) - 1;
    e.ImageIndex = icon ? IconPakDemo : IconDiskDemo;
    std::uint64_t caption = 0;
    r.varint(caption);
    e.Caption = QString(qsizetype(caption), Qt::Uninitialized);
    std::memcpy(e.Caption.data(), r.p, std::size_t(caption) * 2);
    r.p += caption * 2;
    for (QString& column : e.Columns) {
        r.varint(ref);
        column = m_texts[ref];
    }
    return e;
}

} // namespace demoindex
