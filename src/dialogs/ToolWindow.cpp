/*
 * Moves a small framed window between two states: a child of the dock widget, or a separate tool
 * window above the dock's main window. A press on the grip starts a drag, leaving the dock's row
 * far enough makes the window float, and a double click on the grip puts it back at the remembered
 * x position.
 */
#include "dialogs/ToolWindow.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int GripWidth = 8;
}

ToolWindow::ToolWindow(const QString& title, QWidget* dock) : QFrame(dock), dock_(dock)
{
    setWindowTitle(title);
    setFrameShape(QFrame::StyledPanel);
    setToolTip(title);
    auto* layout = new QHBoxLayout(this);
    // The left margin equals the width that onGrip tests, so the content does not cover the grip.
    layout->setContentsMargins(GripWidth + 2, 2, 2, 2);
}

void ToolWindow::setContent(QWidget* content)
{
    content_ = content;
    layout()->addWidget(content);
}

void ToolWindow::setDockPosition(int x)
{
    // The position is stored even while floating, so that docking later can use it.
    dockPosition_ = x;
    if (!floating_)
        move(x, (dock_->height() - height()) / 2);
}

void ToolWindow::setFloating(bool floating)
{
    if (floating == floating_)
        return;
    // setParent hides the widget and changes what its position refers to, so both are read
    // beforehand and put back afterwards.
    const bool wasVisible = isVisible();
    const QPoint global = mapToGlobal(QPoint(0, 0));
    // This must change before setDockPosition runs below, since that moves only a window that is
    // not floating.
    floating_ = floating;
    if (floating) {
        setParent(dock_->window(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        move(global);
    } else {
        setParent(dock_);
        setDockPosition(dockPosition_);
    }
    setVisible(wasVisible);
    emit dockChanged();
}

void ToolWindow::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    // The grip: two raised bars at the left edge, where the window is dragged out.
    QPainter painter(this);
    const QPalette& pal = palette();
    for (int x : {3, 6}) {
        painter.setPen(pal.color(QPalette::Light));
        painter.drawLine(x, 4, x, height() - 5);
        painter.setPen(pal.color(QPalette::Dark));
        painter.drawLine(x + 1, 4, x + 1, height() - 5);
    }
}

bool ToolWindow::onGrip(const QPoint& pos) const { return pos.x() < GripWidth + 2; }

void ToolWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onGrip(event->position().toPoint())) {
        dragging_ = true;
        dragOffset_ = event->position().toPoint();
    }
    QFrame::mousePressEvent(event);
}

void ToolWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return QFrame::mouseMoveEvent(event);
    const QPoint global = event->globalPosition().toPoint() - dragOffset_;
    if (!floating_) {
        // Dragged out of the tool bar row: float.
        const QRect dockRect(dock_->mapToGlobal(QPoint(0, 0)), dock_->size());
        // The pointer has 20 pixels of play above and below the row, but none at its ends. For a
        // row covering y 100 to 129, the window floats at y 79 or 150.
        if (!dockRect.adjusted(0, -20, 0, 20).contains(event->globalPosition().toPoint()))
            setFloating(true);
    }
    // Tested again rather than in an else branch, so a window that has just come loose jumps to
    // the pointer at once.
    if (floating_)
        move(global);
}

void ToolWindow::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QFrame::mouseReleaseEvent(event);
}

void ToolWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (floating_ && onGrip(event->position().toPoint()))
        setFloating(false);
    QFrame::mouseDoubleClickEvent(event);
}
