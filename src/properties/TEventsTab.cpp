/*
 * Lists the events of a demo and cuts clips around them, with the decoding and writing done on
 * pool threads. setDemo() only resets the tab; showEvents() then takes kept events from a hook or
 * starts a decode, and both ways end in eventsArrived(), which fills the player box and the list.
 * Both clip buttons lead to writeClips(), whose result returns through clipsArrived(). The workers
 * hold copies and touch no widget; they post their results to the GUI thread. decoding_ and
 * cutting_ together decide the busy pointer and whether the buttons can be used.
 */
#include "properties/TEventsTab.h"

#include "index/DemoContent.h"
#include "platform/NativeNames.h"
#include "properties/TCutClipForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

// Game time as minutes and seconds ("02:05").
QString minutesSeconds(std::int64_t ms)
{
    // Times before zero read 00:00. Minutes run on past the hour: 3,725,000 ms is 3725 s and reads
    // "62:05".
    const std::int64_t s = std::max<std::int64_t>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString textOf(const QByteArray& latin1)
{
    return QString::fromLatin1(demoindex::PlainText(latin1));
}

// Holds a row's index into events_.events. With the filter on, the row number differs from that
// index, so rows are traced back to events through this role.
constexpr int EventRole = Qt::UserRole;

} // namespace

TEventsTab::TEventsTab(QWidget* parent, const QString& demosDir, EventHooks hooks)
    : QWidget(parent), demosDir_(demosDir), hooks_(std::move(hooks))
{
    MyFrags = new QCheckBox(QStringLiteral("&My frags:"), this);
    MyFrags->setGeometry(4, 6, 92, 20);
    FragPlayer = new QComboBox(this);
    FragPlayer->setGeometry(98, 4, 200, 24);
    connect(MyFrags, &QCheckBox::toggled, this, &TEventsTab::MyFragsClick);
    // The choice of player affects the list only while the filter is on.
    connect(FragPlayer, &QComboBox::currentIndexChanged, this, [this] {
        if (MyFrags->isChecked())
            fillList();
    });

    EventList = new QTreeWidget(this);
    EventList->setColumnCount(4);
    EventList->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Kind"), QStringLiteral("Who"),
                                QStringLiteral("What")});
    EventList->setRootIsDecorated(false);
    EventList->setUniformRowHeights(true);
    EventList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    EventList->setColumnWidth(0, 46);
    EventList->setColumnWidth(1, 70);
    EventList->setColumnWidth(2, 96);
    connect(EventList, &QTreeWidget::itemSelectionChanged, this, &TEventsTab::updateButtons);
    connect(EventList, &QTreeWidget::itemDoubleClicked, this, [this] { CutClipClick(); });

    EventStatus = new QLabel(this);
    CutClipButton = new QPushButton(QStringLiteral("Cu&t clip..."), this);
    AddClipsButton = new QPushButton(QStringLiteral("Add clips to &Play List"), this);
    connect(CutClipButton, &QPushButton::clicked, this, &TEventsTab::CutClipClick);
    connect(AddClipsButton, &QPushButton::clicked, this, &TEventsTab::AddClipsClick);
    updateButtons();
}

// The override cursor belongs to the application, so one left set here would outlive the tab.
TEventsTab::~TEventsTab()
{
    // A decode or write still running hands its result to nobody (the guard is gone).
    setBusyPointer(false);
}

void TEventsTab::resizeEvent(QResizeEvent*)
{
    const int w = width(), h = height();
    // The list gets what the filter row and the bottom strip leave. At a height of 400 it runs
    // from 32 to 340, with the status line at 344 and the buttons at 368.
    EventList->setGeometry(4, 32, w - 8, h - 32 - 60);
    EventStatus->setGeometry(4, h - 56, w - 8, 18);
    CutClipButton->setGeometry(4, h - 32, 90, 25);
    AddClipsButton->setGeometry(98, h - 32, 150, 25);
}

void TEventsTab::setDemo(const DemoEntry& row, const QStringList& playerNames)
{
    ++generation_; // a decode of the demo before is dropped when it arrives
    row_ = row;
    haveDemo_ = true;
    playerNames_ = playerNames;
    events_ = {};
    shown_ = false;
    // Cleared at once, so that showEvents() can start on the new demo while the old decode still
    // runs. A clip write is not dropped: it works on its own copies, and the pointer stays busy
    // for it.
    if (decoding_) {
        decoding_ = false;
        setBusyPointer(cutting_);
    }
    // The range in an open dialog belongs to the demo before. Closing it rejects it, so nothing is
    // written.
    if (CutClipForm)
        CutClipForm->close();
    EventList->clear();
    EventStatus->clear();
    fillPlayers();
    updateButtons();
}

void TEventsTab::showEvents()
{
    if (!haveDemo_ || shown_ || decoding_)
        return;
    if (hooks_.storedEvents) {
        // Kept events arrive within this call, so decoding_ is never set for them.
        if (std::optional<highlights::DemoEvents> kept = hooks_.storedEvents(row_)) {
            eventsArrived(generation_, std::move(*kept), true);
            return;
        }
    }
    decoding_ = true;
    setBusyPointer(true);
    EventStatus->setText(QStringLiteral("Decoding the demo..."));
    updateButtons();
    // The worker gets copies, because row_ and generation_ may change while it runs.
    const highlights::DemoSource source = highlights::sourceOfRow(row_);
    const std::uint64_t generation = generation_;
    const QPointer<TEventsTab> self(this);
    QThreadPool::globalInstance()->start([source, generation, self] {
        // Shared, so that the queued call can move the events out instead of copying them between
        // threads.
        auto found = std::make_shared<highlights::DemoEvents>(highlights::loadEvents(source));
        // Posted to the application object because the tab may be deleted meanwhile. The guard is
        // tested on the GUI thread, where the tab is destroyed, so it cannot vanish between test
        // and call.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, found] {
                if (self)
                    self->eventsArrived(generation, std::move(*found), false);
            },
            Qt::QueuedConnection);
    });
}

void TEventsTab::eventsArrived(std::uint64_t generation, highlights::DemoEvents events, bool fromIndex)
{
    // A decode started at generation 3 is dropped once setDemo() has made it 4. It must return
    // before touching decoding_, which may by then stand for the newer decode.
    if (generation != generation_)
        return;
    if (decoding_) {
        decoding_ = false;
        setBusyPointer(cutting_);
    }
    events_ = std::move(events);
    shown_ = true;
    fromIndex_ = fromIndex;
    // Only a fresh decode without an error is handed over for keeping; events that came from the
    // index are not sent back to it.
    if (!fromIndex && events_.error.isEmpty() && hooks_.keepEvents)
        hooks_.keepEvents(row_, events_);
    // The players come first, because fillList() filters by the one current in the box.
    fillPlayers();
    fillList();
    emit eventsShown();
}

void TEventsTab::fillPlayers()
{
    // The demo's players, and whoever made a frag under a name the player list does not hold
    // (a player who renamed).
    QStringList names;
    // Names differing only in case count as one, and the spelling met first is kept, so the player
    // list wins over the events.
    auto add = [&names](const QString& name) {
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names << name;
    };
    for (const QString& name : playerNames_)
        add(textOf(name.toLatin1()));
    for (const highlights::Event& e : events_.events)
        if (highlights::isFrag(e))
            add(textOf(e.who));
    const QString was = FragPlayer->currentText();
    {
        // Clearing and refilling change the current index, which would otherwise run fillList() in
        // between when the filter is on.
        const QSignalBlocker quiet(FragPlayer);
        FragPlayer->clear();
        FragPlayer->addItems(names);
        // The earlier choice is kept if the name is still there; otherwise the box stays on its
        // first entry.
        const int again = FragPlayer->findText(was);
        if (again >= 0)
            FragPlayer->setCurrentIndex(again);
    }
}

void TEventsTab::MyFragsClick()
{
    fillList();
}

void TEventsTab::fillList()
{
    EventList->clear();
    if (!shown_) {
        updateButtons();
        return;
    }
    // With no player to filter by, a ticked box still shows all events.
    const bool fragsOnly = MyFrags->isChecked() && !FragPlayer->currentText().isEmpty();
    const QByteArray player = FragPlayer->currentText().toLatin1();
    QList<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < events_.events.size(); ++i) {
        const highlights::Event& e = events_.events[i];
        if (fragsOnly && !highlights::isFragBy(e, player))
            continue;
        auto* item = new QTreeWidgetItem(QStringList{minutesSeconds(e.gameMs),
                                                     QString::fromLatin1(highlights::kindName(e.kind)),
                                                     textOf(e.who), textOf(e.what)});
        item->setData(0, EventRole, qulonglong(i));
        item->setToolTip(3, textOf(e.what));
        items << item;
    }
    EventList->addTopLevelItems(items);
    // An error replaces the count. The count is of the rows shown, so with the filter on it can be
    // lower than the number of events in the demo.
    if (!events_.error.isEmpty())
        EventStatus->setText(QStringLiteral("No events: %1").arg(events_.error));
    else if (events_.errors > 0)
        EventStatus->setText(QStringLiteral("%1 events (%2 messages could not be decoded)")
                                 .arg(items.size())
                                 .arg(events_.errors));
    else
        EventStatus->setText(QStringLiteral("%1 events").arg(items.size()));
    updateButtons();
}

// The indices in the rows stay valid because setDemo() and eventsArrived() clear or refill the
// list whenever they replace events_.
std::vector<highlights::Event> TEventsTab::shownEvents() const
{
    std::vector<highlights::Event> out;
    for (int i = 0; i < EventList->topLevelItemCount(); ++i)
        out.push_back(events_.events[std::size_t(EventList->topLevelItem(i)->data(0, EventRole).toULongLong())]);
    return out;
}

std::vector<std::size_t> TEventsTab::selectedEvents() const
{
    std::vector<std::size_t> out;
    for (const QTreeWidgetItem* item : EventList->selectedItems())
        out.push_back(std::size_t(item->data(0, EventRole).toULongLong()));
    // selectedItems() promises no list order. Sorting the indices gives event order, which the
    // written clips and the Play List then follow.
    std::sort(out.begin(), out.end());
    return out;
}

void TEventsTab::updateButtons()
{
    // A demo without events still allows "Cut clip...", as the range can be set by hand; adding
    // clips needs a selection.
    const bool ready = shown_ && events_.error.isEmpty() && !busy();
    CutClipButton->setEnabled(ready);
    AddClipsButton->setEnabled(ready && !EventList->selectedItems().isEmpty());
}

void TEventsTab::CutClipClick()
{
    // A double click on a row comes here as well, whatever the state of the button.
    if (!CutClipButton->isEnabled())
        return;
    // With nothing selected, the range offered ends at 8000 ms or at the demo's end if that is
    // earlier: a lastMs of 5000 gives 0 to 5000, an unknown one 0 to 8000.
    const std::vector<std::size_t> selected = selectedEvents();
    // The first selected event, else a range from the start to be adjusted.
    const highlights::ClipRange range =
        selected.empty() ? highlights::ClipRange{0, events_.lastMs > 0 ? std::min<std::int64_t>(events_.lastMs, 8000) : 8000}
                         : highlights::clipAround(events_.events[selected.front()].gameMs, events_.lastMs);
    if (CutClipForm)
        CutClipForm->close();
    CutClipForm = new TCutClipForm(this, range, events_.lastMs, highlights::defaultClipFolder(demosDir_));
    // The guard is copied into the lambda, so it refers to this dialog even after the member has
    // moved on to a newer one.
    connect(CutClipForm, &QDialog::accepted, this, [this, form = CutClipForm] {
        if (form)
            writeClips({form->range()}, form->folder(), false);
    });
    // open() returns at once; the answer comes later through accepted. The dialog deletes itself
    // on closing, which resets the guarded pointer.
    CutClipForm->open();
}

void TEventsTab::AddClipsClick()
{
    if (!AddClipsButton->isEnabled())
        return;
    std::vector<highlights::ClipRange> ranges;
    // Each selected event gets a range of its own; ranges that overlap are not merged.
    for (std::size_t i : selectedEvents())
        ranges.push_back(highlights::clipAround(events_.events[i].gameMs, events_.lastMs));
    writeClips(ranges, highlights::defaultClipFolder(demosDir_), true);
}

void TEventsTab::writeClips(const std::vector<highlights::ClipRange>& ranges, const QString& folder,
                            bool addToPlayList)
{
    // Accepting the dialog does not pass through updateButtons(), so a second write is kept out
    // here.
    if (ranges.empty() || cutting_)
        return;
    cutting_ = true;
    setBusyPointer(true);
    EventStatus->setText(ranges.size() == 1 ? QStringLiteral("Cutting the clip...")
                                            : QStringLiteral("Cutting %1 clips...").arg(ranges.size()));
    updateButtons();
    const highlights::DemoSource source = highlights::sourceOfRow(row_);
    const QPointer<TEventsTab> self(this);
    QThreadPool::globalInstance()->start([source, ranges, folder, addToPlayList, self] {
        auto written = std::make_shared<std::vector<highlights::ClipWrite>>();
        QByteArray bytes;
        QString error;
        // The demo is read once for all ranges. If that fails, one failed entry stands for the
        // whole request, so the error takes the same way back as a failed clip.
        if (!highlights::readDemoBytes(source, bytes, error)) {
            highlights::ClipWrite failed;
            failed.error = QStringLiteral("The demo cannot be read: %1").arg(error);
            written->push_back(failed);
        } else {
            // Results keep the order of the ranges, and a clip that fails does not stop those
            // after it.
            for (const highlights::ClipRange& r : ranges)
                written->push_back(highlights::writeClip(bytes, source.fileName(), r, folder));
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, written, addToPlayList] {
                if (self)
                    self->clipsArrived(*written, addToPlayList);
            },
            Qt::QueuedConnection);
    });
}

// There is no generation check as in eventsArrived(): the files exist whichever demo is set by
// now, and the catalogue has to hear of them.
void TEventsTab::clipsArrived(const std::vector<highlights::ClipWrite>& written, bool addToPlayList)
{
    cutting_ = false;
    setBusyPointer(decoding_);
    QStringList paths, errors;
    for (const highlights::ClipWrite& w : written) {
        // The same error from several clips is shown once.
        if (w.error.isEmpty())
            paths << w.path;
        else if (!errors.contains(w.error))
            errors << w.error;
    }
    if (shown_)
        fillList(); // the status line again
    updateButtons();
    // Set after fillList(), which writes the event count into the same label. When some clips
    // fail, both the written paths and the errors are reported.
    if (!paths.isEmpty()) {
        EventStatus->setText(paths.size() == 1 ? QStringLiteral("Clip written: %1")
                                                     .arg(platform::displayName(paths.front().section(QLatin1Char('/'), -1)))
                                               : QStringLiteral("%1 clips written").arg(paths.size()));
        if (hooks_.clipsWritten)
            hooks_.clipsWritten(paths, addToPlayList);
    }
    if (!errors.isEmpty() && hooks_.showMessage)
        hooks_.showMessage(errors.join(QLatin1Char('\n')));
    emit clipsDone();
}

void TEventsTab::setBusyPointer(bool on)
{
    // Qt stacks override cursors, so each one set needs exactly one restore. The flag keeps them
    // paired when a call repeats the present state.
    if (on == busyPointer_)
        return;
    busyPointer_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}
