/*
 * Packs a list of catalogue rows into one byte blob, reads such a blob back, and makes a changed
 * copy of it with some rows replaced. For writing, places are told first, then the rows found in
 * them, and encode joins these by row id with the catalogue's entries. In the blob come the tag,
 * the pak directories, the shared texts, the places with their row numbers and stamps, then the
 * rows, which name their texts by number. The reader's read checks the whole blob and must return
 * true before entry, stampsOf or patched are used, since these index without checks. It keeps
 * pointers into the blob, so those bytes must stay alive and unchanged meanwhile.
 */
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

// Folds the sign into the lowest bit so that small negative numbers stay short as varints: 0, -1,
// 1, -2 become 0, 1, 2, 3.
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
    // Makes sure n bytes can be written from the cursor on. m_bytes is sized ahead of what is
    // written, and m_at alone tells how much of it counts. Growing at least twofold keeps repeated
    // small requests cheap.
    void room(qsizetype n)
    {
        if (m_bytes.size() - m_at < n)
            m_bytes.resize(std::max(m_bytes.size() * 2, m_at + n));
    }
    void varint(std::uint64_t v)
    {
        char* p = m_bytes.data() + m_at;
        // Seven bits a byte, lowest first, the high bit set while more follow: 300 becomes AC 02.
        // A 64-bit value takes at most ten bytes, a 32-bit one five, and the room sums count on
        // that.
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
    // A row's stamp (room for 51 bytes made).
    void stamp(const std::optional<platform::FileStamp>& s)
    {
        // A missing stamp is a single zero byte. StampKept keeps a present one from looking the
        // same when it is neither a regular file nor a directory. The 51 bytes are this byte and
        // five varints of up to ten.
        if (!s) {
            byte(0);
            return;
        }
        byte(char(StampKept | (s->regular ? StampRegular : 0) | (s->directory ? StampDirectory : 0)));
        varint(zigzag(s->size));
        varint(zigzag(s->modifiedNs));
        varint(zigzag(s->changedNs));
        varint(s->inode);
        varint(s->device);
    }
    // A row up to its texts: its place, file name, id, estimated seconds, exact time, icon and
    // caption (room made here).
    void rowHead(std::uint32_t place, const QByteArray& name, const DemoEntry& e, std::int64_t size)
    {
        // The last term is for the text numbers, up to five bytes a column, which callers write
        // right after this head without asking for room again.
        room(8 * 10 + name.size() + e.Caption.size() * 2 + DemoColumnCount * 5);
        varint(place);
        varint(std::uint64_t(name.size()));
        bytes(name.constData(), name.size());
        varint(std::uint64_t(e.IndexId));
        varint(std::uint64_t(std::max<std::int64_t>(0, DemoRowSeconds(e.Caption, size))));
        // Shifted by one so that -1 fits an unsigned varint: -1 is kept as 0, and 1500 as 1501.
        // Anything below -1 is kept as -1; entry() takes the one off again.
        varint(std::uint64_t(std::max<std::int64_t>(-1, e.DurationMs) + 1));
        byte(char(e.ImageIndex == IconPakDemo ? 1 : 0));
        varint(std::uint64_t(e.Caption.size()));
        bytes(e.Caption.utf16(), e.Caption.size() * 2);
    }
    // Cuts off the room that was made but not written and gives the buffer away, so nothing may be
    // written through this Out afterwards.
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

// A cursor over the bytes from p to end. byte and bytes fail rather than pass the end; callers
// that move p themselves, as over UTF-16 text, must check the length first.
class Reader {
public:
    Reader(const char* from, const char* end) : p(from), end(end) {}
    bool varint(std::uint64_t& v) { return readVarint(p, end, v); }
    bool bytes(QByteArrayView& out)
    {
        std::uint64_t n = 0;
        // Compares the length with what is left before moving the pointer, so a huge length cannot
        // wrap it. The view handed out points into the source; nothing is copied.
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

// The number returned is the place's position in m_places, which row() takes and the blob's rows
// store.
std::uint32_t ShownCatalogueWriter::place(const QByteArray& path, bool pak)
{
    m_places.push_back({path, pak});
    return std::uint32_t(m_places.size() - 1);
}

void ShownCatalogueWriter::row(std::int64_t id, std::uint32_t place, const QByteArray& name, std::int64_t size,
                               const platform::FileStamp* stamp)
{
    // The id is used directly as an index into m_byId. An id outside this range is dropped, and
    // encode then gives up on a list that holds it.
    if (id <= 0 || id > std::int64_t(1) << 40)
        return;
    if (std::size_t(id) >= m_byId.size())
        m_byId.resize(std::max<std::size_t>(std::size_t(id) + 1, m_byId.size() * 2));
    // told separates filled slots from the blank ones resize makes. m_walked counts across all
    // places, so its order also holds within each one. A second call for the same id replaces the
    // first.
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
    // Rows are packed into a buffer of their own because packing them is what numbers the texts,
    // yet the texts stand before the rows in the blob.
    Out rows;
    rows.room(qsizetype(list.size()) * 96);
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> walk(m_places.size()); // (walk, row)
    for (int i = 0; i < list.size(); ++i) {
        const DemoEntry& e = list[i];
        const std::int64_t id = e.IndexId;
        // One entry that row() was not told of makes the whole result empty, since its place and
        // file name are unknown.
        if (id <= 0 || std::size_t(id) >= m_byId.size() || !m_byId[std::size_t(id)].told)
            return QByteArray();
        const Origin& o = m_byId[std::size_t(id)];
        walk[o.place].emplace_back(o.walk, std::uint32_t(i));
        rows.rowHead(o.place, o.name, e, o.size);
        for (std::size_t t = 0; t < DemoColumnCount; ++t) {
            const QString& text = e.Columns[t];
            // Null texts share the null key, which keeps them apart from empty ones, whose data
            // pointer is not null.
            const void* data = text.isNull() ? nullptr : text.constData();
            std::uint32_t ref;
            // Neighbouring rows often share a column's text, so the previous row's number is tried
            // before the hash.
            if (i > 0 && data == lastData[t] && data) {
                ref = lastRef[t];
            } else {
                auto found = byData.constFind(data);
                // One data, one text: the catalogue holds every text while this runs.
                if (found == byData.cend() || textSizes[*found] != text.size()) {
                    // Data met again with another length gets a new number and takes over the key.
                    // Rows already written keep the old number, whose text stays in the list.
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
    // Counts the rows too, as they are appended to this buffer at the end. The 11 bytes added for
    // each text are its length varint and its null flag.
    out.room(rows.size() + textBytes + pakDirs.size() + qsizetype(m_places.size()) * 16 + qsizetype(list.size()) * 5 + 64);
    // The tag and the UTF-16 texts are written in the machine's own byte order, so a machine of
    // the other order finds a different tag and refuses the blob.
    out.bytes(&Tag, sizeof Tag);
    out.varint(std::uint64_t(pakDirs.size()));
    out.bytes(pakDirs.constData(), pakDirs.size());
    out.varint(texts.size());
    for (const QString* text : texts) {
        out.varint(std::uint64_t(text->size()));
        out.bytes(text->utf16(), text->size() * 2);
        // A null and an empty text both have length 0; only this byte tells them apart when read.
        out.byte(char(text->isNull() ? 1 : 0));
    }
    out.varint(m_places.size());
    for (std::size_t p = 0; p < m_places.size(); ++p) {
        out.room(m_places[p].path.size() + 32);
        out.byte(char(m_places[p].pak ? 1 : 0));
        out.varint(std::uint64_t(m_places[p].path.size()));
        out.bytes(m_places[p].path.constData(), m_places[p].path.size());
        // Sorting by the walk number brings back the order row() was called in: list rows 0 and 1
        // told as walk 7 and 3 are written as 1, 0.
        std::sort(walk[p].begin(), walk[p].end());
        out.varint(walk[p].size());
        out.room(qsizetype(walk[p].size()) * 5);
        for (const auto& [order, row] : walk[p])
            out.varint(row);
        // The rows' stamps in the same order, behind their length (a listing skips them).
        Out stamps;
        // Rows in a pak get no stamps: the block stays empty, which stampsOf expects of a pak
        // place.
        if (!m_places[p].pak) {
            stamps.room(qsizetype(walk[p].size()) * 51);
            for (const auto& [order, row] : walk[p]) {
                const Origin& o = m_byId[std::size_t(list[int(row)].IndexId)];
                stamps.stamp(o.stamped ? std::optional(o.stamp) : std::nullopt);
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

// Returns false on the first thing that does not fit, leaving the members partly filled, so after
// a false nothing else may be called until another read succeeds.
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
    m_start = blob.constData();
    // The pak directories must match byte for byte; a blob made with others is refused even when
    // it is well formed.
    if (tag != Tag || !r.bytes(dirs) || dirs != QByteArrayView(pakDirs))
        return false;
    m_textCount = r.p;
    // Each text takes more than one byte, so a count above the blob's size cannot be right.
    // Checking this first keeps a damaged count from reserving huge memory; the other counts are
    // held to the same limit.
    if (!r.varint(count) || count > std::uint64_t(blob.size()))
        return false;
    m_texts.reserve(std::size_t(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t size = 0;
        std::uint8_t null = 0;
        // Divides what is left instead of doubling size, which could overflow and pass the check.
        if (!r.varint(size) || size > std::uint64_t(r.end - r.p) / 2)
            return false;
        const char* data = r.p;
        r.p += size * 2;
        if (!r.byte(null))
            return false;
        QString text;
        if (!null) {
            text = QString(qsizetype(size), Qt::Uninitialized);
            // Copied rather than pointed at: the text can start at an odd address, and the QString
            // then owns its characters.
            std::memcpy(text.data(), data, std::size_t(size) * 2);
        }
        m_texts.push_back(std::move(text));
    }
    std::uint64_t placeCount = 0;
    m_placeCount = r.p;
    if (!r.varint(placeCount) || placeCount > std::uint64_t(blob.size()))
        return false;
    m_places.resize(std::size_t(placeCount));
    m_placeAt.clear();
    m_stampsAt.clear();
    for (Place& place : m_places) {
        // Marks where each place begins and, below, where its stamp block begins, so patched can
        // copy the bytes between unchanged.
        m_placeAt.push_back(r.p);
        std::uint8_t pak = 0;
        std::uint64_t rows = 0;
        if (!r.byte(pak) || !r.bytes(place.path) || !r.varint(rows) || rows > std::uint64_t(blob.size()))
            return false;
        place.pak = pak != 0;
        place.rows.resize(std::size_t(rows));
        for (std::uint32_t& row : place.rows) {
            std::uint64_t v = 0;
            // Only the width can be checked here; whether the row exists is checked at the end,
            // once the rows are read.
            if (!r.varint(v) || v > 0xFFFFFFFFu)
                return false;
            row = std::uint32_t(v);
        }
        m_stampsAt.push_back(r.p);
        if (!r.bytes(place.stamps))
            return false;
    }
    std::uint64_t rowCount = 0;
    m_rowCount = r.p;
    if (!r.varint(rowCount) || rowCount > std::uint64_t(blob.size()))
        return false;
    m_rows.resize(std::size_t(rowCount));
    for (Row& row : m_rows) {
        row.begin = r.p;
        std::uint64_t place = 0, id = 0, v = 0;
        std::uint8_t icon = 0;
        if (!r.varint(place) || place >= placeCount || !r.bytes(row.name) || !r.varint(id) || id == 0 ||
            id > std::uint64_t(INT64_MAX))
            return false;
        row.id = std::int64_t(id);
        // rest is where entry() starts reading: after the place, name and id, which are already
        // taken out here.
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
    // Bytes left over mean the blob is not what the counts said, so it is refused like one cut
    // short.
    if (r.p != r.end)
        return false;
    for (const Place& place : m_places)
        for (const std::uint32_t row : place.rows)
            if (row >= m_rows.size())
                return false;
    m_end = r.end;
    return true;
}

// Unpacks a place's stamps, the nth for the nth of its rows; a row without one stays nullopt. Read
// leaves the block's content unchecked, so this can still return false.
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

// Copies the blob with the patched rows packed anew and everything else taken over byte for byte.
// Each patch's row must exist, and patches must come in rising row order with no row twice, since
// the copying only moves forward. The row's place and file name stay as they were; the rest comes
// from the patch.
QByteArray ShownCatalogueReader::patched(const std::vector<Patch>& patches) const
{
    // The shared texts of the new rows: found among the kept ones by value, else added.
    QHash<QString, std::uint32_t> byText;
    // QString compares null and empty as equal, so a null text cannot be a key of byText beside
    // the empty one and its number is kept here.
    std::int64_t nullText = -1;
    for (std::size_t t = 0; t < m_texts.size(); ++t) {
        if (m_texts[t].isNull())
            nullText = nullText < 0 ? std::int64_t(t) : nullText;
        else
            byText.insert(m_texts[t], std::uint32_t(t));
    }
    std::vector<const QString*> added;
    const auto refOf = [&](const QString& text) -> std::uint32_t {
        if (text.isNull()) {
            if (nullText < 0) {
                nullText = std::int64_t(m_texts.size() + added.size());
                added.push_back(&text);
            }
            return std::uint32_t(nullText);
        }
        const auto found = byText.constFind(text);
        if (found != byText.cend())
            return *found;
        // New texts are numbered after the kept ones, so the numbers in unpatched rows stay right:
        // with 40 kept texts the first new one is 40. Texts no longer used are kept too.
        const auto ref = std::uint32_t(m_texts.size() + added.size());
        byText.insert(text, ref);
        added.push_back(&text);
        return ref;
    };
    std::vector<QByteArray> rows;
    rows.reserve(patches.size());
    // The new stamps of each place, in walk order.
    QHash<std::uint32_t, std::vector<const Patch*>> byPlace;
    for (const Patch& p : patches) {
        Reader r(m_rows[p.row].begin, m_end);
        std::uint64_t place = 0;
        r.varint(place); // checked by read()
        Out row;
        row.rowHead(std::uint32_t(place), m_rows[p.row].name.toByteArray(), p.entry, p.size);
        for (const QString& column : p.entry.Columns)
            row.varint(refOf(column));
        rows.push_back(row.take());
        byPlace[std::uint32_t(place)].push_back(&p);
    }

    Out out;
    const qsizetype size = m_end - m_start;
    out.room(size + qsizetype(patches.size()) * 200 + 64);
    out.bytes(m_start, m_textCount - m_start);
    out.varint(m_texts.size() + added.size());
    {
        // Steps over the old text count, which was just written anew and may take a different
        // number of bytes, then copies the kept texts as they are.
        Reader r(m_textCount, m_end);
        std::uint64_t count = 0;
        r.varint(count);
        out.bytes(r.p, m_placeCount - r.p);
    }
    for (const QString* text : added) {
        out.room(text->size() * 2 + 11);
        out.varint(std::uint64_t(text->size()));
        out.bytes(text->utf16(), text->size() * 2);
        out.byte(char(text->isNull() ? 1 : 0));
    }
    const char* from = m_placeCount;
    std::vector<std::uint32_t> placesPatched;
    for (auto it = byPlace.cbegin(); it != byPlace.cend(); ++it)
        placesPatched.push_back(it.key());
    // The hash gives its keys in no set order, but the places must be copied in the blob's order.
    std::sort(placesPatched.begin(), placesPatched.end());
    for (const std::uint32_t p : placesPatched) {
        std::vector<std::optional<platform::FileStamp>> stamps;
        stampsOf(m_places[p], stamps);
        const std::vector<std::uint32_t>& walk = m_places[p].rows;
        for (const Patch* patch : byPlace[p]) {
            // A stamp's position is its row's position in the place's walk, not the row number.
            const auto at = std::find(walk.begin(), walk.end(), patch->row);
            if (at != walk.end())
                stamps[std::size_t(at - walk.begin())] = patch->stamp;
        }
        out.room(m_stampsAt[p] - from + 10);
        out.bytes(from, m_stampsAt[p] - from);
        Out chunk;
        chunk.room(qsizetype(stamps.size()) * 51);
        for (const auto& stamp : stamps)
            chunk.stamp(stamp);
        const QByteArray bytes = chunk.take();
        out.room(bytes.size() + 10);
        out.varint(std::uint64_t(bytes.size()));
        out.bytes(bytes.constData(), bytes.size());
        // Skips the old stamp block: copying goes on at the next place, or at the row count after
        // the last one.
        from = p + 1 < m_placeAt.size() ? m_placeAt[p + 1] : m_rowCount;
    }
    out.room(m_rowCount - from);
    out.bytes(from, m_rowCount - from);
    from = m_rowCount;
    // Copies up to the patched row, writes the new one, and goes on after the old. For a patch of
    // row 2 that is the row count with rows 0 and 1, the new row, then from row 3 on. The row
    // count itself does not change.
    for (std::size_t i = 0; i < patches.size(); ++i) {
        const char* begin = m_rows[patches[i].row].begin;
        const char* end = patches[i].row + 1 < m_rows.size() ? m_rows[patches[i].row + 1].begin : m_end;
        out.room(begin - from + rows[i].size());
        out.bytes(from, begin - from);
        out.bytes(rows[i].constData(), rows[i].size());
        from = end;
    }
    out.room(m_end - from);
    out.bytes(from, m_end - from);
    return out.take();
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
    // Limits the estimate to what a 32-bit signed number holds.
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
        // QString shares its data on copy, so rows with the same text number hold one text, and
        // encode can find it again by its data.
        column = m_texts[ref];
    }
    return e;
}

} // namespace demoindex
