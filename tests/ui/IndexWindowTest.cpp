// The Demo List over the collection index: a start from the index verified in the
// background equals a full build (rows and node files, byte for byte); live folders; the
// index damaged or locked at start.
#include "ui/FormFixture.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "index/CollectionIndex.h"
#include "index/Sqlite.h"
#include "support/OlderIndex.h"

#include <QApplication>
#include <QDirIterator>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTreeView>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Rows = std::vector<std::vector<QString>>;

// Every row of a catalogue as its texts (caption, icon and the seventeen columns).
Rows rowsOf(const Catalogue& list)
{
    Rows out;
    for (int i = 0; i < list.size(); ++i) {
        const DemoEntry& e = list.at(i);
        std::vector<QString> texts{e.Caption, QString::number(e.ImageIndex)};
        texts.insert(texts.end(), e.Columns.begin(), e.Columns.end());
        out.push_back(std::move(texts));
    }
    return out;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The node files of a folder, name -> bytes.
std::map<QString, QByteArray> nodeFiles(const QString& dir)
{
    std::map<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.node")}, QDir::Files))
        out[name] = fileBytes(dir + QLatin1Char('/') + name);
    return out;
}

} // namespace

class IndexWindowTest : public FormFixture {
protected:
    QString indexFile() const { return app + QStringLiteral("/description/index.sqlite"); }

    QByteArray demoBytes(const QByteArray& map, qsizetype size) const
    {
        return demowriter::typicalDemo(map, 0, {"Visor"}, size);
    }
    void writeBytes(const QString& name, const QByteArray& bytes)
    {
        const QString path = demos + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // Waits (generous limit, nothing timed asserted) until done holds, then until the window
    // has applied every verification.
    void waitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(done());
        settle();
    }
    // The rows and node files a full build without the index gives over the same tree, from
    // the node files as they stand in `before`.
    void expectFullBuild(const QString& before)
    {
        Catalogue plain;
        ASSERT_TRUE(BuildCatalogue(plain, demos, form->Paths.PakDirs));
        EXPECT_EQ(rowsOf(AllDemosList), rowsOf(plain));
        if (!QFileInfo::exists(before + QStringLiteral("/ROOT.node")))
            SeedRootNode(plain, demos, before);
        SyncNodes(demos, form->Paths.PakDirs, before);
        EXPECT_EQ(nodeFiles(nodeDir), nodeFiles(before));
        EXPECT_FALSE(nodeFiles(nodeDir).empty());
    }
    QString copyNodeDir()
    {
        const QString copy = tmp.filePath(QStringLiteral("reference-nodes-%1").arg(++copies));
        QDir().mkpath(copy);
        for (const auto& [name, bytes] : nodeFiles(nodeDir)) {
            QFile f(copy + QLatin1Char('/') + name);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        return copy;
    }
    int copies = 0;
};

// Changes made while the program was closed: the list shown from the index, verified in the
// background, ends as a full build's, and so do the node files (a filing kept).
TEST_F(IndexWindowTest, AStartFromTheIndexEndsAsAFullBuild)
{
    const QByteArray a = demoBytes("q3dm1", 6000), b = demoBytes("q3dm7", 6000);
    for (const char* name : {"same_size.dm3", "renamed_over.dm3", "touched.dm3", "deleted.dm3", "filed.dm3",
                             "sub/deep.dm3", "source.dm3"})
        writeBytes(QString::fromLatin1(name), a);
    writeNode(QStringLiteral("Mine"), {QStringLiteral("filed"), QStringLiteral("deleted"), QStringLiteral("sub\\deep")});
    writeTree("ROOT\r\nMine\r\n");
    start();
    settle();
    EXPECT_TRUE(QFileInfo::exists(indexFile()));
    form->FormDestroy();
    form.reset();

    // In place at the same size (the old times put back), renamed over, touched, deleted, new.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(demos + "/same_size.dm3").constData(), &before), 0);
    writeBytes(QStringLiteral("same_size.dm3"), b);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(demos + "/same_size.dm3").constData(), times, 0), 0);
    writeBytes(QStringLiteral("replacement.tmp"), demoBytes("q3dm17", 9000));
    ASSERT_EQ(::rename(QFile::encodeName(demos + "/replacement.tmp").constData(),
                       QFile::encodeName(demos + "/renamed_over.dm3").constData()), 0);
    const timespec later[2] = {{before.st_mtim.tv_sec + 86400, 0}, {before.st_mtim.tv_sec + 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(demos + "/touched.dm3").constData(), later, 0), 0);
    ASSERT_TRUE(QFile::remove(demos + "/deleted.dm3"));
    writeBytes(QStringLiteral("sub/new.dm3"), b);
    QTest::qWait(150); // the files' stamps settle (a stamp younger than the step is read again)
    const QString reference = copyNodeDir();

    start({}, false);
    // Shown at once from the index: the vanished file's row is not there, the new one not yet.
    EXPECT_FALSE(shown().contains(QStringLiteral("deleted")));
    EXPECT_FALSE(shown().contains(QStringLiteral("new")));
    settle();
    expectFullBuild(reference);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    selectFolder(QStringLiteral("Mine"));
    EXPECT_EQ(shown(), (QStringList{"deep", "filed"}));
}

// A new recording appears in ROOT without F5, a deleted one leaves; a burst of 2,000 new
// files makes one verification; the selection, the scroll position, the folder and the Play
// List never move because of it.
TEST_F(IndexWindowTest, LiveFoldersRefreshInPlace)
{
    const QByteArray bytes = demoBytes("q3dm6", 1500);
    for (int i = 0; i < 120; ++i)
        writeBytes(QStringLiteral("m%1.dm3").arg(i, 3, 10, QLatin1Char('0')), bytes);
    start();
    settle();
    form->resize(900, 500);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    selectFolder(QStringLiteral("ROOT"));
    int verified = 0;
    QObject::connect(form.get(), &TForm1::catalogueVerified, [&] { ++verified; });
    const QStringList watched = form->watchedFolders();
    EXPECT_TRUE(watched.contains(demos));
    for (const QString& pakDir : form->Paths.PakDirs)
        EXPECT_EQ(watched.contains(pakDir), QFileInfo(pakDir).isDir()) << pakDir.toStdString();

    // A recording made while the window is open: its row shows in ROOT, no F5.
    writeBytes(QStringLiteral("sub/fresh.dm3"), bytes);
    waitUntil([&] { return shown().contains(QStringLiteral("fresh")); });
    EXPECT_TRUE(node(QStringLiteral("ROOT")).contains(QStringLiteral("sub\\fresh")));
    EXPECT_TRUE(form->watchedFolders().contains(demos + QStringLiteral("/sub")));

    // Selection, scroll position and the Play List, set by the user.
    selectDemos({QStringLiteral("m050"), QStringLiteral("m051")});
    QScrollBar* scroll = form->ListView1->detailsView()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    form->ListView2->model()->appendRow(form->ListView1->model()->row(shown().indexOf(QStringLiteral("m010"))));
    const std::vector<DemoEntry> playList = form->ListView2->model()->rows();

    // A deleted demo leaves the list and ROOT.
    ASSERT_TRUE(QFile::remove(demos + QStringLiteral("/m100.dm3")));
    waitUntil([&] { return !shown().contains(QStringLiteral("m100")); });
    EXPECT_FALSE(node(QStringLiteral("ROOT")).contains(QStringLiteral("m100")));

    // 2,000 new files at once: one verification.
    verified = 0;
    for (int i = 0; i < 2000; ++i) {
        QFile f(demos + QStringLiteral("/burst/b%1.dm3").arg(i, 4, 10, QLatin1Char('0')));
        if (i == 0)
            QDir().mkpath(demos + QStringLiteral("/burst"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    waitUntil([&] { return shown().contains(QStringLiteral("b1999")); });
    EXPECT_EQ(verified, 1);
    EXPECT_EQ(shown().size(), 120 - 1 + 1 + 2000);
    EXPECT_EQ(selected(), (QStringList{"m050", "m051"}));
    EXPECT_EQ(scroll->value(), scrolled);
    EXPECT_TRUE(form->TreeView1->isRootEntry(form->TreeView1->currentItem()));
    ASSERT_EQ(form->ListView2->model()->rows().size(), playList.size());
    EXPECT_EQ(form->ListView2->model()->row(0).Caption, playList[0].Caption);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// The index deleted, truncated or locked by a second connection between two runs: the
// program starts with the whole list, a message where the index could not be used as it
// was, and every filing where it was.
TEST_F(IndexWindowTest, AFaultyIndexAtStartLosesNothing)
{
    enum class Fault { Deleted, Truncated, Locked };
    const struct {
        const char* name;
        Fault fault;
        bool message;
    } cases[] = {
        {"deleted", Fault::Deleted, false},
        {"truncated", Fault::Truncated, true},
        {"locked", Fault::Locked, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(app).removeRecursively();
        QDir().mkpath(app);
        QDir(demos).removeRecursively();
        for (const char* name : {"alpha", "bravo", "charlie"})
            writeBytes(QString::fromLatin1(name) + ".dm3", demoBytes("q3dm1", 3000));
        writeNode(QStringLiteral("Kept"), {QStringLiteral("bravo")});
        writeTree("ROOT\r\nKept\r\n");
        messages.clear();
        start();
        settle();
        const QStringList firstRun = shown();
        form->FormDestroy();
        form.reset();
        const auto nodesBefore = nodeFiles(nodeDir);

        std::unique_ptr<sqlite::Database> holder;
        switch (c.fault) {
        case Fault::Deleted:
            ASSERT_TRUE(QFile::remove(indexFile()));
            break;
        case Fault::Truncated:
            ASSERT_TRUE(QFile::resize(indexFile(), 1000));
            break;
        case Fault::Locked:
            holder = std::make_unique<sqlite::Database>(sqlite::Database::open(indexFile()));
            holder->exec("BEGIN EXCLUSIVE");
            break;
        }
        start({}, false);
        settle();
        EXPECT_EQ(shown(), firstRun);
        EXPECT_EQ(nodeFiles(nodeDir), nodesBefore);
        EXPECT_EQ(messages.isEmpty(), !c.message) << messages.join(QLatin1Char('|')).toStdString();
        selectFolder(QStringLiteral("Kept"));
        EXPECT_EQ(shown(), QStringList{"bravo"});
        form->FormDestroy();
        form.reset();
        if (holder)
            holder->exec("ROLLBACK");
    }
}

// An index an earlier version left, large enough for its update to take a while: the update
// runs while the window's thread runs its events, a dialog says which step runs, and the
// window then shows what it showed before, from the updated index.
TEST_F(IndexWindowTest, AnIndexOfAnEarlierVersionIsUpdatedWithTheWindowAlive)
{
    for (const char* name : {"alpha", "bravo", "charlie"})
        writeBytes(QString::fromLatin1(name) + ".dm3", demoBytes("q3dm1", 3000));
    QThread::msleep(150); // stamps old enough to be trusted: no demo is read again below
    start();
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->fullReadsRunning(); }, 60000)); // each read once
    const QStringList firstRun = shown();
    form->FormDestroy();
    form.reset();
    std::int64_t lines = 0;
    {
        // 120,000 chat lines in the three demos, then the tables as version 5 kept them.
        sqlite::Database db = sqlite::Database::open(indexFile());
        db.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39999) "
                "INSERT OR IGNORE INTO chat(demo_id, line, game_ms, team_only, speaker, text) "
                "SELECT d.id, n.i, n.i * 50, n.i % 2, 'Visor', 'line ' || (n.i % 7000) FROM demos d, n");
        db.exec(testsupport::olderIndexSql(5).c_str());
        lines = db.queryInt("SELECT count(*) FROM chat");
        ASSERT_GE(lines, 120000);
    }
    // The window's thread meanwhile: a timer notes the dialog each time it runs.
    int ticksWithDialog = 0;
    QStringList said;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible()) {
                ++ticksWithDialog;
                said << dialog->labelText();
            }
    });
    tick.start(1);
    start();
    tick.stop();
    EXPECT_GT(ticksWithDialog, 1);
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.first().startsWith(
        QStringLiteral("Updating the collection index: step 1 of %1 (distinct chat texts), ")
            .arg(demoindex::CollectionIndex::SchemaVersion - 5)))
        << said.first().toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
    settle();
    EXPECT_EQ(shown(), firstRun);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    sqlite::Database db = sqlite::Database::open(indexFile());
    EXPECT_EQ(db.queryInt("PRAGMA user_version"), demoindex::CollectionIndex::SchemaVersion);
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM chat"), lines);
    EXPECT_EQ(db.queryInt("SELECT (SELECT count(*) FROM chat_said) + "
                          "(SELECT count(*) FROM chat_texts WHERE line_id IS NOT NULL)"),
              lines);
}
