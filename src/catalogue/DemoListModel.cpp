/*
 * Serves catalogue rows to Qt's list views and sorts them by the value a text stands for: a date,
 * a number or a word. Rows lie in slots of store_, and order_ names the slot shown at each row, so
 * sorting and moving touch only order_. Sort keys are kept per column and slot; a slot is
 * therefore not given to another row until the store is replaced or compacted, and both of those
 * drop the keys. Changes leave order_ first and free their slots afterwards. DemoSortKeys makes
 * and compares the keys, and NormalizedColumnOrder repairs a stored column order.
 */
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/Utils.h"
#include "platform/NativeNames.h"

#include <QColor>
#include <QSet>

#include <QDate>
#include <QMimeData>
#include <QTime>

#include <algorithm>
#include <numeric>

// ---------------------------------------------------------------- DemoListModel

DemoListModel::DemoListModel(QObject* parent) : QAbstractTableModel(parent)
{
    for (int c = 0; c < ListColumnCount; ++c)
        titles_[std::size_t(c)] = QString::fromLatin1(c == 0 ? CaptionColumnTitle : DemoColumnTitles[std::size_t(c - 1)]);
}

void DemoListModel::setColumnTitle(int column, const QString& title)
{
    if (column < 0 || column >= ListColumnCount || titles_[std::size_t(column)] == title)
        return;
    titles_[std::size_t(column)] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString DemoListModel::columnTitle(int column) const
{
    return column >= 0 && column < ListColumnCount ? titles_[std::size_t(column)] : QString();
}

int DemoListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int DemoListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ListColumnCount + (matchColumn_ ? 1 : 0);
}

void DemoListModel::setMatchColumn(bool shown)
{
    if (shown == matchColumn_)
        return;
    if (shown)
        beginInsertColumns({}, MatchColumn, MatchColumn);
    else
        beginRemoveColumns({}, MatchColumn, MatchColumn);
    // columnCount reads this flag, so it changes between the begin and end calls, where Qt expects
    // the count to change.
    matchColumn_ = shown;
    if (shown)
        endInsertColumns();
    else
        endRemoveColumns();
}

const QString& DemoListModel::cellText(const DemoEntry& row, int column)
{
    // Column 0 has no place in Columns, which shifts the others by one: column 8 reads text 7,
    // ColRecorded.
    return column == 0 ? row.Caption : row.column(column - 1);
}

namespace {

// A cell as it is shown and sorted. Names keep the exact bytes of the file's name; bytes
// that are not UTF-8 are shown as the characters of the old Windows code page.
QString shownText(const DemoEntry& row, int column)
{
    if (column == ColLength + 1)
        return RowLengthText(row); // the exact time once known
    const QString& text = DemoListModel::cellText(row, column);
    if (column == 0 || column == ColLocation + 1)
        return platform::displayName(text);
    return text;
}

// The grey of a Length that is still an estimate (the exact time comes from the index).
const QColor EstimatedLengthColor(128, 128, 128);

} // namespace

QVariant DemoListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const DemoEntry& entry = rowAt(static_cast<std::size_t>(index.row()));
    // The extra column has no text in Columns, so it has to be answered before shownText or
    // cellText sees its number.
    if (index.column() == MatchColumn) {
        if (role == Qt::DisplayRole)
            return entry.Match;
        if (role == Qt::ToolTipRole)
            return entry.MatchTip.isEmpty() ? entry.Match : entry.MatchTip;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return shownText(entry, index.column());
    case Qt::DecorationRole:
        if (index.column() == 0)
            return decorations_[entry.isPakDemo() ? 1 : 0];
        return {};
    case Qt::ForegroundRole:
        // A demo the engine does not play is grey as a whole; else only a Length that is
        // still an estimate.
        if (!playable(entry))
            return QColor(Qt::gray);
        if (index.column() == ColLength + 1 && RowLengthEstimated(entry))
            return EstimatedLengthColor;
        return {};
    case IconIndexRole:
        return entry.ImageIndex;
    default:
        return {};
    }
}

void DemoListModel::setEngine(game::protocols::Engine engine)
{
    if (engine == engine_)
        return;
    engine_ = engine;
    // An empty list has no last row: rowCount() - 1 would be -1 and give an invalid index. Only
    // the foreground role depends on the engine.
    if (!order_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ListColumnCount - 1), {Qt::ForegroundRole});
}

bool DemoListModel::playable(const DemoEntry& row) const
{
    // Any answer other than No counts as playable, so only a plain No greys the row.
    return demoformat::PlayableBy(engine_, row) != game::protocols::Plays::No;
}

QVariant DemoListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (section == MatchColumn)
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Match")) : QVariant();
    if (role == Qt::DisplayRole)
        return titles_[std::size_t(section)];
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return {};
}

Qt::ItemFlags DemoListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    // The caption of a demo inside a pak stays read-only even while editing is switched on.
    if (captionsEditable_ && index.column() == 0 && !row(index.row()).isPakDemo())
        f |= Qt::ItemIsEditable;
    return f;
}

// Passes the typed caption on through captionEdited and leaves the row as it is; true means only
// that the edit was taken. The row itself changes when setCaption is called.
bool DemoListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0 || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString text = value.toString();
    const QString& caption = row(index.row()).Caption;
    // The editor starts with the display form of the caption, which can differ from its real
    // characters. Closing it unchanged must not look like a rename, so both forms count as "no
    // change".
    if (text != caption && text != platform::displayName(caption))
        emit captionEdited(index.row(), text);
    return true;
}

void DemoListModel::forgetSortKeys()
{
    for (auto& keys : sortKeys_)
        keys = {};
}

// The checked access: an index at or past size() throws std::out_of_range instead of reading past
// order_.
const DemoEntry& DemoListModel::Rows::at(std::size_t i) const
{
    if (i >= size())
        throw std::out_of_range("DemoListModel::Rows::at");
    return model_->rowAt(i);
}

void DemoListModel::setRows(std::vector<DemoEntry> rows)
{
    beginResetModel();
    forgetSortKeys();
    store_ = std::move(rows);
    order_.resize(store_.size());
    // Row i starts in slot i; later sorts and inserts make the two numbers differ.
    std::iota(order_.begin(), order_.end(), std::uint32_t(0));
    freed_ = 0;
    endResetModel();
}

void DemoListModel::clear() { setRows({}); }

// Moves the entries to the end of the store and returns the slot of the first; the rest follow
// without gaps. They are not shown until the caller puts their slots into order_.
std::uint32_t DemoListModel::addSlots(std::vector<DemoEntry>&& entries)
{
    const auto first = std::uint32_t(store_.size());
    store_.insert(store_.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    return first;
}

// Blanks slots that order_ no longer names. Callers must take them out of order_ first, because
// compaction moves whatever order_ still lists and renumbers it. After this call, slot numbers
// held from before may be out of date.
void DemoListModel::freeSlots(const std::vector<std::uint32_t>& freed)
{
    for (const std::uint32_t slot : freed)
        store_[slot] = DemoEntry{};
    freed_ += freed.size();
    // Compacts only from 1024 freed slots on, and only when they make up at least half of the
    // store. With 3000 slots, 1200 freed ones stay (2400 < 3000) and 1500 trigger the move.
    if (freed_ < 1024 || freed_ * 2 < store_.size())
        return;
    // Most of the store is freed: the shown rows move into a store of their own (in their
    // shown order); the kept keys belonged to the old slots.
    std::vector<DemoEntry> compact;
    compact.reserve(order_.size());
    for (std::uint32_t& slot : order_) {
        compact.push_back(std::move(store_[slot]));
        slot = std::uint32_t(compact.size() - 1);
    }
    store_ = std::move(compact);
    freed_ = 0;
    forgetSortKeys();
}

// The pointers hold only as long as rows is neither resized nor destroyed.
std::vector<const DemoEntry*> RowPointers(const std::vector<DemoEntry>& rows)
{
    std::vector<const DemoEntry*> out;
    out.reserve(rows.size());
    for (const DemoEntry& row : rows)
        out.push_back(&row);
    return out;
}

void DemoListModel::updateRows(std::vector<DemoEntry> wanted, bool keepOrder) { updateRows(RowPointers(wanted), keepOrder); }

// Turns the shown rows into wanted with removals, changes, one reordering and inserts instead of a
// reset, so persistent indexes of kept rows survive. Shown A B C D and wanted A D X C give match
// {0, -1, 3, 1}: B goes, the rest is reordered to A D C, and X is inserted at row 2. With
// keepOrder the result is A C D X. The pointed-to rows must not lie in this model's own store,
// which grows and is blanked on the way.
void DemoListModel::updateRows(const std::vector<const DemoEntry*>& wanted, bool keepOrder)
{
    // The zero character keeps location and caption apart: "a" with "bc" and "ab" with "c" would
    // otherwise share one key.
    const auto keyOf = [](const DemoEntry& e) { return e.column(ColLocation) + QChar(0) + e.Caption; };
    const auto same = [](const DemoEntry& a, const DemoEntry& b) {
        return a.Caption == b.Caption && a.column(ColLocation) == b.column(ColLocation);
    };
    const std::size_t shown = order_.size();
    // match[r] is the place in wanted of the row shown at r, or -1 when it goes; taken[w] tells
    // that a shown row already stands for wanted row w.
    std::vector<std::ptrdiff_t> match(shown, -1);
    std::vector<bool> taken(wanted.size(), false);
    // The rows that stand where they stood, at the start and at the end (all of them when
    // nothing changed), pair up without a look-up.
    const std::size_t common = std::min(shown, wanted.size());
    std::size_t prefix = 0, suffix = 0;
    while (prefix < common && same(rowAt(prefix), *wanted[prefix]))
        ++prefix;
    // The bound common - prefix keeps a row from being paired from both ends: with one shown A and
    // two wanted, the prefix takes it and the suffix stays 0.
    while (suffix < common - prefix && same(rowAt(shown - 1 - suffix), *wanted[wanted.size() - 1 - suffix]))
        ++suffix;
    for (std::size_t r = 0; r < prefix; ++r) {
        match[r] = std::ptrdiff_t(r);
        taken[r] = true;
    }
    for (std::size_t k = 0; k < suffix; ++k) {
        match[shown - 1 - k] = std::ptrdiff_t(wanted.size() - 1 - k);
        taken[wanted.size() - 1 - k] = true;
    }
    // The others: each kept row takes the first wanted row of its key not yet taken (equal
    // keys in order).
    QHash<QString, std::vector<std::size_t>> wantedOf;
    for (std::size_t w = prefix; w < wanted.size() - suffix; ++w)
        wantedOf[keyOf(*wanted[w])].push_back(w);
    QHash<QString, std::size_t> used;
    for (std::size_t r = prefix; r < shown - suffix; ++r) {
        const QString key = keyOf(rowAt(r));
        const auto found = wantedOf.constFind(key);
        if (found == wantedOf.cend())
            continue;
        // Counts how many wanted rows of this key are used up. With two wanted copies and three
        // shown ones, the third finds none left and keeps its -1.
        std::size_t& next = used[key];
        if (next < found->size()) {
            match[r] = std::ptrdiff_t((*found)[next++]);
            taken[std::size_t(match[r])] = true;
        }
    }
    // Rows no longer wanted go, the last run first.
    std::vector<std::uint32_t> gone;
    for (std::size_t end = order_.size(); end > 0;) {
        if (match[end - 1] >= 0) {
            --end;
            continue;
        }
        std::size_t begin = end - 1;
        while (begin > 0 && match[begin - 1] < 0)
            --begin;
        // Working from the end leaves the row numbers of earlier runs valid. match is cut together
        // with order_, so after the loop both have the same length and no -1 remains.
        beginRemoveRows({}, int(begin), int(end) - 1);
        gone.insert(gone.end(), order_.begin() + std::ptrdiff_t(begin), order_.begin() + std::ptrdiff_t(end));
        order_.erase(order_.begin() + std::ptrdiff_t(begin), order_.begin() + std::ptrdiff_t(end));
        match.erase(match.begin() + std::ptrdiff_t(begin), match.begin() + std::ptrdiff_t(end));
        endRemoveRows();
        end = begin;
    }
    // Kept rows take their new values, each in a new slot (its old slot's keys are not its).
    for (std::size_t r = 0; r < order_.size(); ++r) {
        const DemoEntry& now = *wanted[std::size_t(match[r])];
        const DemoEntry& row = rowAt(r);
        if (row.Caption != now.Caption || row.Columns != now.Columns || row.ImageIndex != now.ImageIndex
            || row.IndexId != now.IndexId || row.DurationMs != now.DurationMs || row.Match != now.Match
            || row.MatchTip != now.MatchTip) {
            gone.push_back(order_[r]);
            // The push may move the whole store, after which the reference row is dead; nothing
            // below reads it. The new slot lies past the kept keys, so the next sort makes fresh
            // ones for it.
            store_.push_back(now);
            order_[r] = std::uint32_t(store_.size() - 1);
            emit dataChanged(index(int(r), 0), index(int(r), columnCount() - 1));
        }
    }
    // Compaction may renumber the slots here. match is unaffected because it is indexed by row and
    // holds places in wanted.
    freeSlots(gone);
    if (keepOrder) {
        std::vector<DemoEntry> added;
        for (std::size_t w = 0; w < wanted.size(); ++w)
            if (!taken[w])
                added.push_back(*wanted[w]);
        insertRowsAt(rowCount(), std::move(added));
        return;
    }
    // Kept rows in wanted's order (persistent indexes follow them), then the new rows
    // inserted where wanted has them.
    if (!std::is_sorted(match.begin(), match.end())) {
        std::vector<int> perm(order_.size());
        std::iota(perm.begin(), perm.end(), 0);
        // perm[i] becomes the present row that moves to row i: match {0, 3, 1} gives perm {0, 2,
        // 1}.
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return match[std::size_t(a)] < match[std::size_t(b)]; });
        permuteRows(perm, QAbstractItemModel::NoLayoutChangeHint);
    }
    // Follows the model's row that corresponds to w. Kept rows already stand in wanted's order, so
    // each is just stepped over, and a run of new rows goes in exactly where the walk has arrived.
    int at = 0;
    for (std::size_t w = 0; w < wanted.size();) {
        if (taken[w]) {
            ++at;
            ++w;
            continue;
        }
        std::vector<DemoEntry> run;
        for (; w < wanted.size() && !taken[w]; ++w)
            run.push_back(*wanted[w]);
        const int count = int(run.size());
        insertRowsAt(at, std::move(run));
        at += count;
    }
}

void DemoListModel::appendRow(const DemoEntry& entry) { insertRowsAt(rowCount(), {entry}); }

// Inserts before row at, clamped to the list's ends. The display position and the slot are
// independent: two rows inserted at row 3 of a ten-slot store get slots 10 and 11, and order_[3]
// and order_[4] name them.
void DemoListModel::insertRowsAt(int at, std::vector<DemoEntry> entries)
{
    if (entries.empty())
        return;
    at = std::clamp(at, 0, rowCount());
    const int count = int(entries.size());
    beginInsertRows({}, at, at + count - 1);
    const std::uint32_t first = addSlots(std::move(entries));
    std::vector<std::uint32_t> added(static_cast<std::size_t>(count));
    std::iota(added.begin(), added.end(), first);
    order_.insert(order_.begin() + at, added.begin(), added.end());
    endInsertRows();
}

void DemoListModel::removeRowAt(int at) { removeRowsAt(at, 1); }

// Expects valid row numbers, strictly ascending: both the search for runs and the single pass
// below rely on that order.
void DemoListModel::removeRows(const QList<int>& ascending)
{
    // Runs of adjacent rows, each as [begin, end) into ascending.
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    // Rows {2, 3, 4, 9} give the runs [0, 3) and [3, 4), that is three rows from row 2 and one row
    // from row 9.
    for (qsizetype i = 0; i < ascending.size();) {
        qsizetype j = i + 1;
        while (j < ascending.size() && ascending[j] == ascending[j - 1] + 1)
            ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    constexpr std::size_t FewRuns = 32;
    if (runs.size() <= FewRuns) {
        // Last run first, since removing a run shifts the rows behind it: row 9 goes before rows 2
        // to 4.
        for (auto it = runs.crbegin(); it != runs.crend(); ++it)
            removeRowsAt(ascending[it->first], int(it->second - it->first));
        return;
    }
    // Many runs: one pass over the rows and one model reset instead of one shift of the rest
    // per run.
    beginResetModel();
    std::vector<std::uint32_t> kept, gone;
    kept.reserve(order_.size());
    qsizetype next = 0;
    for (int r = 0; r < rowCount(); ++r) {
        if (next < ascending.size() && ascending[next] == r) {
            ++next;
            gone.push_back(order_[std::size_t(r)]);
            continue;
        }
        kept.push_back(order_[std::size_t(r)]);
    }
    order_ = std::move(kept);
    freeSlots(gone);
    endResetModel();
}

void DemoListModel::removeRowsAt(int first, int count)
{
    // A range that does not fit is ignored as a whole; nothing is removed in part.
    if (first < 0 || count <= 0 || first + count > rowCount())
        return;
    beginRemoveRows({}, first, first + count - 1);
    const std::vector<std::uint32_t> gone(order_.begin() + first, order_.begin() + first + count);
    order_.erase(order_.begin() + first, order_.begin() + first + count);
    freeSlots(gone);
    endRemoveRows();
}

void DemoListModel::setCaption(int at, const QString& caption)
{
    if (at < 0 || at >= rowCount())
        return;
    store_[order_[std::size_t(at)]].Caption = caption;
    // The row keeps its slot, so the key made from the old caption would still be used by the next
    // sort.
    sortKeys_[0] = {};
    emit dataChanged(index(at, 0), index(at, 0));
}

void DemoListModel::setDecorations(const QVariant& diskDemo, const QVariant& pakDemo)
{
    decorations_ = {diskDemo, pakDemo};
    if (!order_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

namespace {
DemoSortKeys::Key sortKeyOf(const DemoSortKeys& comparer, const DemoEntry& entry, int column)
{
    // A length sorts by its value: the exact time in milliseconds where known, else the
    // estimate's seconds.
    if (column == ColLength + 1) {
        DemoSortKeys::Key key;
        const std::int64_t seconds = RowLengthSeconds(entry);
        if (entry.DurationMs >= 0 || seconds >= 0) {
            key.isNumber = true;
            // Both kinds of length are brought to seconds so that they compare with each other: an
            // exact 90500 ms becomes 90.5 and falls between estimates of 90 and 91.
            key.number = entry.DurationMs >= 0 ? double(entry.DurationMs) / 1000.0 : double(seconds);
            return key;
        }
    }
    return comparer.keyOf(shownText(entry, column), false);
}
} // namespace

// Enters exact times for the shown rows whose index id is in the hash and returns by how many
// seconds their summed length changed, so that a total can be adjusted without adding everything
// up again. Rows with id 0 are passed over, since 0 means no index entry.
std::int64_t DemoListModel::setDurations(const QHash<std::int64_t, std::int64_t>& durationMsById)
{
    if (durationMsById.isEmpty())
        return 0;
    std::int64_t delta = 0;
    int first = -1, last = -1;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        DemoEntry& entry = store_[order_[i]];
        if (entry.IndexId == 0)
            continue;
        const auto found = durationMsById.constFind(entry.IndexId);
        if (found == durationMsById.cend() || *found == entry.DurationMs)
            continue;
        // Has to be read before DurationMs is overwritten. A negative length counts as 0, so a row
        // going from unknown to 75 seconds adds 75, and one going from 60 to 75 adds 15.
        const std::int64_t before = std::max<std::int64_t>(0, RowLengthSeconds(entry));
        entry.DurationMs = *found;
        delta += std::max<std::int64_t>(0, RowLengthSeconds(entry)) - before;
        if (first < 0)
            first = int(i);
        last = int(i);
    }
    if (first >= 0)
        sortKeys_[std::size_t(ColLength + 1)] = {}; // the exact times are the Length keys
    // One signal spans the first to the last changed row; unchanged rows in between are merely
    // repainted.
    if (first >= 0)
        emit dataChanged(index(first, ColLength + 1), index(last, ColLength + 1),
                         {Qt::DisplayRole, Qt::ForegroundRole});
    return delta;
}

// Brings the column's keys up to date: one key per slot, at the slot's own number. Keys made
// earlier stay, so after an insert only the new slots are read.
void DemoListModel::makeSortKeys(int column)
{
    auto& keys = sortKeys_[std::size_t(column)];
    const std::size_t from = keys.size(); // the slots up to here have their keys
    if (from > store_.size()) {
        keys.clear(); // not this store's keys (cannot happen while slots only grow)
        return makeSortKeys(column);
    }
    const DemoSortKeys comparer;
    // Rows share their texts (one map, one location for many rows): a text is read once.
    // A length's key is its exact time where known, not its text: made for every row; so
    // is a caption's (captions are seldom shared: looking for the same text would cost more).
    const bool byText = column != ColLength + 1 && column != 0;
    QHash<const void*, std::size_t> made;
    // Copies of a QString share their characters, so the address finds an earlier slot with the
    // same text cheaply. It only proposes a candidate: the users of made compare the texts before
    // they take over a key.
    const auto sameText = [&](std::size_t slot) -> const void* {
        const QString& text = cellText(store_[slot], column);
        return text.isNull() ? nullptr : text.constData();
    };
    keys.reserve(store_.size());
    for (std::size_t i = from; i < store_.size(); ++i) {
        const void* data = sameText(i);
        const auto found = byText ? made.constFind(data) : made.cend();
        if (found != made.cend() && cellText(store_[*found], column) == cellText(store_[i], column)) {
            keys.push_back(keys[*found]);
        } else {
            keys.push_back(sortKeyOf(comparer, store_[i], column));
            made.insert(data, i);
        }
    }
    // Pairs that are not both dates or both numbers compare as text: then every shown row
    // needs its text reading (made once, kept with the other readings).
    bool allDates = true, allNumbers = true;
    // Only shown slots are asked. A freed slot holds a blank row, which is neither a date nor a
    // number and would force text readings on the whole column.
    for (const std::uint32_t slot : order_) {
        allDates = allDates && keys[slot].isDate;
        allNumbers = allNumbers && keys[slot].isNumber;
    }
    if (allDates || allNumbers)
        return;
    made.clear();
    for (const std::uint32_t slot : order_) {
        // A reading from an earlier sort is kept, so a repeated sort of a mixed column adds only
        // the missing ones.
        if (keys[slot].text)
            continue;
        const void* data = sameText(slot);
        const auto found = byText ? made.constFind(data) : made.cend();
        if (found != made.cend() && cellText(store_[*found], column) == cellText(store_[slot], column)) {
            keys[slot].text = keys[*found].text;
        } else {
            comparer.addText(keys[slot], shownText(store_[slot], column));
            made.insert(data, slot);
        }
    }
}

void DemoListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ListColumnCount || order_.size() < 2)
        return;
    const DemoSortKeys comparer;
    // Must come before the comparisons: compare reads the text of both keys when they are not both
    // dates or both numbers, and this call supplies it.
    makeSortKeys(column);
    const std::vector<DemoSortKeys::Key>& keys = sortKeys_[std::size_t(column)];
    std::vector<std::uint32_t> sorted = order_;
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = comparer.compare(keys[a], keys[b]);
        // Descending order tests c > 0 rather than reversing the result, so rows with equal keys
        // keep their present order in both directions.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    setOrder(std::move(sorted), QAbstractItemModel::VerticalSortHint);
}

// perm[i] is the present row that is to stand at row i; here it is translated into slots for
// setOrder.
void DemoListModel::permuteRows(const std::vector<int>& perm, QAbstractItemModel::LayoutChangeHint hint)
{
    std::vector<std::uint32_t> order(perm.size());
    for (std::size_t i = 0; i < perm.size(); ++i)
        order[i] = order_[std::size_t(perm[i])];
    setOrder(std::move(order), hint);
}

// Installs a new sequence of the same slots and moves persistent indexes, such as a view's
// selection, along with their rows. order must name each slot of order_ exactly once.
void DemoListModel::setOrder(std::vector<std::uint32_t> order, QAbstractItemModel::LayoutChangeHint hint)
{
    // Announced before the persistent indexes are read, since views and proxies may create some in
    // answer to this signal.
    emit layoutAboutToBeChanged({}, hint);
    const QModelIndexList before = persistentIndexList();
    if (!before.isEmpty()) {
        // The inverse of order: slot to new row, sized by the store because slot numbers can
        // exceed the row count.
        std::vector<int> rowOfSlot(store_.size());
        for (std::size_t r = 0; r < order.size(); ++r)
            rowOfSlot[order[r]] = int(r);
        QModelIndexList after;
        after.reserve(before.size());
        // Old row to slot needs the old order_, so this runs before order_ is replaced. With slots
        // {5, 7, 6} becoming {7, 6, 5}, an index on row 0 means slot 5 and moves to row 2.
        for (const QModelIndex& old : before)
            after.push_back(index(rowOfSlot[order_[std::size_t(old.row())]], old.column()));
        order_ = std::move(order);
        changePersistentIndexList(before, after);
    } else {
        order_ = std::move(order);
    }
    emit layoutChanged({}, hint);
}

QStringList DemoListModel::mimeTypes() const { return {QString::fromLatin1(DemoRowsMimeType)}; }

QMimeData* DemoListModel::mimeData(const QModelIndexList& indexes) const
{
    auto* mime = new QMimeData;
    QByteArray rowsText;
    QList<int> seen;
    // A selection of whole rows brings one index per column; each row is to be written once.
    for (const QModelIndex& i : indexes)
        if (i.isValid() && !seen.contains(i.row()))
            seen.push_back(i.row());
    std::sort(seen.begin(), seen.end());
    for (int r : seen)
        rowsText += QByteArray::number(r) + ' ';
    // The data is the parent's object name, a line break and the row numbers in ascending order,
    // each followed by a blank: rows 3 and 1 give "1 3 ". Without a parent the first line is left
    // out. The caller owns the returned object.
    mime->setData(QString::fromLatin1(DemoRowsMimeType), parent() ? parent()->objectName().toUtf8() + '\n' + rowsText : rowsText);
    return mime;
}

// ---------------------------------------------------------------- DemoSortKeys

namespace {
// The first character of format that is not a letter or quote: the separator it uses
// (a blank for formats such as "d MMM yyyy").
QChar separatorIn(const QString& format, QChar fallback)
{
    for (QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('\''))
            return c;
    return fallback;
}

// The unsigned decimal numbers of text, split at anything else.
QList<int> numbersIn(QStringView text)
{
    QList<int> out;
    // -1 means that no number is open, which tells a number 0 from none at all: "12:00:07" gives
    // 12, 0, 7.
    int value = -1;
    for (QChar c : text) {
        if (c.isDigit() && c.unicode() < 128) {
            value = (value < 0 ? 0 : value) * 10 + (c.unicode() - '0');
            // Stops long before int overflows. The empty list makes a caller that expects three
            // date fields reject the text.
            if (value > 1000000)
                return {};
        } else if (value >= 0) {
            out.push_back(value);
            value = -1;
        }
    }
    if (value >= 0)
        out.push_back(value);
    return out;
}
} // namespace

DemoSortKeys::DemoSortKeys(const QLocale& locale) : locale_(locale), collator_(std::make_shared<QCollator>(locale))
{
    collator_->setCaseSensitivity(Qt::CaseSensitive);
    groupSeparator_ = locale_.groupSeparator();
    const QString dateFormat = locale_.dateFormat(QLocale::ShortFormat);
    dateFormat_ = dateFormat;
    dateSeparator_ = separatorIn(dateFormat, QLatin1Char('/'));
    // How many blank-separated words a date takes: 3 for "d MMM yyyy", 1 for "M/d/yy", and at
    // least 1 even for an empty format.
    dateWords_ = qMax(1, int(dateFormat.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()));
    monthNames_ = dateFormat.contains(QLatin1String("MMM"));
    timeSeparator_ = separatorIn(locale_.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    const qsizetype d = dateFormat.indexOf(QLatin1Char('d'));
    const qsizetype m = dateFormat.indexOf(QLatin1Char('M'));
    const qsizetype y = dateFormat.indexOf(QLatin1Char('y'));
    // fieldOrder_[k] = which field (0 day, 1 month, 2 year) stands at place k.
    std::array<std::pair<qsizetype, int>, 3> places{{{d < 0 ? 0 : d, 0}, {m < 0 ? 1 : m, 1}, {y < 0 ? 2 : y, 2}}};
    // Sorting by position gives the order of the fields: in "M/d/yy" they stand at 0, 2 and 5 as
    // M, d, y, so fieldOrder_ becomes {1, 0, 2}. A letter that is absent falls back to a position
    // of its own.
    std::sort(places.begin(), places.end());
    for (int k = 0; k < 3; ++k)
        fieldOrder_[std::size_t(k)] = places[std::size_t(k)].second;
}

// Reads text as a date, then as a number, and leaves both flags unset when neither fits. The
// collation key is costly, so it is made only withText; addText can supply it later.
DemoSortKeys::Key DemoSortKeys::keyOf(const QString& text, bool withText) const
{
    Key key;
    if (withText)
        key.text = collator_->sortKey(text);

    // A date: the date separator at least twice.
    if (text.count(dateSeparator_) >= 2) {
        // The date is the text's first words (as many as the format has), the time the
        // next word holding the time separator.
        qsizetype blank = -1;
        // Ends with blank at the end of the date's last word: in "14 May 2003 10:00" with three
        // words that is the blank before 10:00. If the text has fewer blanks, blank is -1 and the
        // whole text is taken as the date, without a time.
        for (qsizetype w = 0, from = 0; w < dateWords_; ++w, from = blank + 1) {
            blank = text.indexOf(QLatin1Char(' '), from);
            if (blank < 0)
                break;
        }
        const QString datePart = blank < 0 ? text : text.left(blank);
        qint64 day = -1;
        if (monthNames_) {
            // Parsing month names is slow and many rows share a day, so results are kept by text.
            // Failures are kept too, as -1.
            auto known = namedDates_.constFind(datePart);
            if (known == namedDates_.cend()) {
                QDate date = locale_.toDate(datePart, dateFormat_);
                // A two-digit year is read as 19xx, so 03 arrives as 1903 and becomes 2003. Years
                // from 70 on stay in the 1900s, as in the branch for numeric dates.
                if (date.isValid() && date.year() < 1970 && !dateFormat_.contains(QLatin1String("yyyy")))
                    date = date.addYears(100);
                known = namedDates_.insert(datePart, date.isValid() ? date.toJulianDay() : -1);
            }
            day = *known;
        } else {
            const QList<int> fields = numbersIn(datePart);
            if (fields.size() == 3) {
                int dmy[3] = {0, 0, 0};
                for (int k = 0; k < 3; ++k)
                    dmy[fieldOrder_[std::size_t(k)]] = fields[k];
                int year = dmy[2];
                if (year < 100)
                    year += year < 70 ? 2000 : 1900;
                const QDate date(year, dmy[1], dmy[0]);
                if (date.isValid())
                    day = date.toJulianDay();
            }
        }
        // A text with enough separators that is no valid date falls through to the number test.
        // This is common where the separator is a blank.
        if (day >= 0) {
            qint64 seconds = day * 86400;
            if (blank >= 0 && text.indexOf(timeSeparator_, blank) >= 0) {
                const QStringView timePart = QStringView(text).mid(blank + 1);
                // Takes the text up to the blank after the word with the time separator, so
                // "9:07:30 PM" gives 9, 7, 30. Missing parts count as 0, which covers times
                // without seconds.
                const QList<int> hms = numbersIn(timePart.left(timePart.indexOf(QLatin1Char(' '), timePart.indexOf(timeSeparator_))));
                int h = hms.value(0), mi = hms.value(1), s = hms.value(2);
                const bool pm = !locale_.pmText().isEmpty() && timePart.contains(locale_.pmText(), Qt::CaseInsensitive);
                const bool am = !locale_.amText().isEmpty() && timePart.contains(locale_.amText(), Qt::CaseInsensitive);
                // The day mark is looked for in the whole time part, before or after the digits. 9
                // PM becomes 21, 12 PM stays 12 and 12 AM becomes 0.
                if (pm && h < 12)
                    h += 12;
                else if (am && h == 12)
                    h = 0;
                seconds += qint64(h) * 3600 + mi * 60 + s;
            }
            key.isDate = true;
            // Halving gives steps of two seconds: 10:00:00 and 10:00:01 get the same key, 10:00:02
            // the next one.
            key.date = seconds / 2;
            return key;
        }
    }

    // A number: the text up to its first blank, group separators dropped.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QStringView headView = QStringView(text).left(blank < 0 ? text.size() : blank);
    // Fifteen digits are held exactly by a double; longer ones go through the locale's conversion
    // below.
    if (!headView.isEmpty() && headView.size() <= 15 &&
        std::all_of(headView.begin(), headView.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
        double value = 0; // plain digits: no locale needed
        for (QChar c : headView)
            value = value * 10 + (c.unicode() - '0');
        key.isNumber = true;
        key.number = value;
        return key;
    }
    // A word that begins with a letter is no number, unless it can be "inf" or "nan".
    if (!headView.isEmpty() && headView.front().isLetter() &&
        !QStringLiteral("iInN").contains(headView.front()))
        return key;
    QString head = headView.toString();
    // With a comma as group separator, "1,234 KB" has the head "1,234" and reads as 1234.
    if (!groupSeparator_.isEmpty())
        head.remove(groupSeparator_);
    bool ok = false;
    const double value = locale_.toDouble(head, &ok);
    if (ok && !head.isEmpty()) {
        key.isNumber = true;
        key.number = value;
    }
    return key;
}

// Dates compare with dates and numbers with numbers; any other pair compares by collation key.
// Both keys must then have their text, or the dereference below has nothing to read.
int DemoSortKeys::compare(const Key& a, const Key& b) const
{
    if (a.isDate && b.isDate)
        return a.date < b.date ? -1 : a.date > b.date ? 1 : 0;
    if (a.isNumber && b.isNumber)
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    return a.text->compare(*b.text);
}

// Makes a usable order from whatever was stored: the result holds each column exactly once.
// Numbers out of range and repeats are dropped, and the first mention of a column decides its
// place.
ListColumnArray NormalizedColumnOrder(const ListColumnArray& stored)
{
    ListColumnArray out{};
    std::array<bool, ListColumnCount> used{};
    std::size_t n = 0;
    for (int column : stored)
        if (column >= 0 && column < ListColumnCount && !used[std::size_t(column)]) {
            used[std::size_t(column)] = true;
            out[n++] = column;
        }
    // Columns not mentioned follow in ascending order, which fills out completely. An array of
    // zeros keeps its first 0 and becomes 0, 1, 2 up to 17.
    for (int column = 0; column < ListColumnCount; ++column)
        if (!used[std::size_t(column)])
            out[n++] = column;
    return out;
}
