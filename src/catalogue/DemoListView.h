#pragma once
#include "catalogue/DemoColumns.h"
#include "catalogue/DemoEntry.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>

class DemoListModel;
class QItemSelectionModel;
class QListView;
class QStackedWidget;
class QTreeView;
class QAbstractItemView;
class QMenu;

// One list pane (the Demo List or the Play List): a model of row copies shown in four view
// styles. The detailed list is a QTreeView with 18 columns (header drag, click-to-sort with
// its arrow, width 0 hides a column); big icons, small icons and list are a QListView.
// Both views share the model and one selection model, in a QStackedWidget.
class DemoListView : public QWidget {
    Q_OBJECT
public:
    enum ViewStyle { BigIcons = 0, SmallIcons = 1, List = 2, Details = 3 };
    // The width the "Match" column (DemoListModel::MatchColumn) gets when it appears.
    static constexpr int MatchColumnWidth = 260;

    explicit DemoListView(QWidget* parent = nullptr);

    DemoListModel* model() const { return model_; }
    QItemSelectionModel* selectionModel() const { return selection_; }
    QTreeView* detailsView() const { return details_; }
    QListView* iconView() const { return icons_; }
    // The view of the current style.
    QAbstractItemView* currentView() const;

    int rowCount() const;
    void setViewStyle(int style);
    int viewStyle() const { return style_; }

    // Column widths by column number (0 hides a column) and the order of the columns:
    // display position p shows column order[p]. Applied and read back as a whole; a shown
    // column is made wide enough for its title.
    void setColumnWidths(const ListColumnArray& widths);
    ListColumnArray columnWidths() const;
    void setColumnOrder(const ListColumnArray& order);
    ListColumnArray columnOrder() const;

    // Selected rows in ascending order; the first of them, or -1.
    QList<int> selectedRows() const;
    int firstSelectedRow() const;
    void selectRows(const QList<int>& rows);
    void selectAll();
    void clearSelection();

    // A header click: sort by that column ascending, or reverse when it is already the
    // sort column. sortBy sets column and order directly. Afterwards the first selected
    // row is scrolled into view.
    void headerClicked(int column);
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // Forgets the sort (the arrow goes); a refill brings rows in catalogue order.
    void clearSort();

    // Starts caption editing of a row.
    void editCaption(int row);
    // The widget's hint; cells whose text does not fit show their full text instead.
    void setHint(const QString& hint) { hint_ = hint; }
    QString hint() const { return hint_; }

    // The text of a cell's tip at a point of the current view: the full text when it does not
    // fit its cell, else the hint. Empty outside rows and with no hint.
    QString tipAt(const QPoint& viewportPos) const;

    // The pixmap the row drag shows: one row or several.
    static QPixmap dragPixmap(int rowCount);

    // The row under a point of this widget; -1 over the header and the space below the rows.
    int rowAt(const QPoint& at) const;

    // Row drags. dragPicture gives the picture of a drag of that many rows (dragPixmap when
    // unset). acceptDrop is asked while rows are dragged over the list (source: the view the
    // drag started in); dropRows gets every drop acceptDrop allowed, with the drop point in
    // this widget's coordinates. Without both the list takes no drops.
    std::function<QPixmap(int rowCount)> dragPicture;
    std::function<bool(QObject* source)> acceptDrop;
    std::function<void(QObject* source, const QPoint& at)> dropRows;

signals:
    void deletePressed();
    void enterPressed();
    // Esc in the view (not in a caption's editor).
    void escapePressed();
    void rowDoubleClicked(int row);
    void contextMenuWanted(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupView(QAbstractItemView* view);

    DemoListModel* model_;
    QItemSelectionModel* selection_;
    QStackedWidget* stack_;
    QTreeView* details_;
    QListView* icons_;
    int style_ = Details;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QString hint_;
};
