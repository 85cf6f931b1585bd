// The full reads in the background, seen in the real window: the Length column turns from
// the grey estimates to the exact times in place (selection and folder stay), the totals and
// the Length sort follow, the status bar shows the progress, and a quit halfway keeps what
// was read: the next start reads only the rest.
#include "window/NeedDisplay.h"
#include "catalogue/DemoListView.h"
#include "folders/FolderTreeWidget.h"
#include "index/CollectionIndex.h"
#include "support/Fixtures.h"
#include "support/Screenshot.h"
#include "ui/FormFixture.h"

#include <QApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

namespace {

constexpr int ReadsWaitMs = 180000; // a wait limit for slow shared machines, not a measure

class IndexingWindowTest : public FormFixture {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_X_DISPLAY();
        REELCASTER_NEED_FIXTURES("demos");
        FormFixture::SetUp();
        QDir().mkpath(demos);
    }

    // A hard link (a copy where links cannot be made) of a fixture recording, as name.
    void addRecording(const char* fixture, const QString& name)
    {
        const QString from = testsupport::fixtureFolder("demos") + QLatin1String(fixture);
        const QString to = demos + QLatin1Char('/') + name;
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            ASSERT_TRUE(QFile::copy(from, to)) << name.toStdString();
    }

    // Starts the window; no event is handled yet, so no result of the reads is shown yet.
    void startWindow() { start("[MainWindow]\r\nleft=0\r\ntop=0\r\nwidth=1000\r\nheight=600\r\n"); }
    void showWindow()
    {
        form->move(0, 0);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    // A start from an index that knows the demos verifies them in the background first; the
    // full reads start once that is applied.
    void waitForVerification()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->catalogueVerifying(); }, ReadsWaitMs));
    }
    void waitForReads()
    {
        waitForVerification();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->fullReadsRunning(); }, ReadsWaitMs))
            << "the reads did not end: " << form->StatusBar1->progressText().toStdString();
    }

    // The Length cell of a shown demo: its text, and whether it is grey (an estimate).
    struct Length {
        QString text;
        bool grey = false;
        bool operator==(const Length&) const = default;
    };
    Length lengthOf(const QString& caption) const
    {
        DemoListModel* model = form->ListView1->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->row(r).Caption == caption) {
                const QModelIndex cell = model->index(r, ColLength + 1);
                return {cell.data().toString(), cell.data(Qt::ForegroundRole).isValid()};
            }
        return {QStringLiteral("<no row>"), false};
    }

    void screenshot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("REELCASTER_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            testsupport::saveScreenshot(form.get(), dir, name);
    }
};

TEST_F(IndexingWindowTest, ExactLengthsReplaceTheGreyEstimatesInPlace)
{
    addRecording("udt_dm3_duel.dm3", QStringLiteral("udt_dm3_duel.dm3"));
    addRecording("udt_dm3_tdm.dm3", QStringLiteral("udt_dm3_tdm.dm3"));
    addRecording("udt_dm_68_team_chat.dm_68", QStringLiteral("udt_dm_68_team_chat.dm_68"));
    startWindow();
    const struct {
        const char* caption;
        Length estimated;
        Length exact; // first to last snapshot, in whole seconds
    } cases[] = {
        {"udt_dm3_duel", {"00:15:06", true}, {"00:15:17", false}},
        {"udt_dm3_tdm", {"00:32:46", true}, {"00:21:49", false}},
        {"udt_dm_68_team_chat.dm_68", {"00:00:52", true}, {"00:00:30", false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lengthOf(QString::fromLatin1(c.caption)), c.estimated) << c.caption;
    EXPECT_EQ(form->StatusBar1->text(1), QStringLiteral("3 Items in ROOT. Total Length: 00:48:44"));
    selectDemos({QStringLiteral("udt_dm_68_team_chat.dm_68")});
    form->Movetoplaylist1Click();
    EXPECT_EQ(form->StatusBar1->text(2), QStringLiteral("1 Items. Total Length: 00:00:52"));
    const QStringList order = shown();

    showWindow();
    waitForReads();
    for (const auto& c : cases)
        EXPECT_EQ(lengthOf(QString::fromLatin1(c.caption)), c.exact) << c.caption;
    EXPECT_EQ(form->StatusBar1->text(1), QStringLiteral("3 Items in ROOT. Total Length: 00:37:36"));
    EXPECT_EQ(form->StatusBar1->text(2), QStringLiteral("1 Items. Total Length: 00:00:30"));
    // In place: the rows, their order, the selection and the folder are as they were.
    EXPECT_EQ(shown(), order);
    EXPECT_EQ(selected(), QStringList{QStringLiteral("udt_dm_68_team_chat.dm_68")});
    EXPECT_EQ(form->TreeView1->currentItem()->text(0), QStringLiteral("ROOT"));
    EXPECT_FALSE(form->StatusBar1->progressShown());

    // The next start shows the exact times at once, from the index.
    restart();
    for (const auto& c : cases)
        EXPECT_EQ(lengthOf(QString::fromLatin1(c.caption)), c.exact) << c.caption;
    EXPECT_FALSE(form->fullReadsRunning());
}

TEST_F(IndexingWindowTest, OpenArenasMatchDemoShowsTheEnginesOwnCount)
{
    const QString pak = QStringLiteral("/usr/lib/openarena/baseoa/pak6-patch088.pk3");
    if (!QFileInfo(pak).isFile())
        GTEST_SKIP() << "OpenArena is not installed";
    ASSERT_TRUE(QFile::link(pak, game + QStringLiteral("/baseq3/pak6-patch088.pk3")));
    startWindow();
    EXPECT_EQ(lengthOf(QStringLiteral("demo088-test1.dm_71")), (Length{"00:03:22", true}));
    showWindow();
    waitForReads();
    // 3398 frames of 50 ms: 169.9 s.
    EXPECT_EQ(lengthOf(QStringLiteral("demo088-test1.dm_71")), (Length{"00:02:49", false}));
}

TEST_F(IndexingWindowTest, SortByLengthUsesTheExactTimes)
{
    const char* recordings[] = {"udt_dm_68_cpma_core_gameplay_dev.dm_68", "udt_dm_68_cpma_player_name_with_colon_space.dm_68",
                                "udt_dm_68_osp_chat.dm_68", "udt_dm_68_osp_gameplay_types.dm_68",
                                "udt_dm_68_team_chat.dm_68"};
    for (const char* r : recordings)
        addRecording(r, QString::fromLatin1(r));
    startWindow();
    const auto sortedByLength = [&] {
        form->ListView1->sortBy(ColLength + 1, Qt::AscendingOrder);
        QStringList out;
        for (const QString& caption : shown())
            out << caption.mid(4).section(QLatin1Char('.'), 0, 0); // without "udt_" and extension
        return out;
    };
    // Estimated 5, 6, 9, 16 and 52 s; exact 2.3, 4.1, 17.5, 33.7 and 30.4 s.
    EXPECT_EQ(sortedByLength(), QStringList({"dm_68_cpma_core_gameplay_dev", "dm_68_cpma_player_name_with_colon_space",
                                             "dm_68_osp_chat", "dm_68_osp_gameplay_types", "dm_68_team_chat"}));
    showWindow();
    waitForReads();
    EXPECT_EQ(sortedByLength(), QStringList({"dm_68_cpma_core_gameplay_dev", "dm_68_cpma_player_name_with_colon_space",
                                             "dm_68_osp_chat", "dm_68_team_chat", "dm_68_osp_gameplay_types"}));
}

TEST_F(IndexingWindowTest, AQuitHalfwayKeepsWhatWasReadAndTheNextStartGoesOn)
{
    // More than the readers hold ready (64 results wait at most), so a quit right after the
    // first results leaves some unread.
    constexpr int Count = 160;
    for (int i = 0; i < Count; ++i)
        addRecording("udt_dm3_tdm.dm3", QStringLiteral("match %1.dm3").arg(i, 3, 10, QLatin1Char('0')));
    startWindow();
    showWindow();
    // Quit as soon as some are read, but not all.
    static const QRegularExpression progress(QStringLiteral("^Indexing ([0-9]+) of 160 demos \u2026$"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRegularExpressionMatch m = progress.match(form->StatusBar1->progressText());
            return m.hasMatch() && m.captured(1).toInt() > 0;
        },
        ReadsWaitMs));
    form->close(); // the readers stop; what they read is kept
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->fullReadsRunning());
    form->FormDestroy();
    form.reset();

    std::size_t waiting = 0;
    {
        QString message;
        auto index = demoindex::CollectionIndex::open(app + QStringLiteral("/description/index.sqlite"), message);
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        waiting = index->pendingReads(QFile::encodeName(demos), {}).size();
    }
    ASSERT_GT(waiting, 0u) << "every demo was read before the quit";
    ASSERT_LT(waiting, std::size_t(Count));

    start({}, false);
    // The rows read before show their exact time at once; only the rest is read.
    int exact = 0;
    for (const QString& caption : shown())
        exact += lengthOf(caption) == Length{"00:21:49", false} ? 1 : 0;
    EXPECT_EQ(exact, Count - int(waiting));
    waitForVerification();
    EXPECT_EQ(form->StatusBar1->progressText(), QStringLiteral("Indexing 0 of %1 demos \u2026").arg(waiting));
    showWindow();
    waitForReads();
    for (const QString& caption : shown())
        EXPECT_EQ(lengthOf(caption), (Length{"00:21:49", false})) << caption.toStdString();
}

// A collection of 1,200 recordings (links to the fixture recordings under varied names): the
// progress counts in the status bar with the locale's digit groups, and is gone at the end.
TEST_F(IndexingWindowTest, ProgressShowsInTheStatusBarUntilTheEnd)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    const char* recordings[] = {"demo001.dm3", "demo002.dm3", "udt_dm3_duel.dm3", "udt_dm_48_duel.dm_48",
                                "udt_dm_68_cpma_core_gameplay_dev.dm_68", "udt_dm_68_osp_chat.dm_68",
                                "udt_dm_68_osp_gameplay_types.dm_68", "udt_dm_68_team_chat.dm_68"};
    constexpr int Count = 1200;
    for (int i = 0; i < Count; ++i) {
        const QString fixture = QString::fromLatin1(recordings[i % std::size(recordings)]);
        const QString ext = fixture.mid(fixture.lastIndexOf(QLatin1Char('.')));
        addRecording(recordings[i % std::size(recordings)], QStringLiteral("%1 %2%3")
                                                                .arg(i, 4, 10, QLatin1Char('0'))
                                                                .arg(fixture.section(QLatin1Char('.'), 0, 0), ext));
    }
    startWindow();
    EXPECT_EQ(form->StatusBar1->progressText(), QStringLiteral("Indexing 0 of 1,200 demos \u2026"));
    EXPECT_TRUE(form->StatusBar1->progressShown());
    showWindow();
    static const QRegularExpression progress(QStringLiteral("^Indexing ([0-9],[0-9]{3}|[0-9]{1,3}) of 1,200 demos \u2026$"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRegularExpressionMatch m = progress.match(form->StatusBar1->progressText());
            return m.hasMatch() && m.captured(1).remove(QLatin1Char(',')).toInt() >= 150;
        },
        ReadsWaitMs))
        << form->StatusBar1->progressText().toStdString();
    // The last rows are read last: at the end of the list the estimates are still grey.
    form->ListView1->detailsView()->scrollToBottom();
    QTest::qWait(100);
    screenshot(QStringLiteral("indexing-during.png"));
    waitForReads();
    EXPECT_FALSE(form->StatusBar1->progressShown());
    EXPECT_EQ(form->StatusBar1->progressText(), QString());
    QTest::qWait(100);
    screenshot(QStringLiteral("indexing-after.png"));
}

} // namespace
