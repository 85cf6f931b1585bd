// The properties dialog's Events tab in the real window: a disk demo's and a pak member's
// events (the team match's chat lines), kept in the collection index and read back from it,
// the "My frags" filter over OpenArena's match demo, "Cut clip..." writing a clip into
// demos/clips that joins the catalogue and decodes, and "Add clips to Play List".
#include "window/NeedDisplay.h"
#include "catalogue/DemoListView.h"
#include "highlights/DemoEvents.h"
#include "index/CollectionIndex.h"
#include "properties/TCutClipForm.h"
#include "properties/TEventsTab.h"
#include "properties/TPropForm.h"
#include "support/Fixtures.h"
#include "support/Screenshot.h"
#include "support/ZipWriter.h"
#include "ui/FormFixture.h"
#include "../demo/DemoFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {

constexpr int WaitMs = 120000; // a wait limit for slow shared machines, not a measure

using highlights::Event;
using highlights::EventKind;

class EventsWindowTest : public FormFixture {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_X_DISPLAY();
        REELCASTER_NEED_FIXTURES("demos");
        FormFixture::SetUp();
        QDir().mkpath(demos);
    }
    void TearDown() override
    {
        if (form && form->PropForm)
            (void)QTest::qWaitFor([&] { return !form->PropForm->TabSheet4->busy(); }, WaitMs);
        FormFixture::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(demos + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void startShown()
    {
        start("[MainWindow]\r\nleft=0\r\ntop=0\r\nwidth=1000\r\nheight=600\r\n");
        form->Options.PlayMusics = false;
        form->move(0, 0);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The index is free once the catalogue is verified and read whole.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->catalogueVerifying() && !form->fullReadsRunning(); }, WaitMs));
    }
    // "Properties" of a Demo List row, then its Events tab, waiting for its events.
    TEventsTab* openEvents(const QString& caption)
    {
        selectDemos({caption});
        form->Properties1Click();
        TPropForm* d = form->PropForm;
        if (!d)
            return nullptr;
        d->PageControl1->setCurrentWidget(d->TabSheet4);
        TEventsTab* tab = d->TabSheet4;
        // A decode runs off the window's thread: its result comes through the event loop.
        const QCursor* cursor = QApplication::overrideCursor();
        busyAtOpen = tab->busy() && cursor && cursor->shape() == Qt::BusyCursor;
        if (!QTest::qWaitFor([&] { return tab->eventsReady(); }, WaitMs))
            return nullptr;
        return tab;
    }
    static QStringList row(const QTreeWidget* list, int i)
    {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        return {item->text(0), item->text(1), item->text(2), item->text(3)};
    }
    static std::vector<Event> ofKind(const std::vector<Event>& all, EventKind kind)
    {
        std::vector<Event> out;
        for (const Event& e : all)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    // The first of `listed` of that kind, -1 if none.
    static int firstRow(const std::vector<Event>& listed, EventKind kind)
    {
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (listed[i].kind == kind)
                return int(i);
        return -1;
    }
    // "Cut clip..." on the tab's row `at`: its form once shown, or null.
    static TCutClipForm* openCutClip(TEventsTab* tab, int at)
    {
        tab->EventList->setCurrentItem(tab->EventList->topLevelItem(at));
        tab->CutClipButton->click();
        TCutClipForm* cut = tab->CutClipForm;
        return cut && QTest::qWaitForWindowExposed(cut) ? cut : nullptr;
    }
    void waitForClips(TEventsTab* tab)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->busy(); }, WaitMs));
    }
    std::vector<DemoEntry> playList() const { return form->ListView2->model()->rows(); }
    bool busyAtOpen = false; // the Events tab showed the busy pointer while it decoded
};

// The tab follows "User"; the team match's five team chat lines show with their speaker, text
// and game time, from the file and from a pak alike (a pak demo's clip is a file on disk); the
// events are kept in the index equal to the decode's, and the next opening takes them from there.
TEST_F(EventsWindowTest, TheTabListsTheTeamChatFromDiskAndPakAndKeepsItInTheIndex)
{
    const QByteArray bytes = demotest::fixture("udt_dm_68_team_chat.dm_68");
    writeFile(QStringLiteral("team_chat.dm_68"), bytes);
    const QString pak = game + QStringLiteral("/baseq3/zz-tc.pk3");
    ASSERT_TRUE(testsupport::writeDeflatedPak(pak, {{"demos/inpak_tc.dm_68", bytes.toStdString()}}));
    // An installed pak, not one still being written: a pak read within moments of its last
    // change is read again by the next check, and its members' kept events go with it.
    QTest::qWait(300);
    startShown();
    const std::vector<Event> decoded = highlights::findEvents(demo::decode(bytes, 68));

    for (const QString caption : {QStringLiteral("team_chat.dm_68"), QStringLiteral("inpak_tc.dm_68")}) {
        SCOPED_TRACE(caption.toStdString());
        TEventsTab* tab = openEvents(caption);
        ASSERT_NE(tab, nullptr);
        TPropForm* d = form->PropForm;
        EXPECT_EQ(d->PageControl1->count(), 4);
        const QStringList tabs{d->PageControl1->tabText(0), d->PageControl1->tabText(1), d->PageControl1->tabText(2),
                               d->PageControl1->tabText(3)};
        EXPECT_EQ(tabs, (QStringList{"General", "Server Detail", "User", "Events"}));
        EXPECT_FALSE(tab->shownFromIndex());
        EXPECT_TRUE(busyAtOpen) << "decoded with the busy pointer, the window's thread free";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(tab->EventList->headerItem()->text(3), QStringLiteral("What"));
        ASSERT_EQ(tab->EventList->topLevelItemCount(), int(decoded.size()));

        QStringList teamRows;
        for (int i = 0; i < tab->EventList->topLevelItemCount(); ++i)
            if (row(tab->EventList, i)[1] == QLatin1String("team chat"))
                teamRows << row(tab->EventList, i).join(QLatin1Char('|'));
        QStringList expected;
        for (const Event& e : ofKind(decoded, EventKind::TeamChat))
            expected << QStringLiteral("%1:%2|team chat|sausage|%3")
                            .arg(e.gameMs / 60000, 2, 10, QLatin1Char('0'))
                            .arg((e.gameMs / 1000) % 60, 2, 10, QLatin1Char('0'))
                            .arg(QString::fromLatin1(demoindex::PlainText(e.what)));
        EXPECT_EQ(teamRows.size(), 5);
        EXPECT_EQ(teamRows, expected);

        // Kept in the index, equal to the decode's.
        const std::int64_t id = form->ListView1->model()->row(form->ListView1->selectedRows().at(0)).IndexId;
        ASSERT_GT(id, 0);
        const std::optional<demoindex::StoredEvents> kept = form->collectionIndex()->events(id);
        ASSERT_TRUE(kept.has_value());
        const std::vector<Event> back = highlights::fromStored(*kept).events;
        ASSERT_EQ(back.size(), decoded.size());
        for (std::size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].gameMs, decoded[i].gameMs);
            EXPECT_EQ(back[i].kind, decoded[i].kind);
            EXPECT_EQ(back[i].who, decoded[i].who);
            EXPECT_EQ(back[i].what, decoded[i].what);
        }

        // A clip of a pak demo is a file on disk.
        if (caption.startsWith(QLatin1String("inpak"))) {
            int first = 0;
            while (first < int(decoded.size()) && decoded[std::size_t(first)].kind != EventKind::TeamChat)
                ++first;
            ASSERT_LT(first, int(decoded.size()));
            tab->EventList->topLevelItem(first)->setSelected(true);
            tab->AddClipsButton->click();
            waitForClips(tab);
            const QString name = highlights::clipFileName(
                caption, highlights::clipAround(decoded[std::size_t(first)].gameMs, tab->events().lastMs));
            EXPECT_TRUE(QFileInfo(demos + QStringLiteral("/clips/") + name).isFile()) << name.toStdString();
            ASSERT_EQ(playList().size(), 1u);
            EXPECT_FALSE(playList()[0].isPakDemo());
        }

        // Closed and opened again once the check the clip started has ended: the same rows,
        // from the index.
        d->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->PropForm.isNull(); }, WaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->catalogueVerifying(); }, WaitMs));
        tab = openEvents(caption);
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(tab->shownFromIndex());
        EXPECT_FALSE(busyAtOpen) << "nothing decoded";
        EXPECT_EQ(tab->EventList->topLevelItemCount(), int(decoded.size()));
        form->PropForm->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// "My frags" of the recorder in OpenArena's match: exactly the obituaries whose attacker is
// the recorder's client and whose target is another, counted on the decode itself.
TEST_F(EventsWindowTest, MyFragsShowsTheChosenPlayersFragsOnly)
{
    const QByteArray bytes = demotest::openArenaDemo();
    if (bytes.isEmpty())
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";
    writeFile(QStringLiteral("demo088-test1.dm_71"), bytes);
    startShown();
    const demo::Demo decoded = demo::decode(bytes, 71);
    const int recorder = decoded.snapshots.back().player[demo::PsClientNum];
    const std::vector<Event> all = highlights::findEvents(decoded);
    int frags = 0;
    QByteArray recorderName;
    for (const Event& e : all)
        if (e.kind == EventKind::Obituary && e.attacker == recorder && e.target != recorder) {
            ++frags;
            recorderName = demoindex::PlainText(e.who);
        }
    ASSERT_GT(frags, 10);

    TEventsTab* tab = openEvents(QStringLiteral("demo088-test1.dm_71"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->EventList->topLevelItemCount(), int(all.size()));
    const int at = tab->FragPlayer->findText(QString::fromLatin1(recorderName));
    ASSERT_GE(at, 0) << "the recorder is one of the combo's players";
    tab->FragPlayer->setCurrentIndex(at);
    EXPECT_EQ(tab->EventList->topLevelItemCount(), int(all.size())) << "the filter is off until checked";
    tab->MyFrags->click();
    ASSERT_EQ(tab->EventList->topLevelItemCount(), frags);
    for (int i = 0; i < frags; ++i) {
        EXPECT_EQ(row(tab->EventList, i)[1], QStringLiteral("obituary"));
        EXPECT_EQ(row(tab->EventList, i)[2], QString::fromLatin1(recorderName));
        EXPECT_FALSE(row(tab->EventList, i)[3].startsWith(QString::fromLatin1(recorderName) + QLatin1Char(' ')))
            << "no suicide";
    }
    tab->MyFrags->click();
    EXPECT_EQ(tab->EventList->topLevelItemCount(), int(all.size()));
}

// "Cut clip..." on a selected event offers 5 s before to 3 s after it and demos/clips; the
// clip is written there (the folder made), joins the catalogue and decodes with that event.
TEST_F(EventsWindowTest, CutClipWritesIntoDemosClipsAndJoinsTheCatalogue)
{
    const QByteArray bytes = demotest::fixture("udt_dm_68_team_chat.dm_68");
    writeFile(QStringLiteral("team_chat.dm_68"), bytes);
    startShown();
    TEventsTab* tab = openEvents(QStringLiteral("team_chat.dm_68"));
    ASSERT_NE(tab, nullptr);
    const std::vector<Event> listed = tab->shownEvents();
    const int teamRow = firstRow(listed, EventKind::TeamChat);
    ASSERT_GE(teamRow, 0);
    const Event& event = listed[std::size_t(teamRow)];
    TCutClipForm* cut = openCutClip(tab, teamRow);
    ASSERT_NE(cut, nullptr);
    const highlights::ClipRange offered = cut->range();
    // (the recording's first seconds: the start is held at 0)
    EXPECT_EQ(offered.fromMs, std::max<std::int64_t>(0, event.gameMs - 5000));
    EXPECT_EQ(offered.toMs, std::min(event.gameMs + 3000, tab->events().lastMs));
    EXPECT_EQ(cut->folder(), demos + QStringLiteral("/clips"));
    EXPECT_FALSE(QFileInfo::exists(demos + QStringLiteral("/clips")));
    // An end before the start cannot be cut.
    cut->ToEdit->setTime(QTime(0, 0));
    EXPECT_FALSE(cut->OkButton->isEnabled());
    cut->ToEdit->setTime(QTime(0, 0).addMSecs(int(offered.toMs)));
    ASSERT_TRUE(cut->OkButton->isEnabled());
    cut->OkButton->click();
    waitForClips(tab);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

    const QString name = highlights::clipFileName(QStringLiteral("team_chat.dm_68"), offered);
    const QString path = demos + QStringLiteral("/clips/") + name;
    ASSERT_TRUE(QFileInfo(path).isFile());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const highlights::DemoEvents inClip = highlights::eventsOfDemo(f.readAll(), 68);
    ASSERT_TRUE(inClip.error.isEmpty()) << inClip.error.toStdString();
    bool found = false;
    for (const Event& e : inClip.events)
        found = found || (e.kind == EventKind::TeamChat && e.what == event.what);
    EXPECT_TRUE(found) << "the clip holds the event it was cut around";

    // The clip joins the catalogue without F5, as a file in the clips folder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().contains(name) && !form->catalogueVerifying(); }, WaitMs))
        << shown().join(QLatin1Char(',')).toStdString();
    bool inCatalogue = false;
    for (const DemoEntry& r : form->ListView1->model()->rows())
        inCatalogue = inCatalogue || (r.Caption == name && r.column(ColLocation) == demos + QStringLiteral("/clips"));
    EXPECT_TRUE(inCatalogue);
}

// The same for a .dm3 recording: its frags are listed, and "Cut clip..." on one writes a
// .dm3 clip that holds it.
TEST_F(EventsWindowTest, CutClipCutsAPlainDemosFrag)
{
    writeFile(QStringLiteral("duel.dm3"), demotest::fixture("udt_dm3_duel.dm3"));
    startShown();
    TEventsTab* tab = openEvents(QStringLiteral("duel")); // a .dm3 is listed without its extension
    ASSERT_NE(tab, nullptr);
    const std::vector<Event> listed = tab->shownEvents();
    const int fragRow = firstRow(listed, EventKind::Obituary);
    ASSERT_GE(fragRow, 0);
    EXPECT_EQ(ofKind(listed, EventKind::Obituary).size(), 15u);
    const Event& event = listed[std::size_t(fragRow)];
    EXPECT_EQ(row(tab->EventList, fragRow), (QStringList{"01:38", "obituary", "Blue", "killed self (rocket splash)"}));
    TCutClipForm* cut = openCutClip(tab, fragRow);
    ASSERT_NE(cut, nullptr);
    const highlights::ClipRange offered = cut->range();
    ASSERT_TRUE(cut->OkButton->isEnabled());
    cut->OkButton->click();
    waitForClips(tab);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

    const QString path = demos + QStringLiteral("/clips/") + highlights::clipFileName(QStringLiteral("duel.dm3"), offered);
    ASSERT_TRUE(path.endsWith(QLatin1String(".dm3")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const highlights::DemoEvents inClip = highlights::eventsOfDemo(f.readAll(), 0);
    ASSERT_TRUE(inClip.error.isEmpty()) << inClip.error.toStdString();
    EXPECT_EQ(inClip.errors, 0);
    bool found = false;
    for (const Event& e : inClip.events)
        found = found || (e.kind == EventKind::Obituary && e.attacker == event.attacker && e.target == event.target &&
                          e.serverTime == event.serverTime);
    EXPECT_TRUE(found) << "the clip holds the frag it was cut around";
}

// "Add clips to Play List" on three selected events: three clips in demos/clips, added to the
// end of the Play List in event order whatever order they were selected in.
TEST_F(EventsWindowTest, AddClipsPutsOneClipPerEventOnThePlayListInEventOrder)
{
    const QByteArray bytes = demotest::fixture("udt_dm_68_team_chat.dm_68");
    writeFile(QStringLiteral("team_chat.dm_68"), bytes);
    startShown();
    selectDemos({QStringLiteral("team_chat.dm_68")});
    form->Movetoplaylist1Click(); // one row there before
    ASSERT_EQ(playList().size(), 1u);
    TEventsTab* tab = openEvents(QStringLiteral("team_chat.dm_68"));
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->AddClipsButton->isEnabled()) << "nothing selected";
    const std::vector<Event> shown = tab->shownEvents();
    std::vector<int> team;
    for (int i = 0; i < int(shown.size()); ++i)
        if (shown[std::size_t(i)].kind == EventKind::TeamChat)
            team.push_back(i);
    ASSERT_GE(team.size(), 3u);
    for (int i : {team[2], team[0], team[1]})
        tab->EventList->topLevelItem(i)->setSelected(true);
    ASSERT_TRUE(tab->AddClipsButton->isEnabled());
    tab->AddClipsButton->click();
    waitForClips(tab);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

    const std::vector<DemoEntry> rows = playList();
    ASSERT_EQ(rows.size(), 4u);
    const std::int64_t lastMs = tab->events().lastMs;
    for (int k = 0; k < 3; ++k) {
        const highlights::ClipRange r = highlights::clipAround(shown[std::size_t(team[std::size_t(k)])].gameMs, lastMs);
        const QString name = highlights::clipFileName(QStringLiteral("team_chat.dm_68"), r);
        EXPECT_EQ(rows[std::size_t(k + 1)].Caption, name) << k;
        EXPECT_EQ(rows[std::size_t(k + 1)].column(ColLocation), demos + QStringLiteral("/clips")) << k;
        EXPECT_TRUE(QFileInfo(demos + QStringLiteral("/clips/") + name).isFile()) << k;
    }
}

// The Events tab of OpenArena's match and the cut dialog, for the design notes.
TEST_F(EventsWindowTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("REELCASTER_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set REELCASTER_SCREENSHOT_DIR to write the screenshots";
    const QByteArray bytes = demotest::openArenaDemo();
    if (bytes.isEmpty())
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";
    writeFile(QStringLiteral("demo088-test1.dm_71"), bytes);
    startShown();
    TEventsTab* tab = openEvents(QStringLiteral("demo088-test1.dm_71"));
    ASSERT_NE(tab, nullptr);
    TPropForm* d = form->PropForm;
    d->move(100, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    tab->EventList->setCurrentItem(tab->EventList->topLevelItem(12));
    QTest::qWait(300);
    ASSERT_TRUE(testsupport::saveScreenshot(d, dir, QStringLiteral("properties-events.png")));
    tab->CutClipButton->click();
    ASSERT_NE(tab->CutClipForm, nullptr);
    tab->CutClipForm->move(560, 160);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab->CutClipForm));
    QTest::qWait(300);
    ASSERT_TRUE(testsupport::saveScreenshot(tab->CutClipForm, dir, QStringLiteral("cut-clip.png")));
    tab->CutClipForm->reject();
}

} // namespace
