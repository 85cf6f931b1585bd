#include "app/StatusPanels.h"

#include <QLabel>

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent)
{
    for (auto& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
    }
    widths_ = {50, 50};
    setFixedHeight(19);
    placePanels();
}

void StatusPanels::setText(int panel, const QString& text)
{
    panels_.at(std::size_t(panel))->setText(text);
    placePanels();
}
QString StatusPanels::text(int panel) const { return panels_.at(std::size_t(panel))->text(); }

void StatusPanels::setWidth(int panel, int width)
{
    if (panel < 0 || panel > 1)
        return; // panel 2 takes the width the others leave
    widths_[std::size_t(panel)] = qMax(0, width);
    placePanels();
}

int StatusPanels::width(int panel) const
{
    if (panel < 0 || panel > 1)
        return panels_[2]->width();
    return widths_[std::size_t(panel)];
}

void StatusPanels::placePanels()
{
    // Panels 0 and 1 end where their widths say (under their panes), panel 2 takes the rest.
    // A shown panel whose text needs more room ends further right, and the next panel starts
    // there, so no status text is cut while the bar has room for it.
    const int total = QWidget::width();
    int x = 0;
    int edge = 0; // where the panel's width says it ends
    for (std::size_t i = 0; i < 3; ++i) {
        edge = i < 2 ? edge + widths_[i] : total;
        int end = qMax(x, qMin(edge, total));
        if (end > x && !panels_[i]->text().isEmpty())
            end = qMin(total, qMax(end, x + panels_[i]->sizeHint().width()));
        panels_[i]->setGeometry(x, 0, end - x, height());
        panels_[i]->setVisible(end > x);
        x = end;
    }
}

void StatusPanels::resizeEvent(QResizeEvent*) { placePanels(); }
