// The main window on an installed game: a fake system tree (OpenArena's launcher, base path
// and data folder) and a fake home in a temporary folder stand for / and $HOME. The
// launcher is a small shell script that records how it was started. The demos are of
// OpenArena's protocol 71, which its engine plays, and one flyby of protocol 70, which it
// does not.
#include "app/IniFile.h"
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "platform/BusyCount.h"
#include "properties/TPropForm.h"
#include "support/DemoWriter.h"
#include "support/LaterDemoWriter.h"
#include "support/ZipWriter.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Drives a real TForm1 through start-up, Play and exit, and checks what ends up in files, in
// message boxes and on the launcher's command line. SetUp lays out the disk, then start() hooks
// the dialogs, points the installation search at the temporary folders and calls FormCreate, which
// fills the global AllDemosList that the tests read back. Play runs the launcher as a separate
// process, so its effects are polled for: startedWith() waits for a file, pumpUntil() also runs
// the event loop. A restart within a test needs FormDestroy and a reset of the form before the
// next start().
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The default initialisers build each path from the ones above, so tmp has to stay the first
// member and root, home, gameDir and base have to keep their order. Each test gets its own object
// and therefore its own temporary folder, and nothing on disk carries over from one test to the
// next.
class InstalledGame : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root = tmp.filePath(QStringLiteral("root"));
    QString home = tmp.filePath(QStringLiteral("home"));
    QString app = tmp.filePath(QStringLiteral("app"));
    QString launcher = root + QStringLiteral("/usr/games/openarena");
    QString gameDir = root + QStringLiteral("/usr/lib/openarena");
    QString base = gameDir + QStringLiteral("/baseoa");
    QString ownHome = home + QStringLiteral("/.openarena/baseoa");
    QString started = tmp.filePath(QStringLiteral("started.txt"));
    std::unique_ptr<TForm1> form;
    QStringList messages;
    QStringList browserRoots;
    QString chosenDirectory;
    QStringList chosenDirectories; // taken first, one per opening of the browser
    QMessageBox::StandardButton answer = QMessageBox::Ok; // to a question (Yes | No, Yes | Cancel)

    // Runs before any form exists, so the first start() of a test already finds the launcher, both
    // paks and the recorded demo. The home's demos folder is made here too, because a QFile opened
    // for writing does not create missing folders.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        for (const QString& dir : {root + QStringLiteral("/usr/games"), base, ownHome + QStringLiteral("/demos"), app,
                                   root + QStringLiteral("/usr/share/games/openarena/baseoa")})
            ASSERT_TRUE(QDir().mkpath(dir));
        QFile program(launcher);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // The script prints its working directory and then one argument per line; the quoted "$@"
        // keeps an argument with a space whole. It writes to a .tmp name and renames that at the
        // end, so whoever sees the final name can read a complete record and never half of one.
        program.write(QStringLiteral("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '%1.tmp'\n"
                                     "mv '%1.tmp' '%1'\n")
                          .arg(started)
                          .toUtf8());
        // Closing flushes the script to disk and lets go of the write handle before anything tries
        // to run it. The owner's execute bit is then added to the permissions the new file was
        // given, since a newly created file has none.
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);

        // A demo in a pak of the base path, one in a pak of the home, one the engine recorded,
        // and a flyby of the older protocol 70 in the base path's pak.
        pak(base + QStringLiteral("/pak6-misc.pk3"), {{"demos/flyby.dm_71", "oa_dm1", 71}, {"demos/old.dm_70", "oa_dm4", 70}});
        pak(ownHome + QStringLiteral("/z-mine.pk3"), {{"demos/own.dm_71", "oa_dm2", 71}});
        QFile recorded(ownHome + QStringLiteral("/demos/recorded.dm_71"));
        ASSERT_TRUE(recorded.open(QIODevice::WriteOnly));
        recorded.write(demo("oa_dm3", 71));
    }

    // The form is checked for null because a test may end early, before start() has made one.
    // BusyCount is a global that outlives the form, so it is put back to zero for the next test.
    void TearDown() override
    {
        if (form)
            form->FormDestroy();
        form.reset();
        BusyCount = 0;
    }

    // Builds a short one-player match of 20 snapshots in which only the map and the protocol
    // differ between demos. The protocol goes into the demo's content as well as into the file
    // name the caller picks, so callers keep the two in step, as in old.dm_70 with 70.
    static QByteArray demo(const QByteArray& map, int protocol)
    {
        laterdemo::Match match;
        match.protocol = protocol;
        match.map = map;
        match.version = "ioq3 1.36_GIT_oa linux-x86_64";
        match.players = {{"Sarge", "sarge", 0}};
        match.snapshots = 20;
        return laterdemo::matchDemo(match);
    }

    struct Member {
        const char* name;
        QByteArray map;
        int protocol;
    };
    // Every member is given as a path inside the pak and gets a freshly built demo as its content.
    // A failed ASSERT here returns from this method alone: the test is marked as failed, but the
    // caller goes on.
    void pak(const QString& path, const QList<Member>& members)
    {
        testsupport::ZipWriter zip;
        for (const Member& m : members)
            zip.add({m.name, demo(m.map, m.protocol).toStdString()});
        ASSERT_TRUE(zip.write(path));
    }

    // Null and empty settings mean different things. start("") writes an empty settings file over
    // any old one, while start(QByteArray()) leaves the disk alone, which gives either a restart
    // on the file the last exit wrote or, if there is none, a first start.
    void start(const QByteArray& settings)
    {
        if (!settings.isNull()) {
            QFile ini(app + QStringLiteral("/Reelcaster.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(settings);
        }
        form = std::make_unique<TForm1>();
        form->messageBox = [this](const QString& text, QMessageBox::StandardButtons buttons) {
            messages << text;
            // The chosen answer is given only if the box offers that button; any other box gets
            // Ok. With answer set to Cancel, a Yes | Cancel question is cancelled, while a plain
            // notice with just an Ok button is still confirmed.
            return buttons.testFlag(answer) ? answer : QMessageBox::Ok;
        };
        // The parameter root is the folder the browser opens at and hides the fixture's member of
        // the same name. Queued picks are used up first; after that every opening returns
        // chosenDirectory, which is a null string unless a test sets it and so counts as a
        // cancelled browser.
        form->chooseDirectory = [this](const QString&, const QString& root) {
            browserRoots << root;
            return chosenDirectories.isEmpty() ? chosenDirectory : chosenDirectories.takeFirst();
        };
        // The roots and the three hooks have to be in place before FormCreate, which searches for
        // the game and may already open boxes or the browser. Without the roots the search would
        // not be confined to the temporary tree.
        form->InstallationRoots = {root, home};
        form->FormCreate(app);
    }

    // The catalogue as "caption @ location" in catalogue order.
    static QStringList catalogue()
    {
        QStringList rows;
        for (int i = 0; i < AllDemosList.size(); ++i)
            rows << AllDemosList.at(i).Caption + QStringLiteral(" @ ") + AllDemosList.at(i).column(ColLocation);
        return rows;
    }

    // How the launcher was started: its working directory, then its arguments.
    QStringList startedWith()
    {
        // The launcher runs on its own, so its record may appear some time after Play returns.
        // After ten seconds the wait gives up and the missing file reads as an empty list, which
        // fails the caller's comparison. Nothing deletes the record, so the wait covers only the
        // first launch of a test.
        const QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(started) && !deadline.hasExpired())
            QThread::msleep(20);
        return QString::fromUtf8(readFile(started)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(InstalledGame, AFirstStartFindsItAndPlayFromItsHomeStartsTheLauncher)
{
    start(""); // a settings file naming no game folder
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(browserRoots.isEmpty()) << "the folder browser opened";
    ASSERT_FALSE(form->terminateRequested());
    EXPECT_EQ(form->Installation.kind, installation::Kind::OpenArena);
    EXPECT_EQ(form->Paths.GameDir, gameDir);
    EXPECT_EQ(form->Paths.DemosDir, ownHome + QStringLiteral("/demos"));
    // The base path comes before the home, and the catalogue below follows that order: the base
    // pak's two demos, the home pak's one, then the loose recording.
    EXPECT_EQ(form->Paths.PakDirs, QStringList({base, ownHome}));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Reelcaster (") + ownHome + QStringLiteral("/demos)"));
    EXPECT_EQ(catalogue(), QStringList({QStringLiteral("flyby.dm_71 @ ") + base + QStringLiteral("/pak6-misc.pk3"),
                                        QStringLiteral("old.dm_70 @ ") + base + QStringLiteral("/pak6-misc.pk3"),
                                        QStringLiteral("own.dm_71 @ ") + ownHome + QStringLiteral("/z-mine.pk3"),
                                        QStringLiteral("recorded.dm_71 @ ") + ownHome + QStringLiteral("/demos")}));

    // Rows 0 and 3 are flyby.dm_71 from the base path's pak and recorded.dm_71 from the home's
    // demos folder, so one Play List covers a packed and a loose demo.
    form->ListView2->model()->setRows({AllDemosList.at(0), AllDemosList.at(3)});
    form->Play1Click();
    const QByteArray script = readFile(ownHome + QStringLiteral("/vrk_demolist.cfg"));
    EXPECT_TRUE(script.contains("demo flyby.dm_71;")) << script.constData();
    EXPECT_TRUE(script.contains("demo recorded.dm_71;")) << script.constData();
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/vrk_demolist.cfg")));
    // The first entry is the working directory, the rest are the arguments. There is no
    // fs_homepath among them, because the home in use is the one the engine takes by itself.
    EXPECT_EQ(startedWith(), QStringList({gameDir, "+set", "com_hunkMegs", "512", "+set", "com_pipefile",
                                          "reelcaster.pipe", "+exec", "vrk_demolist.cfg"}));

    // The settings keep the installation; the next start finds it again from them.
    form->FormDestroy();
    // FormDestroy has written the settings by now. Dropping the form here matters, because start()
    // builds the new form before it assigns the pointer, and two would otherwise exist side by
    // side for a moment.
    form.reset();
    const QByteArray written = readFile(app + QStringLiteral("/Reelcaster.ini"));
    EXPECT_TRUE(written.contains("q3a_dir=" + gameDir.toUtf8() + "\r\n"));
    // One unbroken string is searched for, so this also fixes the order of the three keys and that
    // they directly follow the section's heading.
    EXPECT_TRUE(written.contains("\r\n[Installation]\r\nkind=openarena\r\nengine=" + launcher.toUtf8() +
                                 "\r\nhome=" + ownHome.toUtf8() + "\r\n"))
        << written.right(300).constData();
    start(QByteArray());
    EXPECT_EQ(form->Installation.kind, installation::Kind::OpenArena);
    EXPECT_EQ(form->Installation.arguments, QStringList({"+set", "com_hunkMegs", "512"}))
        << "the stored home is the engine's own";
    EXPECT_EQ(form->Paths.DemosDir, ownHome + QStringLiteral("/demos"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(InstalledGame, AHomeOfItsOwnReachesTheEngineAndTheLauncherFile)
{
    // The folder does not exist yet and its name has a space. The first shows that Play creates
    // the home when it writes the script, the second that the path survives as a single argument
    // and is quoted in the launcher file.
    const QString other = tmp.filePath(QStringLiteral("other home/baseoa"));
    start("[Installation]\r\nkind=openarena\r\nhome=" + other.toUtf8() + "\r\n");
    ASSERT_FALSE(form->terminateRequested());
    EXPECT_EQ(form->Paths.HomeGameDir, other);
    EXPECT_EQ(form->Paths.DemosDir, other + QStringLiteral("/demos"));
    EXPECT_EQ(form->Paths.PakDirs, QStringList({base, other}));

    form->ListView2->model()->setRows({AllDemosList.at(0)});
    form->Play1Click();
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/vrk_demolist.cfg"))) << "made with its folder";
    // The engine is given the parent of the game folder: for "other home/baseoa" the value of
    // fs_homepath is "other home". It arrives as one line of the record, so the space did not
    // split it.
    EXPECT_EQ(startedWith(), QStringList({gameDir, "+set", "com_hunkMegs", "512", "+set", "fs_homepath",
                                          tmp.filePath(QStringLiteral("other home")), "+set", "com_pipefile",
                                          "reelcaster.pipe", "+exec", "vrk_demolist.cfg"}));

    const QString list = other + QStringLiteral("/mylist.cfg");
    const QString link = tmp.filePath(QStringLiteral("mylist.desktop"));
    int dialogs = 0;
    // The command asks for two files in turn: the first dialog gets the list's path, the second
    // the path of the desktop file. Only the first is checked for its folder, since the shortcut
    // may go anywhere.
    form->chooseSaveFile = [&](const FileDialogSpec& spec) {
        if (++dialogs == 1)
            EXPECT_EQ(spec.directory, other) << "lists are saved where the engine finds them";
        return dialogs == 1 ? list : link;
    };
    form->CreateShortcutforPlayList1Click();
    const QString entry = QString::fromUtf8(readFile(link));
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=") + launcher + QStringLiteral(" +set com_hunkMegs 512 +set fs_homepath \"") +
                               tmp.filePath(QStringLiteral("other home")) + QStringLiteral("\" +exec mylist.cfg\n")))
        << entry.toStdString();
}

// The stored folder is missing, so the browser opens there once. The pick is the data folder under
// /usr/share, yet GameDir becomes the one under /usr/lib: a pick identifies the installation and
// is not itself taken as the game folder.
TEST_F(InstalledGame, TheFolderBrowserTakesAFolderOfTheInstallation)
{
    chosenDirectory = root + QStringLiteral("/usr/share/games/openarena");
    const QString missing = tmp.filePath(QStringLiteral("Quake III Arena"));
    start("[Directories]\r\nq3a_dir=" + missing.toUtf8() + "\r\n");
    EXPECT_EQ(browserRoots, QStringList{missing}) << "a stored folder that has gone is asked for";
    ASSERT_FALSE(form->terminateRequested());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(form->Installation.kind, installation::Kind::OpenArena);
    EXPECT_EQ(form->Paths.GameDir, gameDir);
    EXPECT_EQ(form->Paths.DemosDir, ownHome + QStringLiteral("/demos"));
    EXPECT_EQ(form->Paths.HomeGameDir, ownHome);
}

// The row of the catalogue with that caption.
DemoEntry catalogueRow(const QString& caption)
{
    for (int i = 0; i < AllDemosList.size(); ++i)
        if (AllDemosList.at(i).Caption == caption)
            return AllDemosList.at(i);
    // The failure is recorded without stopping, because the fatal ASSERT macros cannot be used in
    // a function that returns a value. The caller goes on with an empty entry.
    ADD_FAILURE() << caption.toStdString() << " is not in the catalogue";
    return {};
}

// Pumps events until done() or 20 s have passed.
bool pumpUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(20000);
    // processEvents returns at once when nothing is pending, so the short sleep keeps the loop
    // from spinning. The condition is evaluated once more after the loop, so it has to bear
    // repeated calls, and one that comes true at the very end still counts.
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return done();
}

} // namespace

TEST_F(InstalledGame, DemosItsEngineDoesNotPlayAreGreyedNamedAndLeftOutOnlyWhenTheUserAgrees)
{
    start("");
    ASSERT_EQ(form->Installation.kind, installation::Kind::OpenArena);
    const DemoEntry old = catalogueRow(QStringLiteral("old.dm_70")), flyby = catalogueRow(QStringLiteral("flyby.dm_71"));
    DemoListModel* list = form->ListView2->model();
    list->setRows({old, flyby});
    // The flyby of protocol 70 is drawn greyed; the demo of the engine's protocol as usual.
    EXPECT_EQ(list->data(list->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    EXPECT_FALSE(list->data(list->index(1, 0), Qt::ForegroundRole).isValid());
    // Its properties say so (without map music: no fade, which would wait for a pump).
    form->Options.PlayMusics = false;
    // An unplayable demo gets a line with the engine and the protocol, a playable one an empty
    // text. The label counts as visible in both cases, so the text alone tells them apart. Both
    // rows go through the same open form, which shows that the line is cleared again for the
    // second.
    const struct {
        int row;
        const char* line;
    } properties[] = {{0, "Not playable by OpenArena 0.8.8's engine (protocol 70)"}, {1, ""}};
    for (const auto& p : properties) {
        form->ListView2->selectRows({p.row});
        form->Properties2Click();
        ASSERT_TRUE(form->PropForm);
        EXPECT_EQ(form->PropForm->L_Playable->text().toStdString(), p.line);
        EXPECT_EQ(form->PropForm->L_Playable->isVisible(), true);
    }
    form->PropForm->close();
    // No event loop runs in the test body, so a deletion that closing the window has posted is
    // carried out here by hand, before the Play steps begin.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Play asks once; cancelled, nothing is written or started.
    const QString script = ownHome + QStringLiteral("/vrk_demolist.cfg");
    answer = QMessageBox::Cancel;
    form->Play1Click();
    // A fatal check, because reading messages[0] from an empty list would abort the whole test
    // program.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toStdString(), "OpenArena 0.8.8's engine cannot play 1 of the Play List's demos:\r\n"
                                         "old.dm_70 (protocol 70)\r\n\r\nPlay the other demo without it?");
    EXPECT_FALSE(QFileInfo::exists(script));
    // Agreed: the script holds the other demo alone, and the game starts.
    answer = QMessageBox::Yes;
    form->Play1Click();
    EXPECT_EQ(messages.size(), 2);
    const QByteArray written = readFile(script);
    EXPECT_TRUE(written.contains("demo flyby.dm_71;")) << written.constData();
    EXPECT_FALSE(written.contains("old")) << written.constData();
    // The numbering counts the demos that are left: with old.dm_70 taken out this reads 1 of 1,
    // not 1 of 2. The ^2, ^7 and ^3 around the figures are the engine's colour codes.
    EXPECT_TRUE(written.contains("Demo #^21^7 of ^21^7: ^3flyby.dm_71;")) << written.constData();
    EXPECT_FALSE(startedWith().isEmpty());
    EXPECT_EQ(list->rowCount(), 2) << "the Play List keeps its entries";

    // Nothing it plays: said, nothing written.
    QFile::remove(script);
    // The answer is still Yes, yet nothing is written: with no playable demo left there is no
    // question to agree to, just a notice.
    list->setRows({old});
    form->Play1Click();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[2].toStdString(), "OpenArena 0.8.8's engine cannot play any demo of the Play List:\r\n"
                                         "old.dm_70 (protocol 70)");
    EXPECT_FALSE(QFileInfo::exists(script));
}

TEST_F(InstalledGame, AGameThatStopsAtOnceIsReportedWithItsOwnErrorLineAndWhereItsLogIs)
{
    start("");
    ASSERT_FALSE(form->terminateRequested());
    const QString log = app + QStringLiteral("/description/game.log");
    form->ListView2->model()->setRows({catalogueRow(QStringLiteral("flyby.dm_71"))});

    // The recording launcher ends at once, but without an error (status 0): nothing is said.
    form->Play1Click();
    ASSERT_TRUE(pumpUntil([&] { return readFile(log).contains("==== exit status 0"); })) << readFile(log).constData();
    const QDeadlineTimer settle(1000); // the watch's next look (every 200 ms) finds it ended
    // The condition is just the passing of one second, which makes this a timed pump. That second
    // spans about five looks of the watch, so a message wrongly raised for status 0 would have
    // turned up by then.
    pumpUntil([&] { return settle.hasExpired(); });
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();

    // ioquake3 without the game's data: it says why on stdout, shuts down and ends with status 3.
    QFile program(launcher);
    // Rewriting the file in place keeps its execute bit, so the permissions need not be set again.
    // The new script leaves no record in started, which is why this part waits for the message
    // instead.
    ASSERT_TRUE(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
    program.write("#!/bin/sh\necho 'ioq3 1.36 linux-x86_64'\n"
                  "echo '\"pak0.pk3\" is missing. Please copy it from your legitimate Q3 CDROM.'\n"
                  "echo '----- Client Shutdown -----'\nexit 3\n");
    program.close();
    form->Play1Click();
    ASSERT_TRUE(pumpUntil([&] { return !messages.isEmpty(); })) << readFile(log).constData();
    // The message quotes the second of the three output lines: neither the version line before it
    // nor the shutdown line that comes last is taken for the reason.
    EXPECT_EQ(messages[0].toStdString(), "The game stopped right after its start (exit status 3):\r\n"
                                         "\"pak0.pk3\" is missing. Please copy it from your legitimate Q3 CDROM."
                                         "\r\n\r\nIts output is in " + log.toStdString());
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(InstalledGame, AFirstStartThatFindsIoquake3WithoutTheGamesDataSaysSo)
{
    // Debian's ioquake3 engine, without pak0.pk3 in its base folder or the home.
    const QString engineDir = root + QStringLiteral("/usr/lib/ioquake3");
    ASSERT_TRUE(QDir().mkpath(engineDir + QStringLiteral("/baseq3")));
    QFile engine(engineDir + QStringLiteral("/ioquake3"));
    ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
    engine.write("#!/bin/sh\nexit 3\n");
    engine.close();
    engine.setPermissions(engine.permissions() | QFileDevice::ExeOwner);
    const std::string said = "ioquake3 is installed, but not the game's data: no pak0.pk3 in " +
                             (engineDir + QStringLiteral("/baseq3")).toStdString() + " or in " +
                             (home + QStringLiteral("/.q3a/baseq3")).toStdString() +
                             ".\r\nCopy pak0.pk3 from your Quake III Arena CD there, or choose the folder of an "
                             "installed game.";
    const std::string refused = engineDir.toStdString() + " holds ioquake3, but no pak0.pk3 is in " +
                                (engineDir + QStringLiteral("/baseq3")).toStdString() + " or in " +
                                (home + QStringLiteral("/.q3a/baseq3")).toStdString() +
                                ": the game cannot start from there.\r\nChoose the folder of an installed game.";
    // The cases differ in whether another game can be used instead. With OpenArena present,
    // declining or cancelling falls back to it; alone, a cancelled browser ends the program. In
    // the second case the refused folder opens the browser again, hence two openings and two
    // messages.
    const struct {
        const char* name;
        bool openArena;              // OpenArena is installed too
        QMessageBox::StandardButton answer;
        QStringList picks;           // the folders picked in the browser, in turn (empty: cancelled)
        std::vector<std::string> messages;
        int browsed;
        std::optional<installation::Kind> kind; // none: "Program terminates now"
    } cases[] = {
        {"with OpenArena, kept", true, QMessageBox::No, {}, {said + "\r\n\r\nChoose a folder now? (No: Reelcaster uses OpenArena 0.8.8's engine.)"}, 0,
         installation::Kind::OpenArena},
        {"with OpenArena, the engine's folder refused, then cancelled", true, QMessageBox::Yes, {engineDir, QString()},
         {said + "\r\n\r\nChoose a folder now? (No: Reelcaster uses OpenArena 0.8.8's engine.)", refused}, 2,
         installation::Kind::OpenArena},
        {"alone, cancelled", false, QMessageBox::Ok, {QString()},
         {said, "'Quake III Arena (c) 1999-2000 ID Software Inc.' not found!\r\nYou must have a Quake III Arena Full "
                "Install\r\nProgram terminates now"},
         1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Renaming the launcher is enough to make OpenArena count as not installed. It is renamed
        // back at the end of the round, so later starts find it again.
        if (!c.openArena)
            QFile::rename(launcher, launcher + QStringLiteral(".away"));
        // An exit writes the settings, so the file of the round before would turn this into a
        // later start with a stored installation.
        QFile::remove(app + QStringLiteral("/Reelcaster.ini"));
        messages.clear();
        browserRoots.clear();
        answer = c.answer;
        chosenDirectories = c.picks;
        start(QByteArray()); // no settings file: a first start
        std::vector<std::string> shown;
        for (const QString& m : messages)
            shown.push_back(m.toStdString());
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(browserRoots.size(), c.browsed);
        // An empty kind stands for a start that gives up, so the request to end has to be set
        // exactly when no kind is expected.
        EXPECT_EQ(form->terminateRequested(), !c.kind);
        if (c.kind)
            EXPECT_EQ(form->Installation.kind, *c.kind);
        form->FormDestroy();
        form.reset();
        if (!c.openArena)
            QFile::rename(launcher + QStringLiteral(".away"), launcher);
    }
    // With pak0.pk3 in the home the engine is complete: taken without a word.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.q3a/baseq3")));
    QFile pak0(home + QStringLiteral("/.q3a/baseq3/pak0.pk3"));
    ASSERT_TRUE(pak0.open(QIODevice::WriteOnly));
    // The file stays empty: its presence in the home is enough for the engine to count as
    // complete.
    pak0.close();
    QFile::remove(app + QStringLiteral("/Reelcaster.ini"));
    messages.clear();
    browserRoots.clear();
    start(QByteArray());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(browserRoots.isEmpty());
    // OpenArena's launcher is back in place by now, so this also shows that a complete ioquake3 is
    // preferred when both are installed.
    EXPECT_EQ(form->Installation.kind, installation::Kind::Ioquake3);
}
