// The Play List in the main window: drag and drop between and within the lists, its pop-up
// menu and keys, its totals, and the Demo Play menu's commands on a real game folder in a
// temporary directory. Message boxes and file dialogs answer through the window's hooks;
// the game program is a small shell script that records how it was started.
#include "platform/BusyCount.h"
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "folders/FolderTreeWidget.h"
#include "playlist/TForm2.h"
#include "support/DemoWriter.h"
#include "support/ZipWriter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

namespace {

const QString Empty = QStringLiteral("0 Items. Total Length: 00:00:00");

class PlayListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        game = tmp.filePath(QStringLiteral("game"));
        base = game + QStringLiteral("/baseq3");
        demos = base + QStringLiteral("/demos");
        app = tmp.filePath(QStringLiteral("app"));
        home = tmp.filePath(QStringLiteral("home"));
        QDir().mkpath(demos + QStringLiteral("/sub"));
        QDir().mkpath(app);
        QDir().mkpath(home + QStringLiteral("/.config"));
        // A home of our own: no pipe of a game the user runs, and a desktop folder named by
        // the user's folder settings.
        savedHome = qgetenv("HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        QFile dirs(home + QStringLiteral("/.config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/My Desktop\"\n");
        dirs.close();
        QDir().mkpath(home + QStringLiteral("/My Desktop"));

        // The game program records its working directory and its arguments, one a line.
        QFile program(game + QStringLiteral("/quake3.x86_64"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > \"$(dirname \"$0\")/started.tmp\"\n"
                      "mv \"$(dirname \"$0\")/started.tmp\" \"$(dirname \"$0\")/started.txt\"\n");
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);

        // Sizes give the lengths: 0.00074 s per byte.
        writeDemo(QStringLiteral("alpha"), 81081, "q3dm1");  // 00:01:00
        writeDemo(QStringLiteral("bravo"), 162162, "q3dm2"); // 00:02:00
        writeDemo(QStringLiteral("charlie"), 40541, "q3dm3"); // 00:00:30
        writeDemo(QStringLiteral("sub/delta"), 40541, "q3dm4");
        writeDemo(QStringLiteral("echo"), 40541, "q3dm5");
        testsupport::ZipMember member;
        member.name = "demos/pakdemo.dm3";
        member.data = demowriter::typicalDemo("q3dm6", 0, {"Sarge"}, 20000).toStdString();
        testsupport::ZipWriter pak;
        pak.add(member);
        ASSERT_TRUE(pak.write(base + QStringLiteral("/zz.pk3")));
    }

    void TearDown() override
    {
        if (form)
            form->FormDestroy();
        form.reset();
        BusyCount = 0;
        qputenv("HOME", savedHome);
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }

    void writeDemo(const QString& name, qsizetype size, const QByteArray& map)
    {
        ASSERT_TRUE(demowriter::DemoWriter()
                        .raw(demowriter::typicalDemo(map, 0, {"Visor", "Doom"}, size))
                        .writeTo(demos + QLatin1Char('/') + name + QStringLiteral(".dm3")));
    }

    // The window with its Virtual Folders hidden, so that the Demo List shows the whole
    // catalogue: alpha, bravo, charlie, delta, echo, pakdemo.
    void start()
    {
        QFile ini(app + QStringLiteral("/Reelcaster.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Directories]\r\nq3a_dir=" + game.toUtf8() + "\r\ndemos_dir=" + demos.toUtf8() +
                  "\r\n[Virtual Folders]\r\nvisible=0\r\n");
        ini.close();
        form = std::make_unique<TForm1>();
        form->messageBox = [this](const QString& text, QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Ok;
        };
        // A file dialog where the user tries the names in turn: a refused name keeps the dialog
        // open for the next; when none is left the user cancels.
        auto dialog = [this](const FileDialogSpec& spec) {
            specs.push_back(spec);
            while (!typedNames.empty()) {
                const QString name = typedNames.front();
                typedNames.pop_front();
                if (!spec.canClose || spec.canClose(name))
                    return name;
            }
            return QString();
        };
        form->chooseSaveFile = dialog;
        form->chooseOpenFile = dialog;
        form->FormCreate(app);
        form->show();
        QCoreApplication::processEvents();
        ASSERT_FALSE(form->virtualFoldersShown());
        ASSERT_EQ(captions(form->ListView1), (QStringList{"alpha", "bravo", "charlie", "delta", "echo", "pakdemo"}));
    }

    static QStringList captions(const DemoListView* list)
    {
        QStringList out;
        for (const DemoEntry& e : list->model()->rows())
            out << e.Caption;
        return out;
    }
    QStringList playList() const { return captions(form->ListView2); }
    QString totals() const { return form->StatusBar1->text(2); }

    void selectDemos(const QStringList& names)
    {
        QList<int> rows;
        for (const QString& c : names)
            rows << int(captions(form->ListView1).indexOf(c));
        form->ListView1->selectRows(rows);
    }
    // The centre of a row of a list, in the list's coordinates (where drops arrive).
    static QPoint rowPoint(DemoListView* list, int row)
    {
        QAbstractItemView* view = list->currentView();
        const QRect cell = view->visualRect(list->model()->index(row, 0));
        return view->viewport()->mapTo(list, cell.center());
    }
    // Empty space below the last row.
    static QPoint belowRows(DemoListView* list)
    {
        QAbstractItemView* view = list->currentView();
        return view->viewport()->mapTo(list, view->viewport()->rect().bottomLeft() + QPoint(10, -4));
    }
    QObject* demoListSource() const { return form->ListView1->detailsView(); }
    QObject* playListSource() const { return form->ListView2->detailsView(); }

    // Fills the Play List through drops from the Demo List, one demo at a time.
    void fillPlayList(const QStringList& names)
    {
        for (const QString& n : names) {
            selectDemos({n});
            form->ListView2DragDrop(demoListSource(), belowRows(form->ListView2));
        }
        form->ListView2->clearSelection();
    }

    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What the game program recorded, once it has run (up to 20 s).
    QStringList gameStart() const
    {
        const QString file = game + QStringLiteral("/started.txt");
        for (int i = 0; i < 200 && !QFileInfo::exists(file); ++i)
            QTest::qWait(100);
        return QString::fromUtf8(readFile(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir tmp;
    QString game, base, demos, app, home;
    QByteArray savedHome, savedConfig;
    std::unique_ptr<TForm1> form;
    QStringList messages;
    std::deque<QString> typedNames;
    std::vector<FileDialogSpec> specs;
};

TEST_F(PlayListTest, DemoListRowsGoBeforeTheEntryUnderTheDropPointInTheirOrder)
{
    start();
    fillPlayList({"alpha", "bravo"});
    EXPECT_EQ(totals(), QStringLiteral("2 Items. Total Length: 00:03:00"));

    form->ListView2->selectRows({0}); // stays selected
    selectDemos({"echo", "charlie", "delta"});
    form->ListView2DragDrop(demoListSource(), rowPoint(form->ListView2, 1));
    EXPECT_EQ(playList(), (QStringList{"alpha", "charlie", "delta", "echo", "bravo"}));
    EXPECT_EQ(form->ListView2->selectedRows(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(form->focusWidget(), form->ListView2->currentView());
    EXPECT_EQ(totals(), QStringLiteral("5 Items. Total Length: 00:04:30"));

    // Below the entries: appended; a demo already there comes again; the Demo List keeps its rows.
    selectDemos({"alpha", "pakdemo"});
    form->ListView2DragDrop(demoListSource(), belowRows(form->ListView2));
    EXPECT_EQ(playList(), (QStringList{"alpha", "charlie", "delta", "echo", "bravo", "alpha", "pakdemo"}));
    EXPECT_EQ(captions(form->ListView1).size(), 6);
    EXPECT_TRUE(totals().startsWith(QStringLiteral("7 Items. Total Length: 00:05:")));

    // "Move to Playlist" drops at the client area's corner, which is the header: appended.
    form->ListView2->clearSelection();
    selectDemos({"bravo"});
    form->DemoPopupPopup();
    ASSERT_TRUE(form->MoveToPlaylist1->isEnabled());
    form->MoveToPlaylist1->trigger();
    EXPECT_EQ(playList().last(), QStringLiteral("bravo"));
    EXPECT_EQ(form->ListView2->selectedRows(), QList<int>{7});
    form->ListView1->clearSelection();
    form->DemoPopupPopup();
    EXPECT_FALSE(form->MoveToPlaylist1->isEnabled());

    // The icon views find the entry under the point as well.
    for (int style : {int(DemoListView::BigIcons), int(DemoListView::List)}) {
        form->setDemoViewStyle(form->ListView2, style);
        QCoreApplication::processEvents();
        selectDemos({"echo"});
        form->ListView2->currentView()->scrollToTop();
        form->ListView2DragDrop(demoListSource(), rowPoint(form->ListView2, 1));
        EXPECT_EQ(playList().mid(0, 3), (QStringList{"alpha", "echo", "charlie"})) << style;
        form->ListView2->selectRows({1});
        form->Remove1Click();
    }
}

TEST_F(PlayListTest, MovingOneEntryWithinThePlayList)
{
    start();
    const QStringList start4{"alpha", "bravo", "charlie", "echo"};
    const struct {
        int from, onto;
        QStringList after;
    } cases[] = {
        {0, 3, {"bravo", "charlie", "echo", "alpha"}}, // first onto last: the last
        {3, 0, {"echo", "alpha", "bravo", "charlie"}}, // last onto first: the first
        {1, 2, {"alpha", "charlie", "bravo", "echo"}}, // down: just after the target
        {2, 1, {"alpha", "charlie", "bravo", "echo"}}, // up: just before it
        {1, 1, {"alpha", "bravo", "charlie", "echo"}}, // onto itself: stays
    };
    for (const auto& c : cases) {
        form->ListView2->model()->clear();
        fillPlayList(start4);
        const QString before = totals();
        form->ListView2->selectRows({c.from});
        form->ListView2DragDrop(playListSource(), rowPoint(form->ListView2, c.onto));
        EXPECT_EQ(playList(), c.after) << c.from << "->" << c.onto;
        EXPECT_TRUE(form->ListView2->selectedRows().isEmpty());
        EXPECT_EQ(totals(), before);
    }

    // Two entries selected, or no entry under the drop point: nothing happens.
    form->ListView2->selectRows({0, 1});
    form->ListView2DragDrop(playListSource(), rowPoint(form->ListView2, 3));
    form->ListView2->selectRows({0});
    form->ListView2DragDrop(playListSource(), belowRows(form->ListView2));
    EXPECT_EQ(playList(), start4);
}

TEST_F(PlayListTest, WhichListTakesWhichDrops)
{
    start();
    QObject* tree = form->TreeView1;
    EXPECT_TRUE(form->ListView2DragOver(demoListSource()));
    EXPECT_TRUE(form->ListView2DragOver(form->ListView1->iconView()));
    EXPECT_TRUE(form->ListView2DragOver(playListSource()));
    EXPECT_FALSE(form->ListView2DragOver(tree));
    EXPECT_TRUE(form->ListView1DragOver(playListSource()));
    EXPECT_FALSE(form->ListView1DragOver(demoListSource()));
    EXPECT_FALSE(form->ListView1DragOver(tree));
    // A drop of the Demo List's rows on the Demo List itself changes nothing.
    fillPlayList({"alpha"});
    form->ListView2->selectAll();
    selectDemos({"alpha"});
    form->ListView1DragDrop(demoListSource());
    EXPECT_EQ(playList(), QStringList{"alpha"});
}

TEST_F(PlayListTest, RemovingEntriesRefreshesTheTotalsEveryWay)
{
    start();
    fillPlayList({"alpha", "bravo", "charlie", "alpha", "echo"});

    // The Delete key in the Play List.
    form->ListView2->selectRows({1, 3});
    QTest::keyClick(form->ListView2->currentView(), Qt::Key_Delete);
    EXPECT_EQ(playList(), (QStringList{"alpha", "charlie", "echo"}));
    EXPECT_EQ(totals(), QStringLiteral("3 Items. Total Length: 00:02:00"));

    // Dragged back onto the Demo List: gone from the Play List only.
    form->ListView2->selectRows({0});
    form->ListView1DragDrop(playListSource());
    EXPECT_EQ(playList(), (QStringList{"charlie", "echo"}));
    EXPECT_EQ(captions(form->ListView1).size(), 6);
    EXPECT_EQ(totals(), QStringLiteral("2 Items. Total Length: 00:01:00"));

    // The pop-up menu: enabled with a selection.
    form->ListView2->clearSelection();
    form->PopupMenu3Popup();
    EXPECT_FALSE(form->RemoveFromPlayList1->isEnabled());
    EXPECT_TRUE(form->SelectAll2->isEnabled());
    form->SelectAll2->trigger();
    form->PopupMenu3Popup();
    ASSERT_TRUE(form->RemoveFromPlayList1->isEnabled());
    form->RemoveFromPlayList1->trigger();
    EXPECT_TRUE(playList().isEmpty());
    EXPECT_EQ(totals(), Empty);
    form->PopupMenu3Popup();
    EXPECT_FALSE(form->SelectAll2->isEnabled());
    EXPECT_FALSE(form->RemoveFromPlayList1->isEnabled());
}

TEST_F(PlayListTest, RemovingLeavesExactlyTheUnselectedEntriesInOrder)
{
    start();
    const QStringList six{"alpha", "bravo", "charlie", "delta", "echo", "pakdemo"};
    const struct {
        QList<int> selected;
        QStringList left;
    } cases[] = {
        {{0, 1, 3, 4}, {"charlie", "pakdemo"}},           // two runs
        {{1, 2, 3}, {"alpha", "echo", "pakdemo"}},        // one run inside
        {{0, 2, 5}, {"bravo", "delta", "echo"}},          // single entries, the last among them
        {{0, 1, 2, 3, 4, 5}, {}},                         // all
        {{}, six},                                        // none
    };
    for (const auto& c : cases) {
        form->ListView2->model()->clear();
        fillPlayList(six);
        form->ListView2->selectRows(c.selected);
        form->Remove1Click();
        EXPECT_EQ(playList(), c.left);
        EXPECT_TRUE(totals().startsWith(QStringLiteral("%1 Items.").arg(c.left.size())));
    }

    // Many runs: every other entry of 84 (the removal then takes one pass).
    form->ListView2->model()->clear();
    QStringList many, left;
    for (int i = 0; i < 14; ++i) {
        selectDemos(six);
        form->ListView2DragDrop(demoListSource(), belowRows(form->ListView2));
        many << six;
    }
    ASSERT_EQ(playList(), many);
    QList<int> everyOther;
    for (int i = 0; i < many.size(); ++i) {
        if (i % 2)
            left << many[i];
        else
            everyOther << i;
    }
    form->ListView2->selectRows(everyOther);
    ASSERT_EQ(form->ListView2->selectedRows().size(), 42);
    form->Remove1Click();
    EXPECT_EQ(playList(), left);
    EXPECT_TRUE(form->ListView2->selectedRows().isEmpty());
    EXPECT_TRUE(totals().startsWith(QStringLiteral("42 Items.")));
}

TEST_F(PlayListTest, DemoPlayCommandsNeedRowsWhicheverWayTheyAreInvoked)
{
    start();
    QList<QAction*> needRows{form->PlayCurrentList1, form->PlayCurrentListExit1, form->CreateShortcut1,
                             form->SavePlayList1};
    QList<QAction*> always{form->LoadPlayList1, form->Loopdemos1, form->HardwareStressTest1, form->Exit1};
    for (QAction* a : needRows)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : always)
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    // A row enables them at once (so the shortcut keys work before the menu was ever opened).
    fillPlayList({"alpha"});
    for (QAction* a : needRows)
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    form->ListView2->selectAll();
    form->Remove1Click();
    for (QAction* a : needRows)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    // Called directly on an empty list they do nothing: no script, no game, no dialog.
    typedNames = {base + QStringLiteral("/x.cfg"), base + QStringLiteral("/y.cfg")};
    form->Play1Click();
    form->PlayListandExitReelcaster1Click();
    form->SavePlayList1Click();
    form->CreateShortcutforPlayList1Click();
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/vrk_demolist.cfg")));
    EXPECT_TRUE(specs.empty());
    EXPECT_FALSE(form->terminateRequested());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(PlayListTest, SaveRefusesTheGamesOwnFilesCaseSensitively)
{
    start();
    fillPlayList({"alpha"});
    const QString other = tmp.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(other);
    typedNames = {other + QStringLiteral("/autoexec.cfg"), base + QStringLiteral("/q3config.cfg"),
                  other + QStringLiteral("/AUTOEXEC.CFG")};
    form->SavePlayList1Click();

    ASSERT_EQ(specs.size(), 1u);
    EXPECT_EQ(specs[0].filter, QStringLiteral("Quake III Arena Config File (*.cfg)"));
    EXPECT_EQ(specs[0].defaultSuffix, QStringLiteral("cfg"));
    EXPECT_EQ(specs[0].fileName, QStringLiteral("demos.cfg"));
    EXPECT_EQ(specs[0].directory, base);
    EXPECT_TRUE(specs[0].confirmOverwrite);
    EXPECT_EQ(messages, (QStringList{"You must not overwrite system file !\n\r" + other + "/autoexec.cfg",
                                     "You must not overwrite system file !\n\r" + base + "/q3config.cfg"}));
    EXPECT_FALSE(QFileInfo::exists(other + QStringLiteral("/autoexec.cfg")));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/q3config.cfg")));
    EXPECT_TRUE(readFile(other + QStringLiteral("/AUTOEXEC.CFG")).contains("Reelcaster Play List"));
}

TEST_F(PlayListTest, SavedListsLoadBackAndOtherFilesAreRefused)
{
    start();
    fillPlayList({"bravo", "pakdemo", "delta", "alpha", "bravo"});
    const QString file = base + QStringLiteral("/mylist.cfg");
    typedNames = {file};
    form->SavePlayList1Click();
    ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    const QStringList saved = playList();

    // Another list in the Play List; the load replaces it.
    form->clearPlayList();
    fillPlayList({"echo"});
    typedNames = {file};
    form->LoadPlayList1Click();
    EXPECT_EQ(specs.back().directory, base);
    EXPECT_EQ(specs.back().fileName, QStringLiteral("demos.cfg"));
    EXPECT_EQ(playList(), saved);
    EXPECT_EQ(form->ListView2->model()->rows().at(1).ImageIndex, int(IconPakDemo));
    EXPECT_TRUE(totals().startsWith(QStringLiteral("5 Items. Total Length: 00:05:")));

    // Not a play list: refused, the Play List as it was. The game's own header line but no
    // entries: an empty list.
    const QByteArray header = "// Reelcaster Play List, Version 1.2\r\n";
    QByteArray onlyHeader = header;
    for (int i = 1; i < 61; ++i)
        onlyHeader += "//\r\n";
    const struct {
        QByteArray bytes;
        bool refused;
        QStringList after;
    } cases[] = {
        {"bind x quit\r\n", true, saved},
        {"", true, saved},
        {onlyHeader, false, {}},
    };
    for (const auto& c : cases) {
        QFile f(tmp.filePath(QStringLiteral("other list"))); // a name without extension is opened as it is
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        messages.clear();
        typedNames = {f.fileName()};
        form->LoadPlayList1Click();
        EXPECT_EQ(playList(), c.after) << c.bytes.left(20).toStdString();
        EXPECT_EQ(messages,
                  c.refused ? QStringList{"This is not a Reelcaster Play List !\r\nTry to save a Play List and then reload it."}
                            : QStringList{});
    }
    EXPECT_EQ(totals(), Empty);
}

TEST_F(PlayListTest, CreateShortcutWritesTheListAndADesktopLauncher)
{
    start();
    fillPlayList({"alpha", "charlie"});
    const QString desktop = home + QStringLiteral("/My Desktop/");
    const QString list = base + QStringLiteral("/mylist.cfg");
    const QString link = desktop + QStringLiteral("Quake III Arena Reelcaster (exec mylist.cfg).desktop");

    // Cancelled in the second dialog: nothing is written.
    typedNames = {list};
    form->CreateShortcutforPlayList1Click();
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(list));

    // The user takes the offered name in the offered folder; the dialog adds ".desktop".
    specs.clear();
    form->chooseSaveFile = [&](const FileDialogSpec& spec) {
        specs.push_back(spec);
        return specs.size() == 1 ? list : spec.directory + spec.fileName;
    };
    form->CreateShortcutforPlayList1Click();
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_TRUE(bool(specs[0].canClose)); // the list's dialog guards the game's files
    EXPECT_EQ(specs[1].directory, desktop);
    EXPECT_EQ(specs[1].fileName, QStringLiteral("Quake III Arena Reelcaster (exec mylist.cfg)"));
    EXPECT_EQ(specs[1].filter, QStringLiteral("Link (*.desktop)"));
    EXPECT_FALSE(specs[1].resolveSymlinks);
    EXPECT_TRUE(specs[1].confirmOverwrite);

    EXPECT_TRUE(readFile(list).contains("Reelcaster Play List"));
    const QString launcher = QString::fromUtf8(readFile(link));
    ASSERT_FALSE(launcher.isEmpty()) << link.toStdString();
    EXPECT_TRUE(QFileInfo(link).isExecutable());
    EXPECT_TRUE(launcher.contains(QStringLiteral("Type=Application\n")));
    EXPECT_TRUE(launcher.contains(QStringLiteral("Exec=") + game + QStringLiteral("/quake3.x86_64 +exec mylist.cfg\n")))
        << launcher.toStdString();
    EXPECT_TRUE(launcher.contains(QStringLiteral("Path=") + game + QLatin1Char('\n')));
    EXPECT_TRUE(launcher.contains(QStringLiteral("Comment=Programm\n")));
}

// The program's own file dialogs (no hooks): what they offer, the guard keeping the save
// dialog open, and the suffixes they add.
TEST_F(PlayListTest, TheProgramsFileDialogs)
{
    start();
    fillPlayList({"alpha"});
    form->chooseSaveFile = nullptr;
    form->chooseOpenFile = nullptr;
    const QString desktop = home + QStringLiteral("/My Desktop");
    QStringList seen;
    auto dialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };
    // A dialog that a failing step leaves open is closed, so that the test ends.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    watchdog.start(20000);

    // Create Shortcut: the list's dialog refuses autoexec.cfg and stays open, then takes
    // "mylist" as mylist.cfg; the launcher's dialog offers its name on the desktop.
    QTimer::singleShot(0, [&] {
        QFileDialog* list = dialog();
        if (!list)
            return;
        seen << list->directory().absolutePath() << list->selectedFiles().value(0) << list->nameFilters().join('|')
             << list->defaultSuffix();
        list->selectFile(QStringLiteral("autoexec.cfg"));
        static_cast<QDialog*>(list)->accept(); // as the Save button does
        seen << (list->isVisible() ? QStringLiteral("still open") : QStringLiteral("closed"));
        list->selectFile(QStringLiteral("mylist"));
        QTimer::singleShot(0, [&] {
            QFileDialog* link = dialog();
            if (!link)
                return;
            seen << link->directory().absolutePath() << link->selectedFiles().value(0)
                 << link->nameFilters().join('|')
                 << (link->testOption(QFileDialog::DontResolveSymlinks) ? QStringLiteral("links kept")
                                                                        : QStringLiteral("links followed"));
            static_cast<QDialog*>(link)->accept();
        });
        static_cast<QDialog*>(list)->accept(); // as the Save button does
    });
    form->CreateShortcutforPlayList1Click();

    ASSERT_EQ(seen.size(), 9) << seen.join('|').toStdString();
    EXPECT_EQ(seen.mid(0, 5), (QStringList{base, base + "/demos.cfg", "Quake III Arena Config File (*.cfg)", "cfg",
                                           "still open"}));
    EXPECT_EQ(messages, QStringList{"You must not overwrite system file !\n\r" + base + "/autoexec.cfg"});
    EXPECT_EQ(seen.mid(5), (QStringList{desktop, desktop + "/Quake III Arena Reelcaster (exec mylist.cfg)",
                                        "Link (*.desktop)", "links kept"}));
    EXPECT_TRUE(readFile(base + QStringLiteral("/mylist.cfg")).contains("Reelcaster Play List"));
    EXPECT_TRUE(QFileInfo(desktop + QStringLiteral("/Quake III Arena Reelcaster (exec mylist.cfg).desktop")).isExecutable());

    // Load: the open dialog in baseq3, then the list saved above.
    form->clearPlayList();
    seen.clear();
    QTimer::singleShot(0, [&] {
        QFileDialog* open = dialog();
        if (!open)
            return;
        seen << open->directory().absolutePath() << QString::number(open->acceptMode() == QFileDialog::AcceptOpen);
        open->selectFile(base + QStringLiteral("/mylist.cfg"));
        static_cast<QDialog*>(open)->accept();
    });
    form->LoadPlayList1Click();
    EXPECT_EQ(seen, (QStringList{base, "1"}));
    EXPECT_EQ(playList(), QStringList{"alpha"});
}

TEST_F(PlayListTest, PlayWithoutAGameStartsItWithTheScript)
{
    start();
    fillPlayList({"bravo", "alpha"});
    form->PlayCurrentList1->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    const QByteArray script = readFile(base + QStringLiteral("/vrk_demolist.cfg"));
    EXPECT_TRUE(script.contains("Reelcaster Play List"));
    EXPECT_LT(script.indexOf("demo bravo"), script.indexOf("demo alpha"));
    EXPECT_EQ(gameStart(), (QStringList{game, "+set", "com_pipefile", "reelcaster.pipe", "+exec", "vrk_demolist.cfg"}));
}

TEST_F(PlayListTest, PlayWithTheGameRunningWritesTheCommandIntoItsPipe)
{
    start();
    fillPlayList({"alpha"});
    form->Q3ARemoteControl1Click();
    ASSERT_TRUE(form->Form2);

    // The game's command pipe with the game reading it.
    const QByteArray pipe = (base + QStringLiteral("/reelcaster.pipe")).toUtf8();
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    const int reader = open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    form->Play1Click();
    char buffer[100] = {};
    const ssize_t got = read(reader, buffer, sizeof buffer - 1);
    close(reader);
    EXPECT_EQ(QByteArray(buffer, int(qMax<ssize_t>(got, 0))), QByteArray("exec vrk_demolist.cfg\n"));
    EXPECT_TRUE(form->Form2->Memo1->toPlainText().endsWith(QStringLiteral("exec vrk_demolist.cfg")));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral("/vrk_demolist.cfg")));
    QTest::qWait(300); // a game started by mistake would have written its file by now
    EXPECT_FALSE(QFileInfo::exists(game + QStringLiteral("/started.txt")));
}

TEST_F(PlayListTest, AScriptThatCannotBeWrittenStopsPlay)
{
    start();
    fillPlayList({"alpha"});
    ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("/vrk_demolist.cfg"))); // a folder in its place
    form->Play1Click();
    form->PlayListandExitReelcaster1Click();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_FALSE(messages[0].isEmpty());
    EXPECT_FALSE(form->terminateRequested());
    QTest::qWait(300);
    EXPECT_FALSE(QFileInfo::exists(game + QStringLiteral("/started.txt")));
}

// A demo whose play link cannot be made (the link folder is a link to elsewhere) is named in
// a message and left out of the script; Play goes on with the rest.
TEST_F(PlayListTest, ADemoWhoseLinkCannotBeMadeIsNamedAndLeftOut)
{
    start();
    writeDemo(QStringLiteral("foxtrot two"), 40541, "q3dm7");
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(tmp.filePath(QStringLiteral("elsewhere")), demos + QStringLiteral("/.reelcaster")));
    fillPlayList({"alpha"});
    std::vector<DemoEntry> rows = form->ListView2->model()->rows();
    DemoEntry blank = rows.at(0);
    blank.Caption = QStringLiteral("foxtrot two");
    rows.insert(rows.begin(), blank);
    form->ListView2->model()->setRows(std::move(rows));

    form->PlayCurrentList1->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("These demos are left out of the play list:\r\nfoxtrot two: %1/.reelcaster is a "
                                          "symbolic link, not a folder; left as it is").arg(demos));
    const QByteArray script = readFile(base + QStringLiteral("/vrk_demolist.cfg"));
    EXPECT_TRUE(script.contains("set d1 \"demo alpha; set actualdemo echo Demo #^21^7 of ^21^7: ^3alpha;")) << script.toStdString();
    EXPECT_FALSE(script.contains(".reelcaster"));
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("elsewhere"))).isEmpty());
    EXPECT_EQ(gameStart().value(0), game);
}

TEST_F(PlayListTest, PlayAndExitStartsTheGameAndEndsEvenWhileBusy)
{
    start();
    fillPlayList({"alpha"});
    form->Loopdemos1Click(); // loop off: the settings written at the end say so
    BusyCount = 1;           // a close request would be refused now
    form->PlayListandExitReelcaster1Click();
    EXPECT_TRUE(form->terminateRequested());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(readFile(app + QStringLiteral("/Reelcaster.ini")).contains("loop_demos=0"))
        << readFile(app + QStringLiteral("/Reelcaster.ini")).toStdString();
    EXPECT_EQ(gameStart().value(0), game);
    EXPECT_FALSE(readFile(base + QStringLiteral("/vrk_demolist.cfg")).contains("set nextdemo vstr d1"));
}

TEST_F(PlayListTest, AGameWindowWithoutConsoleOrPipeIsToldNothingAndTheStatusBarSaysSo)
{
    QByteArray display = qgetenv("REELCASTER_TEST_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "no X display: set REELCASTER_TEST_DISPLAY (./test.sh does) or DISPLAY";
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", display);
    struct RestoreDisplay {
        QByteArray value;
        ~RestoreDisplay() { value.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", value); }
    } restore{savedDisplay};

    // The classic game's main window alone, started by someone else: no pipe of ours.
    const QString log = tmp.filePath(QStringLiteral("classic.log"));
    QDir().mkpath(tmp.filePath(QStringLiteral("elsewhere")));
    QProcess classic;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(display));
    env.insert(QStringLiteral("REELCASTER_STANDIN_LOG"), log);
    classic.setProcessEnvironment(env);
    classic.setWorkingDirectory(tmp.filePath(QStringLiteral("elsewhere")));
    classic.start(QStringLiteral(REELCASTER_STANDIN), {"--classic", "--no-console"});
    ASSERT_TRUE(classic.waitForStarted());
    for (int i = 0; i < 200 && !readFile(log).contains("ready"); ++i)
        QTest::qWait(100);
    ASSERT_TRUE(readFile(log).contains("ready")) << readFile(log).toStdString();

    start();
    fillPlayList({"alpha"});
    const QString notice = QStringLiteral("The running game was not started by Reelcaster and cannot be told what to play.");
    form->Play1Click();
    EXPECT_EQ(totals(), notice);
    EXPECT_EQ(form->StatusBar1->toolTip(), totals()); // the panel is too narrow for it
    fillPlayList({"bravo"});
    EXPECT_TRUE(form->StatusBar1->toolTip().isEmpty());
    form->Play1Click();
    EXPECT_EQ(totals(), notice);
    QTest::qWait(300); // a game started by mistake would have written its file by now
    EXPECT_FALSE(QFileInfo::exists(game + QStringLiteral("/started.txt")));
    classic.terminate();
    classic.waitForFinished(5000);
    EXPECT_FALSE(readFile(log).contains("exec vrk_demolist.cfg")) << readFile(log).toStdString();

    // That game has gone: the next Play starts ours, and the notice makes way for the totals.
    form->Play1Click();
    EXPECT_EQ(gameStart().value(0), game);
    EXPECT_EQ(totals().toStdString(), "2 Items. Total Length: 00:03:00");
    EXPECT_TRUE(form->StatusBar1->toolTip().isEmpty());
}

} // namespace
