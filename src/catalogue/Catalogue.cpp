#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "platform/NativeNames.h"

#include <algorithm>
#include <cstdint>

Catalogue AllDemosList;

void Catalogue::clear()
{
    m_rows.clear();
}

void Catalogue::beginBuild()
{
    // A rebuild usually finds about as many demos as the build before.
    const std::size_t previous = m_rows.size();
    if (m_release.joinable())
        m_release.join();
    if (previous > 1000) {
        // The rows own nothing shared with this thread but implicitly shared texts, whose
        // counts are atomic.
        auto* rows = new std::vector<std::unique_ptr<Row>>(std::move(m_rows));
        m_release = std::jthread([rows] { delete rows; });
        m_rows.clear(); // moved from: empty
    } else {
        m_rows.clear();
    }
    m_rows.reserve(previous);
    m_building = true;
}

// A caption stands where it is shown: a name that is not UTF-8 by its display form.
static WordOrder::SortKey captionKey(const QString& caption)
{
    return WordOrder::sortKey(platform::displayName(caption));
}

void Catalogue::append(DemoEntry entry)
{
    if (!m_building) {
        insert(std::move(entry));
        return;
    }
    // The key is made when the build ends and sorts (endBuildInOrder needs none).
    m_rows.push_back(std::make_unique<Row>(Row{WordOrder::SortKey(), std::move(entry), QString(), false}));
}

const WordOrder::SortKey& Catalogue::keyOfRow(const Row& row)
{
    if (!row.keyed) {
        row.key = captionKey(row.entry.Caption);
        row.keyed = true;
    }
    return row.key;
}

void Catalogue::endBuildInOrder()
{
    m_building = false;
}

void Catalogue::append(DemoEntry entry, WordOrder::SortKey key)
{
    if (!m_building) {
        insert(std::move(entry));
        return;
    }
    m_rows.push_back(std::make_unique<Row>(Row{std::move(key), std::move(entry), QString(), true}));
}

WordOrder::SortKey Catalogue::keyOf(const QString& caption)
{
    return captionKey(caption);
}

void Catalogue::endBuild()
{
    m_building = false;
    for (const std::unique_ptr<Row>& row : m_rows)
        keyOfRow(*row);
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const std::unique_ptr<Row>& a, const std::unique_ptr<Row>& b) { return a->key < b->key; });
}

void Catalogue::endBuild(const std::function<std::uint32_t(const DemoEntry&)>& placeOf)
{
    // The order endBuild() gives: by key, equal keys in the order of appending.
    for (const std::unique_ptr<Row>& row : m_rows)
        keyOfRow(*row);
    const auto before = [&](std::uint32_t a, std::uint32_t b) {
        const int c = m_rows[a]->key.compare(m_rows[b]->key);
        return c < 0 || (c == 0 && a < b);
    };
    std::vector<std::uint64_t> known; // place << 32 | appended index
    std::vector<std::uint32_t> others;
    known.reserve(m_rows.size());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const std::uint32_t place = placeOf ? placeOf(m_rows[i]->entry) : NoPlace;
        if (place == NoPlace)
            others.push_back(std::uint32_t(i));
        else
            known.push_back(std::uint64_t(place) << 32 | i);
    }
    if (known.size() < m_rows.size() / 2) {
        endBuild();
        return;
    }
    std::sort(known.begin(), known.end());
    std::vector<std::uint32_t> order(known.size());
    for (std::size_t i = 0; i < known.size(); ++i)
        order[i] = std::uint32_t(known[i]);
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (!before(order[i - 1], order[i])) {
            endBuild(); // the known places no longer hold (another locale, a renamed demo...)
            return;
        }
    }
    std::sort(others.begin(), others.end(), before);
    std::vector<std::uint32_t> merged(m_rows.size());
    std::merge(order.begin(), order.end(), others.begin(), others.end(), merged.begin(), before);
    std::vector<std::unique_ptr<Row>> rows(m_rows.size());
    for (std::size_t i = 0; i < merged.size(); ++i)
        rows[i] = std::move(m_rows[merged[i]]);
    m_rows = std::move(rows);
    m_building = false;
}

std::size_t Catalogue::upperBound(const WordOrder::SortKey& key) const
{
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), key,
                                     [](const WordOrder::SortKey& k, const std::unique_ptr<Row>& r) { return k < keyOfRow(*r); });
    return static_cast<std::size_t>(it - m_rows.begin());
}

int Catalogue::insert(DemoEntry entry)
{
    WordOrder::SortKey key = captionKey(entry.Caption);
    const std::size_t at = upperBound(key);
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_unique<Row>(Row{std::move(key), std::move(entry), QString(), true}));
    return static_cast<int>(at);
}

void Catalogue::removeAt(int index)
{
    if (index < 0 || index >= size())
        return;
    m_rows.erase(m_rows.begin() + index);
}

int Catalogue::rename(int index, const QString& caption)
{
    if (index < 0 || index >= size())
        return -1;
    DemoEntry entry = std::move(m_rows[static_cast<std::size_t>(index)]->entry);
    m_rows.erase(m_rows.begin() + index);
    entry.Caption = caption;
    return insert(std::move(entry));
}

void Catalogue::setDurations(const QHash<std::int64_t, std::int64_t>& durationMsById)
{
    if (durationMsById.isEmpty())
        return;
    for (const std::unique_ptr<Row>& row : m_rows) {
        if (row->entry.IndexId == 0)
            continue;
        const auto found = durationMsById.constFind(row->entry.IndexId);
        if (found != durationMsById.cend())
            row->entry.DurationMs = *found;
    }
}

int Catalogue::indexOf(const QString& caption, const QString& location) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const DemoEntry& e = m_rows[i]->entry;
        if (e.Caption == caption && e.column(ColLocation) == location)
            return static_cast<int>(i);
    }
    return -1;
}

int Catalogue::findPrefix(const QString& prefix) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (platform::displayName(m_rows[i]->entry.Caption).startsWith(prefix, Qt::CaseInsensitive))
            return static_cast<int>(i);
    return -1;
}

void Catalogue::keysFor(const QString& demosDir) const
{
    if (demosDir == m_keysDir)
        return;
    for (const auto& row : m_rows)
        row->foldedKey.clear();
    m_keyFronts.clear();
    m_keysDir = demosDir;
}

const QString& Catalogue::foldedFrontOf(const QString& location) const
{
    auto front = m_keyFronts.constFind(location);
    if (front == m_keyFronts.cend())
        front = m_keyFronts.insert(location, DemoKey(location, QString(), m_keysDir).toCaseFolded());
    return *front;
}

const QString& Catalogue::foldedKeyOf(int index, const QString& demosDir) const
{
    keysFor(demosDir);
    const Row& row = *m_rows[static_cast<std::size_t>(index)];
    if (row.foldedKey.isEmpty()) {
        // A key is its location's part (DemoKey of an empty caption) and the caption's KeyName;
        // case folding goes character by character, so the parts fold apart.
        row.foldedKey = foldedFrontOf(row.entry.column(ColLocation)) + KeyName(row.entry.Caption).toCaseFolded();
    }
    return row.foldedKey;
}

std::vector<int> Catalogue::rowsWithFoldedKeys(const QSet<QString>& foldedKeys, const QString& demosDir) const
{
    std::vector<int> out;
    if (foldedKeys.isEmpty())
        return out;
    keysFor(demosDir);
    // A location's part of a key is empty (the demos folder), ends in '\\' (a folder) or in
    // '_' (a pak): the parts of the wanted keys that end there are all the locations they
    // can come from.
    QSet<QString> fronts{QString()};
    for (const QString& key : foldedKeys)
        for (qsizetype i = 0; i < key.size(); ++i)
            if (key[i] == QLatin1Char('\\') || key[i] == QLatin1Char('_'))
                fronts.insert(key.left(i + 1));
    // Rows share their location's text: each text is looked at once.
    QHash<const void*, bool> wantedLocation;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const QString& location = m_rows[i]->entry.column(ColLocation);
        auto known = wantedLocation.constFind(location.constData());
        if (known == wantedLocation.cend())
            known = wantedLocation.insert(location.constData(), fronts.contains(foldedFrontOf(location)));
        if (*known && foldedKeys.contains(foldedKeyOf(int(i), demosDir)))
            out.push_back(int(i));
    }
    return out;
}
