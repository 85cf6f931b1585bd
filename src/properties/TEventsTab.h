#pragma once
#include "catalogue/DemoEntry.h"
#include "highlights/Clips.h"
#include "highlights/DemoEvents.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class TCutClipForm;

// What the Events tab needs of the main window: the events the collection index keeps, the
// keeping of new ones, and what becomes of clips written.
struct EventHooks {
    // The events kept for a row (its IndexId); nothing when none are kept or there is no index.
    std::function<std::optional<highlights::DemoEvents>(const DemoEntry& row)> storedEvents;
    // Keeps a row's events once decoded.
    std::function<void(const DemoEntry& row, const highlights::DemoEvents& events)> keepEvents;
    // Clips were written (paths in event order): the catalogue takes them in; with
    // addToPlayList they are added to the end of the Play List in that order.
    std::function<void(const QStringList& paths, bool addToPlayList)> clipsWritten;
    std::function<void(const QString& text)> showMessage;
};

// The properties dialog's Events tab: the demo's events (time, kind, who, what; game time as
// mm:ss), a "My frags" filter for a chosen player, "Cut clip..." for the selected event or a
// range, and "Add clips to Play List" for the selected events. The demo is decoded on a
// thread of the pool when the tab is first shown for it (the busy pointer meanwhile), or its
// events are taken from the collection index.
class TEventsTab : public QWidget {
    Q_OBJECT
public:
    TEventsTab(QWidget* parent, const QString& demosDir, EventHooks hooks);
    ~TEventsTab() override;

    // Shows a new demo (its players' names for the filter); its events are looked for when
    // the tab shows (showEvents).
    void setDemo(const DemoEntry& row, const QStringList& playerNames);
    // Looks for the events of the demo set, unless they are shown or being looked for.
    void showEvents();
    // Whether the events of the demo set are shown, and whether they came from the index.
    bool eventsReady() const { return shown_; }
    bool shownFromIndex() const { return fromIndex_; }
    // Whether a decode or a clip write is running.
    bool busy() const { return decoding_ || cutting_; }
    const highlights::DemoEvents& events() const { return events_; }
    // The events of the rows shown, in list order.
    std::vector<highlights::Event> shownEvents() const;

    void MyFragsClick();
    void CutClipClick();
    void AddClipsClick();

    QCheckBox* MyFrags = nullptr;
    QComboBox* FragPlayer = nullptr;
    QTreeWidget* EventList = nullptr;
    QLabel* EventStatus = nullptr;
    QPushButton* CutClipButton = nullptr;
    QPushButton* AddClipsButton = nullptr;
    // The open "Cut clip" dialog.
    QPointer<TCutClipForm> CutClipForm;

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // The events of the demo are shown (or why they cannot be).
    void eventsShown();
    // A clip write ended (its files written, or a message shown).
    void clipsDone();

private:
    void eventsArrived(std::uint64_t generation, highlights::DemoEvents events, bool fromIndex);
    void fillList();
    void fillPlayers();
    void updateButtons();
    void writeClips(const std::vector<highlights::ClipRange>& ranges, const QString& folder, bool addToPlayList);
    void clipsArrived(const std::vector<highlights::ClipWrite>& written, bool addToPlayList);
    void setBusyPointer(bool on);
    std::vector<std::size_t> selectedEvents() const;

    QString demosDir_;
    EventHooks hooks_;
    DemoEntry row_;
    bool haveDemo_ = false;
    QStringList playerNames_;
    highlights::DemoEvents events_;
    bool shown_ = false;   // events_ belongs to row_
    bool fromIndex_ = false;
    bool decoding_ = false;
    bool cutting_ = false;
    bool busyPointer_ = false;
    std::uint64_t generation_ = 0;
};
