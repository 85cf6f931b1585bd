#pragma once
#include <QFrame>
#include <QPoint>

class QLabel;

// A small tool window that sits in the main window's tool bar row at a given x position
// and can be dragged out by its grip to float on its own; double-clicking the floating
// window's grip docks it again. It has no close button.
class ToolWindow : public QFrame {
    Q_OBJECT
public:
    ToolWindow(const QString& title, QWidget* dock);

    void setContent(QWidget* content);
    bool isFloating() const { return floating_; }
    int dockPosition() const { return dockPosition_; }
    void setDockPosition(int x);
    void setFloating(bool floating);

signals:
    void dockChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool onGrip(const QPoint& pos) const;

    QWidget* dock_;
    QWidget* content_ = nullptr;
    bool floating_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
    int dockPosition_ = 0;
};
