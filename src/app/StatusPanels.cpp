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

void StatusPanels::setText(int panel, const QString& text) { panels_.at(std::size_t(panel))->setText(text); }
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
    int x = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const int w = i < 2 ? qMin(widths_[i], qMax(0, QWidget::width() - x)) : qMax(0, QWidget::width() - x);
        panels_[i]->setGeometry(x, 0, w, height());
        panels_[i]->setVisible(w > 0);
        x += w;
    }
}

void StatusPanels::resizeEvent(QResizeEvent*) { placePanels(); }
