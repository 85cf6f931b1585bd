#pragma once
// Where the rows of a list pane are on the screen, for drags with the real pointer.
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"

#include <QAbstractItemView>
#include <QStringList>
#include <gtest/gtest.h>

namespace listplaces {

// The captions of a list's rows, in order.
inline QStringList captions(const DemoListView* list)
{
    QStringList out;
    for (const DemoEntry& e : list->model()->rows())
        out << e.Caption;
    return out;
}

// On the screen: the middle of a row's cell in the list's current view.
inline QPoint rowOnScreen(DemoListView* list, const QString& caption)
{
    const int row = int(captions(list).indexOf(caption));
    EXPECT_GE(row, 0) << caption.toStdString();
    QAbstractItemView* view = list->currentView();
    const QRect cell = view->visualRect(list->model()->index(qMax(row, 0), 0));
    return view->viewport()->mapToGlobal(cell.center());
}

// On the screen: a place in the list below every row (the lists hold a few).
inline QPoint emptyPlaceOnScreen(DemoListView* list)
{
    QWidget* viewport = list->currentView()->viewport();
    return viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 60));
}

} // namespace listplaces
