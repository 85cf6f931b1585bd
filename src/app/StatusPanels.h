#pragma once
#include <QWidget>

#include <array>

class QLabel;
class QProgressBar;

// The three panels of the main window's status bar: panel 0 belongs to the Virtual
// Folders, 1 to the Demo List, 2 to the Play List (it takes the width the others leave).
// A shown panel is never narrower than its text while the bar has room: it then reaches
// into the panel after it. Background work on the Demo List (the full reads) shows its
// progress in the room panel 1's text leaves at its right end: a text and a thin bar.
class StatusPanels : public QWidget {
public:
    explicit StatusPanels(QWidget* parent = nullptr);
    void setText(int panel, const QString& text);
    QString text(int panel) const;
    void setWidth(int panel, int width);
    int width(int panel) const;
    // Shows the progress text and done of total in the thin bar; clearProgress hides both.
    void setProgress(const QString& text, qint64 done, qint64 total);
    void clearProgress();
    QString progressText() const;
    bool progressShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePanels();
    std::array<QLabel*, 3> panels_{};
    void placeProgress();
    bool progressActive_ = false;
    QString progressFull_;
    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    std::array<int, 2> widths_{};
};
