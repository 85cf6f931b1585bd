/*
 * Shows one list of demos in two stacked views, a tree for the Details style and an icon list for
 * the other styles, and lets only one of them be seen at a time. Both views read the same model
 * and share one selection model, so a change of style keeps the rows, their order and the
 * selection. Header clicks sort through the model, and drops of rows go to hooks the owner sets,
 * because the views move no rows themselves. An event filter on both views turns keys into signals
 * and supplies the tool tips. Positions cross this code in two systems, the viewport's and the
 * widget's own, and are mapped where they pass between them.
 */
#include "catalogue/DemoListView.h"

#include "catalogue/DemoListModel.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The icon holds two pictures, and Qt picks by the view's icon size: 16 pixels for the small
// styles, 32 for BigIcons.
QIcon rowIcon(const QString& name)
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1_16.png").arg(name), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(name), QSize(32, 32));
    return icon;
}

// Gives every cell of the icon and list views the same size (the view's grid less a
// margin), so that uniform item sizes hold without measuring the first row's caption.
class GridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Starts out invalid, in which case sizeHint falls back to measuring the item. setViewStyle
    // fills it in from the grid.
    QSize cell;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return cell.isValid() ? cell : QStyledItemDelegate::sizeHint(option, index);
    }
};

// Starts row drags with the one-row or several-rows picture and hands drops of rows to the
// owning list's hooks (the view itself never moves rows).
template <class Base>
class RowDragView : public Base {
public:
    // Base is a template parameter, so its members must be reached through this-> to be looked up
    // when the template is instantiated.
    RowDragView(DemoListView* owner, QWidget* parent) : Base(parent), owner_(owner)
    {
        this->setAcceptDrops(true);
        this->viewport()->setAcceptDrops(true);
    }

protected:
    // Replaces the base version, which removes the dragged rows itself after a move. Here the
    // result of exec is ignored, so whether rows leave the source list is left to the owner's
    // dropRows hook.
    void startDrag(Qt::DropActions supported) override
    {
        // One index per row, not one per cell, so the size of this list is the number of rows the
        // picture stands for.
        const QModelIndexList rows = this->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(this->model()->mimeData(rows));
        const QPixmap picture =
            owner_->dragPicture ? owner_->dragPicture(int(rows.size())) : DemoListView::dragPixmap(int(rows.size()));
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
        drag->exec(supported, Qt::MoveAction);
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (accepts(event)) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        // Must come before the verdict below: the base class accepts or ignores the event by its
        // own rules, and the later call wins.
        Base::dragMoveEvent(event); // scrolls near the edges
        if (accepts(event)) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    void dropEvent(QDropEvent* event) override
    {
        // The base dropEvent is not called, so the scrolling and the dragging state left by the
        // drag have to be ended here, also when the drop is refused.
        this->stopAutoScroll();
        this->setState(QAbstractItemView::NoState);
        if (!accepts(event)) {
            event->ignore();
            return;
        }
        // The handler changes the lists itself; the source view must not remove rows again.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // The event's position is in viewport coordinates. The hook gets it in the owner's, which
        // is what DemoListView::rowAt expects.
        owner_->dropRows(event->source(), this->viewport()->mapTo(owner_, event->position().toPoint()));
    }

private:
    // Both hooks are tested before acceptDrop is called, since calling an empty std::function
    // throws. A list without hooks thus refuses drops. The source is null when the drag comes from
    // another application.
    bool accepts(const QDropEvent* event) const
    {
        return event->mimeData()->hasFormat(QString::fromLatin1(DemoRowsMimeType)) && owner_->acceptDrop &&
               owner_->dropRows && owner_->acceptDrop(event->source());
    }

    DemoListView* owner_;
};
} // namespace

// The order matters towards the end: setViewStyle needs both views in the stack and the cell
// delegate installed, so it comes last.
DemoListView::DemoListView(QWidget* parent) : QWidget(parent)
{
    model_ = new DemoListModel(this);
    // The order of the arguments follows the icon index of a row: 0 a demo file, 1 a demo in a
    // pak.
    model_->setDecorations(rowIcon(QStringLiteral("demo")), rowIcon(QStringLiteral("pakdemo")));
    selection_ = new QItemSelectionModel(model_, this);

    stack_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    details_ = new RowDragView<QTreeView>(this, stack_);
    details_->setRootIsDecorated(false);
    details_->setUniformRowHeights(true);
    details_->setItemsExpandable(false);
    details_->setAllColumnsShowFocus(true);
    details_->setModel(model_);
    // Has to follow setModel, which gives the view a fresh selection model of its own and would
    // undo the sharing.
    details_->setSelectionModel(selection_);
    QHeaderView* header = details_->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(8);
    // The view's own sorting is not switched on. Clicks go through headerClicked, so that the sort
    // column and direction are kept in one place.
    connect(header, &QHeaderView::sectionClicked, this, &DemoListView::headerClicked);
    // The search results' "Match" column comes last and wide enough for a chat line.
    connect(model_, &QAbstractItemModel::columnsInserted, this, [header](const QModelIndex&, int first, int) {
        if (first == DemoListModel::MatchColumn)
            header->resizeSection(first, MatchColumnWidth);
    });
    setupView(details_);

    icons_ = new RowDragView<QListView>(this, stack_);
    icons_->setModel(model_);
    icons_->setSelectionModel(selection_);
    icons_->setUniformItemSizes(true);
    icons_->setResizeMode(QListView::Adjust);
    icons_->setMovement(QListView::Static);
    icons_->setWrapping(true);
    // Lays out up to 2000 items at a time and returns to the event loop between batches, so a long
    // list does not block the window.
    icons_->setLayoutMode(QListView::Batched);
    icons_->setBatchSize(2000);
    icons_->setItemDelegate(new GridCellDelegate(icons_));
    setupView(icons_);

    stack_->addWidget(details_);
    stack_->addWidget(icons_);
    setColumnWidths(DemoListDesignWidths);
    setViewStyle(Details);
}

// Settings common to both views, so that selecting, dragging, editing and the context menu work
// alike in every style.
void DemoListView::setupView(QAbstractItemView* view)
{
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setDragEnabled(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    // A double click is left out of the triggers because it is reported as rowDoubleClicked.
    view->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setTextElideMode(Qt::ElideRight);
    // Both objects are needed: key presses arrive at the view, tool tip events at its viewport.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // Scroll areas report this position in viewport coordinates, hence the mapping from the
    // viewport and not from the view.
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& pos) { emit contextMenuWanted(view->viewport()->mapToGlobal(pos)); });
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { emit rowDoubleClicked(i.row()); });
}

QAbstractItemView* DemoListView::currentView() const
{
    return style_ == Details ? static_cast<QAbstractItemView*>(details_) : icons_;
}

int DemoListView::rowCount() const { return model_->rowCount(); }

void DemoListView::setViewStyle(int style)
{
    // Relies on BigIcons being the lowest style value and Details the highest. A number outside
    // that range, such as a bad stored one, becomes Details.
    style_ = (style >= BigIcons && style <= Details) ? style : Details;
    switch (style_) {
    case BigIcons:
        // In each case the view mode is set first, because changing it resets list properties that
        // were not set explicitly.
        icons_->setViewMode(QListView::IconMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setIconSize(QSize(32, 32));
        icons_->setGridSize(QSize(100, 66));
        icons_->setWordWrap(true);
        icons_->setSpacing(0);
        break;
    case SmallIcons:
        icons_->setViewMode(QListView::ListMode);
        icons_->setFlow(QListView::LeftToRight);
        icons_->setIconSize(QSize(16, 16));
        icons_->setGridSize(QSize(170, 20));
        icons_->setWordWrap(false);
        break;
    case List:
        icons_->setViewMode(QListView::ListMode);
        icons_->setFlow(QListView::TopToBottom);
        icons_->setIconSize(QSize(16, 16));
        icons_->setGridSize(QSize(190, 20));
        icons_->setWordWrap(false);
        break;
    default:
        break;
    }
    // The cell must follow each change of grid: 100 x 66 gives cells of 96 x 64, and 170 x 20
    // gives 166 x 18. Before any grid is set the size is invalid, and less the margin it stays
    // invalid, so the delegate measures as usual.
    if (auto* cells = dynamic_cast<GridCellDelegate*>(icons_->itemDelegate()))
        cells->cell = icons_->gridSize() - QSize(4, 2);
    if (style_ != Details) {
        icons_->setWrapping(true);
        icons_->setMovement(QListView::Static);
        icons_->setResizeMode(QListView::Adjust);
        // QListView ties dragging to moving its items about: a new view mode or a static
        // movement switches its drags and drops off (and a press on an item then draws a
        // selection box). Rows drag between the lists in every style, so both come back on.
        icons_->setDragEnabled(true);
        icons_->setAcceptDrops(true);
        icons_->viewport()->setAcceptDrops(true);
    }
    stack_->setCurrentWidget(currentView());
    // Each view scrolls on its own, so the one now shown may stand elsewhere. With nothing
    // selected it stays where it is.
    if (const int first = firstSelectedRow(); first >= 0)
        currentView()->scrollTo(model_->index(first, 0));
}

// A width of 0 or less hides the column, and columnWidths gives 0 for a hidden one, so hidden
// columns survive a round trip. Shown widths may come back larger than they were given. The Match
// column lies past the loop and is not touched.
void DemoListView::setColumnWidths(const ListColumnArray& widths)
{
    QHeaderView* header = details_->header();
    for (int i = 0; i < ListColumnCount; ++i) {
        const int w = widths[std::size_t(i)];
        header->setSectionHidden(i, w <= 0);
        // A shown column is never narrower than its title: a width stored while the column
        // had a shorter caption (the column chooser's "Length" for "Length (est.)") would cut it.
        if (w > 0)
            header->resizeSection(i, qMax(w, header->sectionSizeHint(i)));
    }
}

ListColumnArray DemoListView::columnWidths() const
{
    ListColumnArray out{};
    const QHeaderView* header = details_->header();
    for (int i = 0; i < ListColumnCount; ++i)
        out[std::size_t(i)] = header->isSectionHidden(i) ? 0 : header->sectionSize(i);
    return out;
}

// Places below p are final when step p runs, so the wanted column is found at p or later and
// moving it disturbs none of them. With three columns shown as 0, 1, 2 and 2, 0, 1 wanted, the
// first step moves column 2 to the front and the rest are then in place. This needs each column to
// occur once, which NormalizedColumnOrder ensures.
void DemoListView::setColumnOrder(const ListColumnArray& stored)
{
    const ListColumnArray order = NormalizedColumnOrder(stored);
    QHeaderView* header = details_->header();
    for (int p = 0; p < ListColumnCount; ++p) {
        const int from = header->visualIndex(order[std::size_t(p)]);
        if (from != p)
            header->moveSection(from, p);
    }
}

ListColumnArray DemoListView::columnOrder() const
{
    ListColumnArray out{};
    for (int p = 0; p < ListColumnCount; ++p)
        out[std::size_t(p)] = details_->header()->logicalIndex(p);
    return out;
}

// Returns ascending rows without repeats, the form DemoListModel::removeRows asks for. A row can
// lie in several ranges when they cover different columns, hence the removal of duplicates.
QList<int> DemoListView::selectedRows() const
{
    QList<int> rows;
    for (const QItemSelectionRange& range : selection_->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The topmost selected row, which need not be the current one or the one selected first; -1 when
// nothing is selected.
int DemoListView::firstSelectedRow() const
{
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

void DemoListView::selectRows(const QList<int>& rows)
{
    // One range per run of adjacent rows: a range per row makes large selections slow.
    QList<int> sorted;
    for (int r : rows)
        if (r >= 0 && r < rowCount())
            sorted.push_back(r);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QItemSelection sel;
    // i starts a run and j ends one past it: 7, 3, 4, 5, 4 is sorted to 3, 4, 5, 7 and selects the
    // ranges 3 to 5 and 7 to 7.
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype j = i + 1;
        while (j < sorted.size() && sorted[j] == sorted[j - 1] + 1)
            ++j;
        sel.select(model_->index(sorted[i], 0), model_->index(sorted[j - 1], ListColumnCount - 1));
        i = j;
    }
    selection_->select(sel, QItemSelectionModel::ClearAndSelect);
    // The current row is the first in the caller's order, not the lowest: row 7 in that example.
    // NoUpdate keeps this from altering the selection just made.
    if (!rows.isEmpty())
        selection_->setCurrentIndex(model_->index(rows.first(), 0), QItemSelectionModel::NoUpdate);
}

void DemoListView::selectAll()
{
    if (rowCount() == 0)
        return;
    selection_->select(QItemSelection(model_->index(0, 0), model_->index(rowCount() - 1, ListColumnCount - 1)),
                       QItemSelectionModel::ClearAndSelect);
}

void DemoListView::clearSelection() { selection_->clearSelection(); }

// A new column starts ascending, and further clicks on the same one alternate between descending
// and ascending.
void DemoListView::headerClicked(int column)
{
    const Qt::SortOrder order =
        (column == sortColumn_ && sortOrder_ == Qt::AscendingOrder) ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortBy(column, order);
}

void DemoListView::sortBy(int column, Qt::SortOrder order)
{
    // Also turns away clicks on the Match column, whose number is ListColumnCount.
    if (column < 0 || column >= ListColumnCount)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    model_->sort(column, order);
    QHeaderView* header = details_->header();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, order);
    // The selection moves with its rows during a sort, so the view follows it to the new place.
    if (const int first = firstSelectedRow(); first >= 0)
        currentView()->scrollTo(model_->index(first, 0), QAbstractItemView::EnsureVisible);
}

// Forgets the sort without moving rows: they stay in their present order, and the next click on
// any column sorts ascending.
void DemoListView::clearSort()
{
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    details_->header()->setSortIndicatorShown(false);
}

void DemoListView::editCaption(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    QAbstractItemView* view = currentView();
    const QModelIndex index = model_->index(row, 0);
    view->setCurrentIndex(index);
    // The row is brought into sight first so that the editor opens where it can be seen. A new
    // text arrives through the model's captionEdited signal.
    view->scrollTo(index);
    view->edit(index);
}

// Takes viewport coordinates. The first that applies wins: the row's match, the cell's full text
// if it is cut off, then the general hint, which also serves the empty area.
QString DemoListView::tipAt(const QPoint& pos) const
{
    const QAbstractItemView* view = currentView();
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return hint_;
    // A row of the search results or duplicates shows what matched, over any of its cells.
    if (model_->matchColumn()) {
        const QString match = model_->index(index.row(), DemoListModel::MatchColumn).data(Qt::ToolTipRole).toString();
        if (!match.isEmpty())
            return match;
    }
    const QString text = index.data().toString();
    const QRect cell = view->visualRect(index);
    int room = cell.width() - 8;
    // The caption shares its cell with the icon, except in BigIcons, where the icon stands above
    // it. In SmallIcons a cell 150 wide leaves 150 - 8 - 22 = 120 for the text, so a wider caption
    // gets a tip.
    if (index.column() == 0)
        room -= view->iconSize().isValid() && style_ != BigIcons ? (style_ == Details ? 20 : view->iconSize().width() + 6) : 0;
    if (view->fontMetrics().horizontalAdvance(text) > room)
        return text;
    return hint_;
}

QPixmap DemoListView::dragPixmap(int rowCount)
{
    return QPixmap(rowCount > 1 ? QStringLiteral(":/icons/drag_multi.png") : QStringLiteral(":/icons/drag_single.png"));
}

int DemoListView::rowAt(const QPoint& at) const
{
    const QAbstractItemView* view = currentView();
    const QPoint inView = view->viewport()->mapFrom(this, at);
    // Keeps points over the column header, the scroll bars or outside the list from being taken
    // for a row; they give -1, as does the blank area below the rows.
    if (!view->viewport()->rect().contains(inView))
        return -1;
    const QModelIndex index = view->indexAt(inView);
    return index.isValid() ? index.row() : -1;
}

// Handles events of the view in use only. Returning true stops an event here; the rest goes on to
// the view.
bool DemoListView::eventFilter(QObject* watched, QEvent* event)
{
    QAbstractItemView* view = currentView();
    if (event->type() == QEvent::ToolTip && watched == view->viewport()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, view->viewport());
        // Taken even when there is no tip, otherwise the view would go on to show the model's own
        // tool tip.
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == view) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            emit deletePressed();
            return true;
        }
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
            emit escapePressed(); // not taken: the view and its parents see it as before
        // Enter on the number pad carries the keypad modifier, which is masked out so that both
        // keys count. With Shift, Ctrl or Alt held, the key goes to the view.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            emit enterPressed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
