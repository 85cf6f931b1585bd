#pragma once
#include "catalogue/DemoColumns.h"
#include "catalogue/DemoEntry.h"
#include "game/DemoProtocols.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>
#include <QVariant>

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

// A cell's readings for the column sort (DemoSortKeys below).
struct DemoSortKeysKey {
    bool isDate = false;
    bool isNumber = false;
    qint64 date = 0; // seconds / 2
    double number = 0;
    std::optional<QCollatorSortKey> text;
};

// The rows of one list pane (the Demo List or the Play List): copies of catalogue rows,
// shown in 18 columns ("Demoname" and the seventeen texts). Fills replace the rows
// wholesale; a column sort reorders them and keeps the selection (persistent indexes).
// Window-free: the row pictures are handed in as opaque decoration values.
// Pointers to each of rows, in order (valid while rows is).
std::vector<const DemoEntry*> RowPointers(const std::vector<DemoEntry>& rows);

class DemoListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Carries the row's icon index (0 a demo file, 1 a demo in a pak).
    static constexpr int IconIndexRole = Qt::UserRole + 1;

    explicit DemoListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction | Qt::CopyAction; }

    // Replaces every row (one model reset).
    void setRows(std::vector<DemoEntry> rows);
    // Brings the rows to `wanted` in place, a row being its Location and caption: rows no
    // longer wanted are removed, kept rows take their new texts, new rows are inserted; the
    // selection and the other persistent indexes stay on their rows. With keepOrder the kept
    // rows stay where they are and new rows come last; else the rows end in wanted's order.
    void updateRows(std::vector<DemoEntry> wanted, bool keepOrder);
    // The same from rows the caller keeps (the catalogue's): only the rows that changed or
    // are new are copied, so a refresh that changed little copies little.
    void updateRows(const std::vector<const DemoEntry*>& wanted, bool keepOrder);
    void clear();
    void appendRow(const DemoEntry& row);
    // Inserts copies of entries before row `at` (at the end when `at` is the row count).
    void insertRowsAt(int at, std::vector<DemoEntry> entries);
    void removeRowAt(int row);
    // Removes count rows from row `first` on (nothing when they are not all there).
    void removeRowsAt(int first, int count);
    // Removes the rows given in ascending order without repeats: run by run, the last run
    // first, or, when they form many runs, in one pass and one model reset.
    void removeRows(const QList<int>& ascending);
    const DemoEntry& row(int row) const { return store_[order_[static_cast<std::size_t>(row)]]; }

    // The rows in their shown order, read in place (no copy); converts to a vector copy.
    class Rows {
    public:
        class const_iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = DemoEntry;
            using difference_type = std::ptrdiff_t;
            using pointer = const DemoEntry*;
            using reference = const DemoEntry&;
            const_iterator() = default;
            const_iterator(const DemoListModel* model, std::size_t at) : model_(model), at_(at) {}
            reference operator*() const { return (*model_).rowAt(at_); }
            pointer operator->() const { return &(*model_).rowAt(at_); }
            const_iterator& operator++() { ++at_; return *this; }
            const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
            bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        private:
            const DemoListModel* model_ = nullptr;
            std::size_t at_ = 0;
        };
        explicit Rows(const DemoListModel* model) : model_(model) {}
        std::size_t size() const { return model_->order_.size(); }
        bool empty() const { return model_->order_.empty(); }
        const DemoEntry& operator[](std::size_t i) const { return model_->rowAt(i); }
        const DemoEntry& at(std::size_t i) const;
        const_iterator begin() const { return {model_, 0}; }
        const_iterator end() const { return {model_, size()}; }
        operator std::vector<DemoEntry>() const { return std::vector<DemoEntry>(begin(), end()); }
    private:
        const DemoListModel* model_;
    };
    Rows rows() const { return Rows(this); }
    // Gives a row a new caption (after a successful rename).
    void setCaption(int row, const QString& caption);
    // The exact playing times the collection index found, by index id: the rows of those
    // demos take theirs (DurationMs) in place and show it in their Length cell (a Length
    // still estimated is grey). Order, selection and scrolling stay. Returns by how many
    // whole seconds the rows' total length changed.
    std::int64_t setDurations(const QHash<std::int64_t, std::int64_t>& durationMsById);

    // The extra column "Match" after the 18 (the window's search results and duplicates):
    // each row's DemoEntry::Match, with MatchTip (else Match) as its tool tip. Not sorted by.
    static constexpr int MatchColumn = ListColumnCount;
    void setMatchColumn(bool shown);
    bool matchColumn() const { return matchColumn_; }

    // Whether captions may be edited at all (the Play List refuses every edit); pak demos
    // are never editable.
    void setCaptionsEditable(bool editable) { captionsEditable_ = editable; }

    // The engine Play starts: rows of demos it does not play are drawn greyed
    // (demoformat::PlayableBy says No; Unknown rows are drawn as any other).
    void setEngine(game::protocols::Engine engine);
    game::protocols::Engine engine() const { return engine_; }
    // Whether the engine plays the row (Yes or Unknown).
    bool playable(const DemoEntry& row) const;

    // Row pictures by icon index, as the view wants them (QIcon values).
    void setDecorations(const QVariant& diskDemo, const QVariant& pakDemo);

    // The header caption of a column (at first the titles of DemoColumns.h; the column
    // chooser gives chosen columns its own texts and hidden ones none).
    void setColumnTitle(int column, const QString& title);
    QString columnTitle(int column) const;

    // The text of column `column` of a row: the caption for 0, text column-1 otherwise.
    static const QString& cellText(const DemoEntry& row, int column);

signals:
    // Caption editing ended with a new text; the owner decides (rename the file) and calls
    // setCaption on success. The model itself does not change.
    void captionEdited(int row, const QString& text);

private:
    const DemoEntry& rowAt(std::size_t row) const { return store_[order_[row]]; }
    // Every row's sort key of a column, kept by store slot: made for the slots that have none
    // at a sort (all of them at the column's first sort, then only rows added or changed
    // since), so sorting again by it only compares. A slot's entry never changes while its
    // keys are kept: a changed row takes a new slot, or the column's keys are forgotten.
    void forgetSortKeys();
    void makeSortKeys(int column);
    // Shows store slot order[i] at row i; persistent indexes move with their rows. No row
    // moves in memory.
    void setOrder(std::vector<std::uint32_t> order, QAbstractItemModel::LayoutChangeHint hint);
    // Puts row perm[i] at row i.
    void permuteRows(const std::vector<int>& perm, QAbstractItemModel::LayoutChangeHint hint);
    // Adds rows to the store; returns the first new slot.
    std::uint32_t addSlots(std::vector<DemoEntry>&& entries);
    // Frees the slots of rows that left the list (their texts go at once); the store is
    // compacted once most of it is freed.
    void freeSlots(const std::vector<std::uint32_t>& freed);

    // The rows in the order they came (a sort moves none of them) and the shown order.
    std::vector<DemoEntry> store_;
    std::vector<std::uint32_t> order_;
    std::size_t freed_ = 0; // slots of store_ no row shows
    game::protocols::Engine engine_ = game::protocols::Engine::Unknown;
    std::array<std::vector<DemoSortKeysKey>, ListColumnCount> sortKeys_;
    std::array<QVariant, 2> decorations_;
    std::array<QString, ListColumnCount> titles_;
    bool captionsEditable_ = true;
    bool matchColumn_ = false;
};

// The column sort's pairwise comparison of two cell texts: as dates when both read as
// dates (the locale's date separator at least twice, a time when its time separator occurs
// too; two-second precision), else as numbers when both read as numbers (the text up to
// its first blank, group separators dropped), else as text (the locale's case-sensitive
// order). Precomputes each text's readings once, so a sort of many rows stays fast.
class DemoSortKeys {
public:
    explicit DemoSortKeys(const QLocale& locale = QLocale::system());

    using Key = DemoSortKeysKey;
    // withText false leaves out the text reading; compare needs it only for pairs that are
    // not both dates or both numbers (addText fills it in later).
    Key keyOf(const QString& text, bool withText = true) const;
    void addText(Key& key, const QString& text) const { key.text = collator_->sortKey(text); }
    // < 0, 0, > 0 like a three-way comparison.
    int compare(const Key& a, const Key& b) const;
    int compare(const QString& a, const QString& b) const { return compare(keyOf(a), keyOf(b)); }

private:
    QLocale locale_;
    QChar dateSeparator_;
    QChar timeSeparator_;
    std::array<int, 3> fieldOrder_{}; // the places of day, month and year in a date
    QString dateFormat_;               // the locale's short date format
    QString groupSeparator_;           // the locale's digit group separator
    int dateWords_ = 1;                // blank-separated words of a date text
    bool monthNames_ = false;          // the format writes months as names (MMM)
    mutable QHash<QString, qint64> namedDates_; // date words -> Julian day (names are slow to read)
    std::shared_ptr<QCollator> collator_;
};

// The order of the 18 columns as the view applies it: the stored entries that are column
// numbers not seen before, then every missing column in ascending order. A stored order
// that is a permutation of 0..17 comes back unchanged.
ListColumnArray NormalizedColumnOrder(const ListColumnArray& stored);

// MIME type of dragged list rows (the payload names the source list's object name).
inline constexpr const char* DemoRowsMimeType = "application/x-reelcaster-demo-rows";
