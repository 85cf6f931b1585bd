#include "app/StatusPanels.h"

#include <QLabel>
#include <QProgressBar>

namespace {
constexpr int ProgressBarWidth = 100;
constexpr int ProgressBarHeight = 6;
} // namespace

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent)
{
    for (auto& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(2, 0, 2, 0);
    }
    // One child holding the text and the bar, hidden while nothing runs.
    progress_ = new QWidget(this);
    progressText_ = new QLabel(progress_);
    progressText_->setContentsMargins(4, 0, 4, 0);
    progressText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressBar_ = new QProgressBar(progress_);
    progressBar_->setTextVisible(false);
    progressBar_->setRange(0, 1000);
    progress_->hide();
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

void StatusPanels::setProgress(const QString& text, qint64 done, qint64 total)
{
    progressActive_ = true;
    progressFull_ = text;
    progress_->setToolTip(text);
    progressBar_->setValue(total > 0 ? int(qBound<qint64>(0, done * 1000 / total, qint64(1000))) : 0);
    placePanels();
}

void StatusPanels::clearProgress()
{
    progressActive_ = false;
    progressFull_.clear();
    progress_->hide();
    placePanels();
}

QString StatusPanels::progressText() const { return progressFull_; }
bool StatusPanels::progressShown() const { return progressActive_; }

void StatusPanels::placeProgress()
{
    // In the room panel 1's text leaves at its right end: the text (shortened when the room
    // is short; the whole text is the tip), then the thin bar.
    const QLabel* panel = panels_[1];
    const QRect area = panel->geometry().adjusted(2, 2, -2, -2);
    const int used = panel->text().isEmpty() ? 0 : panel->fontMetrics().horizontalAdvance(panel->text()) + 12;
    const int room = area.width() - used;
    if (!progressActive_ || panel->isHidden() || room < 30) {
        progress_->hide();
        return;
    }
    const int bar = qMin(ProgressBarWidth, room / 3);
    const QFontMetrics metrics = progressText_->fontMetrics();
    const int textRoom = room - bar - 8;
    const QString text = metrics.elidedText(progressFull_, Qt::ElideRight, textRoom);
    const int textWidth = qMin(textRoom, metrics.horizontalAdvance(text) + 8);
    const int width = textWidth + bar + 4;
    progress_->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
    progressText_->setText(text);
    progressText_->setGeometry(0, 0, textWidth, area.height());
    progressBar_->setGeometry(textWidth, (area.height() - ProgressBarHeight) / 2, bar, ProgressBarHeight);
    progress_->show();
    progress_->raise();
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
    placeProgress();
}

void StatusPanels::resizeEvent(QResizeEvent*) { placePanels(); }
