#include "catalogue/Catalogue.h"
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
    m_rows.clear();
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
    WordOrder::SortKey key = captionKey(entry.Caption);
    m_rows.push_back(Row{std::move(key), std::move(entry)});
}

void Catalogue::endBuild()
{
    m_building = false;
    // Sort an index by the precomputed keys, then move every row once into its place.
    std::vector<std::uint32_t> order(m_rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return m_rows[a].key < m_rows[b].key; });
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (std::uint32_t i : order)
        sorted.push_back(std::move(m_rows[i]));
    m_rows = std::move(sorted);
}

std::size_t Catalogue::upperBound(const WordOrder::SortKey& key) const
{
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), key,
                                     [](const WordOrder::SortKey& k, const Row& r) { return k < r.key; });
    return static_cast<std::size_t>(it - m_rows.begin());
}

int Catalogue::insert(DemoEntry entry)
{
    WordOrder::SortKey key = captionKey(entry.Caption);
    const std::size_t at = upperBound(key);
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), Row{std::move(key), std::move(entry)});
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
    DemoEntry entry = std::move(m_rows[static_cast<std::size_t>(index)].entry);
    m_rows.erase(m_rows.begin() + index);
    entry.Caption = caption;
    return insert(std::move(entry));
}

void Catalogue::setDurations(const QHash<std::int64_t, std::int64_t>& durationMsById)
{
    if (durationMsById.isEmpty())
        return;
    for (Row& row : m_rows) {
        if (row.entry.IndexId == 0)
            continue;
        const auto found = durationMsById.constFind(row.entry.IndexId);
        if (found != durationMsById.cend())
            row.entry.DurationMs = *found;
    }
}

int Catalogue::indexOf(const QString& caption, const QString& location) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const DemoEntry& e = m_rows[i].entry;
        if (e.Caption == caption && e.column(ColLocation) == location)
            return static_cast<int>(i);
    }
    return -1;
}

int Catalogue::findPrefix(const QString& prefix) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (platform::displayName(m_rows[i].entry.Caption).startsWith(prefix, Qt::CaseInsensitive))
            return static_cast<int>(i);
    return -1;
}
