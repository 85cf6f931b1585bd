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
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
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
    matchColumn_ = shown;
    if (shown)
        endInsertColumns();
    else
        endRemoveColumns();
}

const QString& DemoListModel::cellText(const DemoEntry& row, int column)
{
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
    const DemoEntry& entry = rows_[static_cast<std::size_t>(index.row())];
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
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ListColumnCount - 1), {Qt::ForegroundRole});
}

bool DemoListModel::playable(const DemoEntry& row) const
{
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
    if (captionsEditable_ && index.column() == 0 && !row(index.row()).isPakDemo())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DemoListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0 || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QString text = value.toString();
    const QString& caption = row(index.row()).Caption;
    if (text != caption && text != platform::displayName(caption))
        emit captionEdited(index.row(), text);
    return true;
}

void DemoListModel::forgetSortKeys()
{
    for (auto& keys : sortKeys_)
        keys = {};
}

void DemoListModel::setRows(std::vector<DemoEntry> rows)
{
    beginResetModel();
    forgetSortKeys();
    rows_ = std::move(rows);
    endResetModel();
}

void DemoListModel::clear() { setRows({}); }

void DemoListModel::updateRows(std::vector<DemoEntry> wanted, bool keepOrder)
{
    const auto keyOf = [](const DemoEntry& e) { return e.column(ColLocation) + QChar(0) + e.Caption; };
    const auto same = [](const DemoEntry& a, const DemoEntry& b) {
        return a.Caption == b.Caption && a.column(ColLocation) == b.column(ColLocation);
    };
    std::vector<std::ptrdiff_t> match(rows_.size(), -1);
    std::vector<bool> taken(wanted.size(), false);
    // The rows that stand where they stood, at the start and at the end (all of them when
    // nothing changed), pair up without a look-up.
    const std::size_t common = std::min(rows_.size(), wanted.size());
    std::size_t prefix = 0, suffix = 0;
    while (prefix < common && same(rows_[prefix], wanted[prefix]))
        ++prefix;
    while (suffix < common - prefix && same(rows_[rows_.size() - 1 - suffix], wanted[wanted.size() - 1 - suffix]))
        ++suffix;
    for (std::size_t r = 0; r < prefix; ++r) {
        match[r] = std::ptrdiff_t(r);
        taken[r] = true;
    }
    for (std::size_t k = 0; k < suffix; ++k) {
        match[rows_.size() - 1 - k] = std::ptrdiff_t(wanted.size() - 1 - k);
        taken[wanted.size() - 1 - k] = true;
    }
    // The others: each kept row takes the first wanted row of its key not yet taken (equal
    // keys in order).
    QHash<QString, std::vector<std::size_t>> wantedOf;
    for (std::size_t w = prefix; w < wanted.size() - suffix; ++w)
        wantedOf[keyOf(wanted[w])].push_back(w);
    QHash<QString, std::size_t> used;
    for (std::size_t r = prefix; r < rows_.size() - suffix; ++r) {
        const QString key = keyOf(rows_[r]);
        const auto found = wantedOf.constFind(key);
        if (found == wantedOf.cend())
            continue;
        std::size_t& next = used[key];
        if (next < found->size()) {
            match[r] = std::ptrdiff_t((*found)[next++]);
            taken[std::size_t(match[r])] = true;
        }
    }
    // Rows no longer wanted go, the last run first.
    for (std::size_t end = rows_.size(); end > 0;) {
        if (match[end - 1] >= 0) {
            --end;
            continue;
        }
        std::size_t begin = end - 1;
        while (begin > 0 && match[begin - 1] < 0)
            --begin;
        beginRemoveRows({}, int(begin), int(end) - 1);
        forgetSortKeys();
        rows_.erase(rows_.begin() + std::ptrdiff_t(begin), rows_.begin() + std::ptrdiff_t(end));
        match.erase(match.begin() + std::ptrdiff_t(begin), match.begin() + std::ptrdiff_t(end));
        endRemoveRows();
        end = begin;
    }
    // Kept rows take their new values.
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        DemoEntry& now = wanted[std::size_t(match[r])];
        DemoEntry& row = rows_[r];
        if (row.Columns != now.Columns || row.ImageIndex != now.ImageIndex || row.IndexId != now.IndexId
            || row.DurationMs != now.DurationMs || row.Match != now.Match || row.MatchTip != now.MatchTip) {
            row = now;
            forgetSortKeys();
            emit dataChanged(index(int(r), 0), index(int(r), columnCount() - 1));
        }
    }
    if (keepOrder) {
        std::vector<DemoEntry> added;
        for (std::size_t w = 0; w < wanted.size(); ++w)
            if (!taken[w])
                added.push_back(std::move(wanted[w]));
        insertRowsAt(rowCount(), std::move(added));
        return;
    }
    // Kept rows in wanted's order (persistent indexes follow them), then the new rows
    // inserted where wanted has them.
    if (!std::is_sorted(match.begin(), match.end())) {
        std::vector<int> perm(rows_.size());
        std::iota(perm.begin(), perm.end(), 0);
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return match[std::size_t(a)] < match[std::size_t(b)]; });
        permuteRows(perm, QAbstractItemModel::NoLayoutChangeHint);
    }
    int at = 0;
    for (std::size_t w = 0; w < wanted.size();) {
        if (taken[w]) {
            ++at;
            ++w;
            continue;
        }
        std::vector<DemoEntry> run;
        for (; w < wanted.size() && !taken[w]; ++w)
            run.push_back(std::move(wanted[w]));
        const int count = int(run.size());
        insertRowsAt(at, std::move(run));
        at += count;
    }
}

void DemoListModel::appendRow(const DemoEntry& entry)
{
    const int at = rowCount();
    beginInsertRows({}, at, at);
    forgetSortKeys();
    rows_.push_back(entry);
    endInsertRows();
}

void DemoListModel::insertRowsAt(int at, std::vector<DemoEntry> entries)
{
    if (entries.empty())
        return;
    at = std::clamp(at, 0, rowCount());
    beginInsertRows({}, at, at + int(entries.size()) - 1);
    forgetSortKeys();
    rows_.insert(rows_.begin() + at, std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    endInsertRows();
}

void DemoListModel::removeRowAt(int at) { removeRowsAt(at, 1); }

void DemoListModel::removeRows(const QList<int>& ascending)
{
    // Runs of adjacent rows, each as [begin, end) into ascending.
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype i = 0; i < ascending.size();) {
        qsizetype j = i + 1;
        while (j < ascending.size() && ascending[j] == ascending[j - 1] + 1)
            ++j;
        runs.emplace_back(i, j);
        i = j;
    }
    constexpr std::size_t FewRuns = 32;
    if (runs.size() <= FewRuns) {
        for (auto it = runs.crbegin(); it != runs.crend(); ++it)
            removeRowsAt(ascending[it->first], int(it->second - it->first));
        return;
    }
    // Many runs: one pass over the rows instead of one shift of the rest per run.
    std::vector<DemoEntry> kept;
    kept.reserve(rows_.size() - std::size_t(ascending.size()));
    qsizetype next = 0;
    for (int r = 0; r < rowCount(); ++r) {
        if (next < ascending.size() && ascending[next] == r) {
            ++next;
            continue;
        }
        kept.push_back(std::move(rows_[std::size_t(r)]));
    }
    setRows(std::move(kept));
}

void DemoListModel::removeRowsAt(int first, int count)
{
    if (first < 0 || count <= 0 || first + count > rowCount())
        return;
    beginRemoveRows({}, first, first + count - 1);
    forgetSortKeys();
    rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
    endRemoveRows();
}

void DemoListModel::setCaption(int at, const QString& caption)
{
    if (at < 0 || at >= rowCount())
        return;
    rows_[std::size_t(at)].Caption = caption;
    sortKeys_[0] = {};
    emit dataChanged(index(at, 0), index(at, 0));
}

void DemoListModel::setDecorations(const QVariant& diskDemo, const QVariant& pakDemo)
{
    decorations_ = {diskDemo, pakDemo};
    if (!rows_.empty())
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
            key.number = entry.DurationMs >= 0 ? double(entry.DurationMs) / 1000.0 : double(seconds);
            return key;
        }
    }
    return comparer.keyOf(shownText(entry, column), false);
}
} // namespace

std::int64_t DemoListModel::setDurations(const QHash<std::int64_t, std::int64_t>& durationMsById)
{
    if (durationMsById.isEmpty())
        return 0;
    std::int64_t delta = 0;
    int first = -1, last = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        DemoEntry& entry = rows_[i];
        if (entry.IndexId == 0)
            continue;
        const auto found = durationMsById.constFind(entry.IndexId);
        if (found == durationMsById.cend() || *found == entry.DurationMs)
            continue;
        const std::int64_t before = std::max<std::int64_t>(0, RowLengthSeconds(entry));
        entry.DurationMs = *found;
        delta += std::max<std::int64_t>(0, RowLengthSeconds(entry)) - before;
        if (first < 0)
            first = int(i);
        last = int(i);
    }
    if (first >= 0)
        sortKeys_[std::size_t(ColLength + 1)] = {}; // the exact times are the Length keys
    if (first >= 0)
        emit dataChanged(index(first, ColLength + 1), index(last, ColLength + 1),
                         {Qt::DisplayRole, Qt::ForegroundRole});
    return delta;
}

void DemoListModel::makeSortKeys(int column)
{
    auto& keys = sortKeys_[std::size_t(column)];
    if (keys.size() == rows_.size())
        return;
    keys.clear();
    keys.reserve(rows_.size());
    const DemoSortKeys comparer;
    // Rows share their texts (one map, one location for many rows): a text is read once.
    // A length's key is its exact time where known, not its text: made for every row.
    const bool byText = column != ColLength + 1;
    QHash<const void*, std::size_t> made;
    const auto sameText = [&](std::size_t row) -> const void* {
        const QString& text = cellText(rows_[row], column);
        return text.isNull() ? nullptr : text.constData();
    };
    bool allDates = true, allNumbers = true;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const void* data = sameText(i);
        const auto found = byText ? made.constFind(data) : made.cend();
        if (found != made.cend() && cellText(rows_[*found], column) == cellText(rows_[i], column)) {
            keys.push_back(keys[*found]);
        } else {
            keys.push_back(sortKeyOf(comparer, rows_[i], column));
            made.insert(data, i);
        }
        allDates = allDates && keys.back().isDate;
        allNumbers = allNumbers && keys.back().isNumber;
    }
    if (!allDates && !allNumbers) { // some pairs compare as text
        made.clear();
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const void* data = sameText(i);
            const auto found = byText ? made.constFind(data) : made.cend();
            if (found != made.cend() && cellText(rows_[*found], column) == cellText(rows_[i], column)) {
                keys[i].text = keys[*found].text;
            } else {
                comparer.addText(keys[i], shownText(rows_[i], column));
                made.insert(data, i);
            }
        }
    }
}

void DemoListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ListColumnCount || rows_.size() < 2)
        return;
    const DemoSortKeys comparer;
    makeSortKeys(column);
    const std::vector<DemoSortKeys::Key>& keys = sortKeys_[std::size_t(column)];
    std::vector<int> perm(rows_.size());
    std::iota(perm.begin(), perm.end(), 0);
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        const int c = comparer.compare(keys[std::size_t(a)], keys[std::size_t(b)]);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });

    permuteRows(perm, QAbstractItemModel::VerticalSortHint);
}

void DemoListModel::permuteRows(const std::vector<int>& perm, QAbstractItemModel::LayoutChangeHint hint)
{
    emit layoutAboutToBeChanged({}, hint);
    std::vector<int> newRowOf(rows_.size());
    std::vector<DemoEntry> ordered;
    ordered.reserve(rows_.size());
    for (std::size_t i = 0; i < perm.size(); ++i) {
        newRowOf[std::size_t(perm[i])] = int(i);
        ordered.push_back(std::move(rows_[std::size_t(perm[i])]));
    }
    rows_ = std::move(ordered);
    for (auto& kept : sortKeys_) {
        if (kept.size() != rows_.size())
            continue;
        std::vector<DemoSortKeys::Key> moved;
        moved.reserve(kept.size());
        for (const int from : perm)
            moved.push_back(std::move(kept[std::size_t(from)]));
        kept = std::move(moved);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.push_back(index(newRowOf[std::size_t(old.row())], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, hint);
}

QStringList DemoListModel::mimeTypes() const { return {QString::fromLatin1(DemoRowsMimeType)}; }

QMimeData* DemoListModel::mimeData(const QModelIndexList& indexes) const
{
    auto* mime = new QMimeData;
    QByteArray rowsText;
    QList<int> seen;
    for (const QModelIndex& i : indexes)
        if (i.isValid() && !seen.contains(i.row()))
            seen.push_back(i.row());
    std::sort(seen.begin(), seen.end());
    for (int r : seen)
        rowsText += QByteArray::number(r) + ' ';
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
    int value = -1;
    for (QChar c : text) {
        if (c.isDigit() && c.unicode() < 128) {
            value = (value < 0 ? 0 : value) * 10 + (c.unicode() - '0');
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
    const QString dateFormat = locale_.dateFormat(QLocale::ShortFormat);
    dateFormat_ = dateFormat;
    dateSeparator_ = separatorIn(dateFormat, QLatin1Char('/'));
    dateWords_ = qMax(1, int(dateFormat.split(QLatin1Char(' '), Qt::SkipEmptyParts).size()));
    monthNames_ = dateFormat.contains(QLatin1String("MMM"));
    timeSeparator_ = separatorIn(locale_.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    const qsizetype d = dateFormat.indexOf(QLatin1Char('d'));
    const qsizetype m = dateFormat.indexOf(QLatin1Char('M'));
    const qsizetype y = dateFormat.indexOf(QLatin1Char('y'));
    // fieldOrder_[k] = which field (0 day, 1 month, 2 year) stands at place k.
    std::array<std::pair<qsizetype, int>, 3> places{{{d < 0 ? 0 : d, 0}, {m < 0 ? 1 : m, 1}, {y < 0 ? 2 : y, 2}}};
    std::sort(places.begin(), places.end());
    for (int k = 0; k < 3; ++k)
        fieldOrder_[std::size_t(k)] = places[std::size_t(k)].second;
}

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
        for (qsizetype w = 0, from = 0; w < dateWords_; ++w, from = blank + 1) {
            blank = text.indexOf(QLatin1Char(' '), from);
            if (blank < 0)
                break;
        }
        const QString datePart = blank < 0 ? text : text.left(blank);
        qint64 day = -1;
        if (monthNames_) {
            auto known = namedDates_.constFind(datePart);
            if (known == namedDates_.cend()) {
                QDate date = locale_.toDate(datePart, dateFormat_);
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
        if (day >= 0) {
            qint64 seconds = day * 86400;
            if (blank >= 0 && text.indexOf(timeSeparator_, blank) >= 0) {
                const QStringView timePart = QStringView(text).mid(blank + 1);
                const QList<int> hms = numbersIn(timePart.left(timePart.indexOf(QLatin1Char(' '), timePart.indexOf(timeSeparator_))));
                int h = hms.value(0), mi = hms.value(1), s = hms.value(2);
                const bool pm = !locale_.pmText().isEmpty() && timePart.contains(locale_.pmText(), Qt::CaseInsensitive);
                const bool am = !locale_.amText().isEmpty() && timePart.contains(locale_.amText(), Qt::CaseInsensitive);
                if (pm && h < 12)
                    h += 12;
                else if (am && h == 12)
                    h = 0;
                seconds += qint64(h) * 3600 + mi * 60 + s;
            }
            key.isDate = true;
            key.date = seconds / 2;
            return key;
        }
    }

    // A number: the text up to its first blank, group separators dropped.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QStringView headView = QStringView(text).left(blank < 0 ? text.size() : blank);
    if (!headView.isEmpty() && headView.size() <= 15 &&
        std::all_of(headView.begin(), headView.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); })) {
        double value = 0; // plain digits: no locale needed
        for (QChar c : headView)
            value = value * 10 + (c.unicode() - '0');
        key.isNumber = true;
        key.number = value;
        return key;
    }
    QString head = headView.toString();
    if (!locale_.groupSeparator().isEmpty())
        head.remove(locale_.groupSeparator());
    bool ok = false;
    const double value = locale_.toDouble(head, &ok);
    if (ok && !head.isEmpty()) {
        key.isNumber = true;
        key.number = value;
    }
    return key;
}

int DemoSortKeys::compare(const Key& a, const Key& b) const
{
    if (a.isDate && b.isDate)
        return a.date < b.date ? -1 : a.date > b.date ? 1 : 0;
    if (a.isNumber && b.isNumber)
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    return a.text->compare(*b.text);
}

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
    for (int column = 0; column < ListColumnCount; ++column)
        if (!used[std::size_t(column)])
            out[n++] = column;
    return out;
}
