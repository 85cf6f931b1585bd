#pragma once
#include <QWidget>

#include <array>

class QLabel;

// The three panels of the main window's status bar: panel 0 belongs to the Virtual
// Folders, 1 to the Demo List, 2 to the Play List (it takes the width the others leave).
// A shown panel is never narrower than its text while the bar has room: it then reaches
// into the panel after it.
class StatusPanels : public QWidget {
public:
    explicit StatusPanels(QWidget* parent = nullptr);
    void setText(int panel, const QString& text);
    QString text(int panel) const;
    void setWidth(int panel, int width);
    int width(int panel) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePanels();
    std::array<QLabel*, 3> panels_{};
    std::array<int, 2> widths_{};
};
