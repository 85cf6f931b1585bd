/*
 * Lets the user tick which columns the demo list and the play list show. Each showing runs
 * FormShow, which takes the ticks from the current column widths and clears the changed flags;
 * later ticks set the flag of their list. OK merely accepts the dialog: the columns change when
 * RebuildColumns is called with a set of ticks such as ticks() returns. Item i stands for column i
 * + 1 throughout, because column 0 is the caption column. setLists has to come before the showing
 * that is to preset the ticks.
 */
#include "dialogs/TF_ColumnProp.h"

#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "dialogs/NoRepaint.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>

const char* const TF_ColumnProp::StatusText = "Use drag&drop to reorder columns later in Demo/Play List views";

// The order is binding: the position decides both the check list row and the model column, so
// "Map" at 0 is column 1. Moving a text here would put its title over another column's data.
const std::array<const char*, TF_ColumnProp::ItemCount> TF_ColumnProp::ItemTexts = {
    "Map",       "Length",    "Location",     "Version",  "Gametype",    "Gamename",
    "Hostname",  "Recorded",  "Size",         "Timelimit", "Fraglimit",  "Capturelimit",
    "Protocol",  "Max Clients", "Max Rate",   "Max Ping", "Min Ping",
};

namespace {
QListWidget* makeCheckList(QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const char* text : TF_ColumnProp::ItemTexts) {
        auto* item = new QListWidgetItem(QString::fromLatin1(text), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An item has a check box only once it has a check state, so even the unticked one is set.
        item->setCheckState(Qt::Unchecked);
    }
    return list;
}
} // namespace

TF_ColumnProp::TF_ColumnProp(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_ColumnProp"));
    setWindowTitle(QStringLiteral("Pick List Columns"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(307, 362);

    RzCheckList1 = makeCheckList(this);
    RzCheckList1->setObjectName(QStringLiteral("RzCheckList1"));
    RzCheckList2 = makeCheckList(this);
    RzCheckList2->setObjectName(QStringLiteral("RzCheckList2"));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    StatusLine = new QLabel(QString::fromLatin1(StatusText), this);
    StatusLine->setFrameShape(QFrame::Panel);
    StatusLine->setFrameShadow(QFrame::Sunken);
    StatusLine->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 0);
    grid->setHorizontalSpacing(8);
    grid->addWidget(new QLabel(QStringLiteral("Demo List Columns"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Play List Columns"), this), 0, 1);
    grid->addWidget(RzCheckList1, 1, 0);
    grid->addWidget(RzCheckList2, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(grid, 1);
    column->addLayout(buttons);
    column->addWidget(StatusLine);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject); // Esc too (QDialog)
    // itemChanged also fires when code changes an item, so presetting_ keeps FormShow's own
    // changes from counting as the user's. The items were added before this connection and raise
    // nothing here.
    connect(RzCheckList1, &QListWidget::itemChanged, this, [this] {
        if (!presetting_)
            DemoListChanged = true;
    });
    connect(RzCheckList2, &QListWidget::itemChanged, this, [this] {
        if (!presetting_)
            PlayListChanged = true;
    });
}

// Either list may be null; FormShow then leaves that check list's ticks as they are. With an empty
// playListShown the play list counts as shown.
void TF_ColumnProp::setLists(DemoListView* demoList, DemoListView* playList, std::function<bool()> playListShown)
{
    demoList_ = demoList;
    playList_ = playList;
    playListShown_ = std::move(playListShown);
}

// A width of 0 means a hidden column: if widths[1] is 0, "Map" is unticked. The background colour
// is copied as well, so that the check list looks like the list it describes.
void TF_ColumnProp::presetList(QListWidget* checks, const DemoListView* list)
{
    QPalette pal = checks->palette();
    pal.setColor(QPalette::Base, list->palette().color(QPalette::Base));
    checks->setPalette(pal);
    const ListColumnArray widths = list->columnWidths();
    for (int i = 0; i < ItemCount; ++i)
        checks->item(i)->setCheckState(widths[std::size_t(i + 1)] != 0 ? Qt::Checked : Qt::Unchecked);
}

void TF_ColumnProp::FormShow()
{
    DemoListChanged = false;
    PlayListChanged = false;
    // Stays raised over the flags loop too, since a change of an item's flags is also reported as
    // itemChanged.
    presetting_ = true;
    if (demoList_)
        presetList(RzCheckList1, demoList_);
    if (playList_)
        presetList(RzCheckList2, playList_);
    const bool playShown = playListShown_ ? playListShown_() : true;
    for (int i = 0; i < ItemCount; ++i) {
        QListWidgetItem* item = RzCheckList2->item(i);
        item->setFlags(playShown ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
    RzCheckList2->setEnabled(playShown);
    presetting_ = false;
}

// List 0 is the demo list; any other number reads the play list.
TF_ColumnProp::Ticks TF_ColumnProp::ticks(int list) const
{
    const QListWidget* checks = list == 0 ? RzCheckList1 : RzCheckList2;
    Ticks out{};
    for (int i = 0; i < ItemCount; ++i)
        out[std::size_t(i)] = checks->item(i)->checkState() == Qt::Checked;
    return out;
}

void TF_ColumnProp::showEvent(QShowEvent* event)
{
    FormShow();
    // Centred by its client area, so it opens in the same place every time. Centring the
    // frame (frameGeometry and move) placed it by its client size on the first show, when
    // the window manager's frame is not known yet, and lower on every later one.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect client(QPoint(), size());
        client.moveCenter(screen->availableGeometry().center());
        setGeometry(client);
    }
    StatusLine->setText(BalancedLines(QString::fromLatin1(StatusText), StatusLine->fontMetrics(),
                                      StatusLine->contentsRect().width()));
    QDialog::showEvent(event);
}

QString TF_ColumnProp::BalancedLines(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The break between words that makes the longer line shortest.
    qsizetype best = -1;
    int bestWidth = 0;
    for (qsizetype at = text.indexOf(QLatin1Char(' ')); at >= 0; at = text.indexOf(QLatin1Char(' '), at + 1)) {
        const int longer = qMax(metrics.horizontalAdvance(text.left(at)), metrics.horizontalAdvance(text.mid(at + 1)));
        if (best < 0 || longer < bestWidth) {
            best = at;
            bestWidth = longer;
        }
    }
    return best < 0 ? text : text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
}

// Gives the column for each place from left to right. Unticked columns fill the front in ascending
// order; ticked ones fill from the back, so they end up in descending order. With three items, 0
// and 2 ticked, the places become 2, 0, 3, 1. Exactly one place stays free for column 0 because
// there is one more column than items.
ListColumnArray TF_ColumnProp::RebuiltOrder(const Ticks& ticked)
{
    ListColumnArray order{};
    int hidden = 0;
    int shown = 0;
    for (int i = 0; i < ItemCount; ++i) {
        if (ticked[std::size_t(i)])
            order[std::size_t(ListColumnCount - 1 - shown++)] = i + 1;
        else
            order[std::size_t(hidden++)] = i + 1;
    }
    order[std::size_t(hidden)] = 0; // the one place left: "Demoname"
    return order;
}

void TF_ColumnProp::RebuildColumns(DemoListView* list, const Ticks& ticked)
{
    // Lives to the end of the method, so the half-changed header is not painted before the new
    // order is set.
    NoRepaint frozen(list);
    DemoListModel* model = list->model();
    QHeaderView* header = list->detailsView()->header();
    // Chosen columns size themselves to their header and contents until the idle-time
    // width copy fixes the width they took (and the user can drag it again).
    model->setColumnTitle(0, QString::fromLatin1(CaptionColumnTitle));
    header->setSectionHidden(0, false);
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    for (int i = 0; i < ItemCount; ++i) {
        const int column = i + 1;
        if (ticked[std::size_t(i)]) {
            model->setColumnTitle(column, QString::fromLatin1(ItemTexts[std::size_t(i)]));
            header->setSectionHidden(column, false);
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        } else {
            model->setColumnTitle(column, QString());
            // Without this, a column hidden now would keep the ResizeToContents mode from when it
            // was last ticked.
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            header->setSectionHidden(column, true);
        }
    }
    // The order is built from the same ticks, which keeps the hidden columns together in front of
    // the caption column and the shown ones behind it.
    list->setColumnOrder(RebuiltOrder(ticked));
}
