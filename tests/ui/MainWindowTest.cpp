// The main window's handlers on a real game folder, node files and tree file in a
// temporary directory. Message boxes, the folder browser and the colour dialog answer
// through the window's hooks, so no test waits for a person.
#include "app/IniFile.h"
#include "FormFixture.h"
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "folders/FolderTreeWidget.h"
#include "folders/NodeUtil.h"
#include "platform/BusyCount.h"
#include "support/DemoWriter.h"
#include "support/ZipWriter.h"
#include "platform/NativeNames.h"
#include "support/RawNames.h"

#include "dialogs/ToolWindow.h"

#include <QApplication>
#include <QDir>
#include <QSplitter>
#include <QTest>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QStyle>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class MainWindowTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        QDir().mkpath(demos + QStringLiteral("/sub"));
        // Sizes give the lengths: 0.00074 s per byte.
        writeDemo(QStringLiteral("alpha"), 81081, "q3dm1");  // 60 s
        writeDemo(QStringLiteral("bravo"), 162162, "q3dm2"); // 120 s
        writeDemo(QStringLiteral("charlie"), 40541, "q3dm3");
        writeDemo(QStringLiteral("sub/delta"), 40541, "q3dm4");
        writeDemo(QStringLiteral("echo"), 40541, "q3dm5");
        testsupport::ZipWriter pak;
        pak.add({"demos/pakdemo.dm3", demowriter::typicalDemo("q3dm6", 0, {"Sarge"}, 20000).toStdString()});
        ASSERT_TRUE(pak.write(game + QStringLiteral("/baseq3/zz.pk3")));
    }

    void writeDemo(const QString& name, qsizetype size, const QByteArray& map)
    {
        ASSERT_TRUE(demowriter::DemoWriter()
                        .raw(demowriter::typicalDemo(map, 0, {"Visor", "Doom"}, size))
                        .writeTo(demos + QLatin1Char('/') + name + QStringLiteral(".dm3")));
    }
};

TEST_F(MainWindowTest, FirstStartSeedsRootAndListsItsDemos)
{
    start();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(node(QStringLiteral("ROOT")).size(), 6);
    EXPECT_EQ(form->TreeView1->currentItem(), form->TreeView1->rootEntry());
    EXPECT_EQ(shown(), (QStringList{"alpha", "bravo", "charlie", "delta", "echo", "pakdemo"}));
    EXPECT_EQ(form->StatusBar1->text(0), QStringLiteral("6 Items in 1 Virtual Folders."));
    EXPECT_TRUE(form->StatusBar1->text(1).startsWith(QStringLiteral("6 Items in ROOT. Total Length: 00:0")));
    EXPECT_EQ(form->StatusBar1->text(2), QStringLiteral("0 Items. Total Length: 00:00:00"));
}

TEST_F(MainWindowTest, MovingThreeDemosIntoAFolder)
{
    start();
    form->NewRootDirectory1Click();
    const QString folder = QStringLiteral("New Folder 1");
    EXPECT_TRUE(QFileInfo::exists(NodeFilePath(nodeDir, folder)));
    EXPECT_TRUE(node(folder).isEmpty());
    EXPECT_EQ(treeFile(), QByteArray("ROOT\r\nNew Folder 1\r\n"));
    selectFolder(QStringLiteral("ROOT"));

    selectDemos({"echo", "alpha", "delta"});
    QTreeWidgetItem* target = form->FindFolderNode(folder);
    EXPECT_TRUE(form->TreeView1DragOver(form->ListView1->detailsView(), target));
    EXPECT_FALSE(form->TreeView1DragOver(form->ListView2->detailsView(), target)); // the Play List
    EXPECT_FALSE(form->TreeView1DragOver(form->ListView1->detailsView(), form->TreeView1->rootEntry()));
    form->TreeView1DragDrop(form->ListView1->detailsView(), target);

    EXPECT_EQ(shown(), (QStringList{"bravo", "charlie", "pakdemo"}));
    EXPECT_EQ(node(folder), (QStringList{"alpha", "sub\\delta", "echo"})); // Demo List order
    EXPECT_FALSE(node(QStringLiteral("ROOT")).contains(QStringLiteral("alpha")));
    EXPECT_EQ(form->TreeView1->currentItem(), form->TreeView1->rootEntry());
    selectFolder(folder);
    EXPECT_EQ(shown(), (QStringList{"alpha", "delta", "echo"}));
}

TEST_F(MainWindowTest, RemovingAMainFolderWithTwoSubFoldersAppendsTheirDemosLastFirst)
{
    writeTree("ROOT\r\nMain\r\n\tSub1\r\n\tSub2\r\nOther\r\n");
    writeNode(QStringLiteral("ROOT"), {"alpha"});
    writeNode(QStringLiteral("Main"), {"bravo"});
    writeNode(QStringLiteral("Sub1"), {"charlie"});
    writeNode(QStringLiteral("Sub2"), {"sub\\delta", "zz.pk3_pakdemo"});
    writeNode(QStringLiteral("Other"), {"echo"});
    start();
    EXPECT_EQ(form->TreeView1->entryCount(), 5);
    selectFolder(QStringLiteral("Main"));
    form->RemoveDirectory1Click();

    EXPECT_EQ(node(QStringLiteral("ROOT")),
              (QStringList{"alpha", "sub\\delta", "zz.pk3_pakdemo", "charlie", "bravo"}));
    for (const char* gone : {"Main", "Sub1", "Sub2"})
        EXPECT_FALSE(QFileInfo::exists(NodeFilePath(nodeDir, QString::fromLatin1(gone)))) << gone;
    EXPECT_EQ(node(QStringLiteral("Other")), QStringList{"echo"});
    EXPECT_EQ(treeFile(), QByteArray("ROOT\r\nOther\r\n"));
    EXPECT_EQ(form->StatusBar1->text(0), QStringLiteral("6 Items in 2 Virtual Folders."));

    form->RemoveAll1Click();
    EXPECT_EQ(node(QStringLiteral("ROOT")).last(), QStringLiteral("echo"));
    EXPECT_EQ(treeFile(), QByteArray("ROOT\r\n"));
    EXPECT_EQ(shown().size(), 6);
}

TEST_F(MainWindowTest, RemoveFolderDoesNothingOnRoot)
{
    writeTree("ROOT\r\nA\r\n");
    start();
    form->RemoveDirectory1Click();
    EXPECT_EQ(form->TreeView1->entryCount(), 2);
    EXPECT_EQ(treeFile(), QByteArray("ROOT\r\nA\r\n"));
}

TEST_F(MainWindowTest, RenamingAFolder)
{
    const struct {
        const char* to;
        bool renamed;
    } cases[] = {
        {"Other", false}, {"ROOT", false}, {"Finals", false}, {"a/b", false}, {"..", false},
        {"..\\x", false}, {"bad\x01", false}, {" lead", false}, {"finals", true}, {"Day 2", true},
        {"Top 10...", true}, {"x..y", true},
    };
    writeTree("ROOT\r\nFinals\r\nOther\r\n");
    writeNode(QStringLiteral("Finals"), {"bravo"});
    start();
    QString current = QStringLiteral("Finals");
    for (const auto& c : cases) {
        const QString to = QString::fromUtf8(c.to);
        QTreeWidgetItem* item = form->FindFolderNode(current);
        ASSERT_NE(item, nullptr);
        form->TreeView1Edited(item, to);
        const QString expected = c.renamed ? to : current;
        EXPECT_EQ(item->text(0), expected) << c.to;
        EXPECT_EQ(node(expected), QStringList{"bravo"}) << c.to;
        EXPECT_TRUE(treeFile().contains("\r\n" + expected.toUtf8() + "\r\n")) << c.to;
        if (c.renamed)
            EXPECT_FALSE(QFileInfo::exists(NodeFilePath(nodeDir, current))) << c.to;
        current = expected;
    }
    // ROOT itself cannot be edited.
    EXPECT_FALSE(form->TreeView1->rootEntry()->flags() & Qt::ItemIsEditable);
    form->TreeView1Edited(form->TreeView1->rootEntry(), QStringLiteral("Top"));
    EXPECT_EQ(form->TreeView1->rootEntry()->text(0), QStringLiteral("ROOT"));
}

TEST_F(MainWindowTest, ANewFolderNeverTakesOverAnExistingNodeFile)
{
    writeTree("ROOT\r\n");
    writeNode(QStringLiteral("New Folder 1"), {"alpha"}); // a node file without a folder
    start();
    form->NewRootDirectory1Click();
    EXPECT_NE(form->FindFolderNode(QStringLiteral("New Folder 2")), nullptr);
    EXPECT_EQ(node(QStringLiteral("New Folder 1")), QStringList{"alpha"});
    // A sub folder goes below the selected folder; none below ROOT.
    selectFolder(QStringLiteral("ROOT"));
    form->NewDirectory1Click();
    EXPECT_EQ(form->TreeView1->entryCount(), 2);
    selectFolder(QStringLiteral("New Folder 2"));
    form->NewDirectory1Click();
    EXPECT_EQ(treeFile(), QByteArray("ROOT\r\nNew Folder 2\r\n\tNew Folder 3\r\n"));
}

TEST_F(MainWindowTest, DeletingWithAPakDemoSelectedDeletesNothing)
{
    start();
    selectDemos({"alpha", "bravo", "pakdemo"});
    form->Delete1Click();
    EXPECT_EQ(messages, QStringList{"Not possible to delete files from pk3 archive"});
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/alpha.dm3")));
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/bravo.dm3")));
    EXPECT_EQ(shown().size(), 6);
}

TEST_F(MainWindowTest, DeletingAsksAndRemovesFilesRowsAndKeys)
{
    start();
    selectDemos({"alpha", "delta"});
    answer = QMessageBox::No;
    form->Delete1Click();
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/alpha.dm3")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Really delete the 2 selected file(s) from\r\n") +
                               QDir::toNativeSeparators(game + QStringLiteral("/baseq3/demos")) + QStringLiteral(" ?"));

    answer = QMessageBox::Yes;
    form->ToolButton1Click(); // Virtual Folders hidden: the whole catalogue afterwards
    selectDemos({"alpha", "delta"});
    form->Delete1Click();
    EXPECT_FALSE(QFileInfo::exists(demos + QStringLiteral("/alpha.dm3")));
    EXPECT_FALSE(QFileInfo::exists(demos + QStringLiteral("/sub/delta.dm3")));
    EXPECT_EQ(shown(), (QStringList{"bravo", "charlie", "echo", "pakdemo"}));
    EXPECT_EQ(AllDemosList.size(), 4);
    EXPECT_FALSE(node(QStringLiteral("ROOT")).contains(QStringLiteral("alpha")));
    EXPECT_EQ(form->StatusBar1->text(1),
              QStringLiteral("4 Items. Total Length: ") + AllDemosList.CatalogueLength);
}

TEST_F(MainWindowTest, RenamingADemoInAFolderView)
{
    writeTree("ROOT\r\nKeep\r\n");
    writeNode(QStringLiteral("Keep"), {"sub\\delta", "alpha"});
    start();
    selectFolder(QStringLiteral("Keep"));
    const int row = int(shown().indexOf(QStringLiteral("delta")));

    form->ListView1Edited(row, QStringLiteral("alpha/../x")); // refused: leaves the directory
    form->ListView1Edited(row, QStringLiteral("best"));
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/sub/best.dm3")));
    EXPECT_FALSE(QFileInfo::exists(demos + QStringLiteral("/sub/delta.dm3")));
    EXPECT_EQ(node(QStringLiteral("Keep")), (QStringList{"sub\\best", "alpha"}));
    EXPECT_EQ(form->ListView1->model()->row(row).Caption, QStringLiteral("best"));
    EXPECT_GE(AllDemosList.indexOf(QStringLiteral("best"), demos + QStringLiteral("/sub")), 0);

    // A name that is taken: the caption stays, nothing changes on disk.
    const int alpha = int(shown().indexOf(QStringLiteral("alpha")));
    writeDemo(QStringLiteral("taken"), 1000, "q3dm9");
    form->ListView1Edited(alpha, QStringLiteral("taken"));
    EXPECT_EQ(form->ListView1->model()->row(alpha).Caption, QStringLiteral("alpha"));
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/alpha.dm3")));
    EXPECT_EQ(node(QStringLiteral("Keep")), (QStringList{"sub\\best", "alpha"}));
}

TEST_F(MainWindowTest, DemosWhoseNamesWindowsCannotHoldAreFiledRenamedAndDeleted)
{
    // A Latin-1 name, a demo below a Latin-1 folder, a line break and a backslash in names.
    const QByteArray rawDemos = QFile::encodeName(demos) + '/';
    const QByteArray files[] = {"caf\xe9.dm3", "d\xe9mos/inner.dm3", "two\nlines.dm3", "ctf\\final.dm3", "renamed.dm3"};
    struct Leftovers {
        const QByteArray& dir;
        const QByteArray (&names)[5];
        ~Leftovers()
        {
            for (const QByteArray& n : names)
                ::unlink((dir + n).constData());
            ::rmdir((dir + "d\xe9mos").constData());
        }
    } leftovers{rawDemos, files};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(testsupport::writeRaw(rawDemos + files[i], demowriter::typicalDemo("q3dm7", 0, {"X"}, 5000)));
    const QString latin1 = platform::decodeName("caf\xe9");
    const QString e = QString::fromUtf8("\xc3\xa9");
    start();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    for (const QString& caption : {latin1, QStringLiteral("inner"), QStringLiteral("two\nlines"), QStringLiteral("ctf\\final")})
        EXPECT_TRUE(shown().contains(caption)) << caption.toStdString();
    DemoListModel* model = form->ListView1->model();
    EXPECT_EQ(model->data(model->index(int(shown().indexOf(latin1)), 0)).toString(), "caf" + e);

    // Filed into a folder, they stay there over two refreshes.
    form->NewRootDirectory1Click();
    const QString folder = QStringLiteral("New Folder 1");
    selectFolder(QStringLiteral("ROOT"));
    selectDemos({latin1, "inner", "two\nlines", "ctf\\final"});
    form->TreeView1DragDrop(form->ListView1->detailsView(), form->FindFolderNode(folder));
    const QStringList keys = {"caf/E9", "ctf/5Cfinal", "d/E9mos\\inner", "two/0Alines"};
    QStringList filed = node(folder);
    filed.sort();
    EXPECT_EQ(filed, keys);
    for (int round = 0; round < 2; ++round) {
        refresh();
        filed = node(folder);
        filed.sort();
        EXPECT_EQ(filed, keys) << "refresh " << round;
        for (const QString& key : keys)
            EXPECT_FALSE(node(QStringLiteral("ROOT")).contains(key)) << key.toStdString();
    }

    // A rename to the caption as shown renames nothing; a new name renames the very file.
    selectFolder(folder);
    const int row = int(shown().indexOf(latin1));
    ASSERT_GE(row, 0);
    form->ListView1Edited(row, "caf" + e);
    EXPECT_TRUE(testsupport::existsRaw(rawDemos + "caf\xe9.dm3"));
    EXPECT_FALSE(testsupport::existsRaw(rawDemos + "caf\xc3\xa9.dm3"));
    form->ListView1Edited(row, QStringLiteral("renamed"));
    EXPECT_FALSE(testsupport::existsRaw(rawDemos + "caf\xe9.dm3"));
    EXPECT_TRUE(testsupport::existsRaw(rawDemos + "renamed.dm3"));
    EXPECT_TRUE(node(folder).contains(QStringLiteral("renamed")));
    EXPECT_FALSE(node(folder).contains(QStringLiteral("caf/E9")));

    // Deleting the demo below the Latin-1 folder removes that file and its key.
    selectDemos({"inner"});
    form->Delete1Click();
    EXPECT_FALSE(testsupport::existsRaw(rawDemos + "d\xe9mos/inner.dm3"));
    EXPECT_FALSE(shown().contains(QStringLiteral("inner")));
    EXPECT_FALSE(node(folder).contains(QStringLiteral("d/E9mos\\inner")));
}

TEST_F(MainWindowTest, FolderViewMatchesKeysInOtherLetterCase)
{
    writeTree("ROOT\r\nCase\r\n");
    writeNode(QStringLiteral("Case"), {"ALPHA", "SUB\\Delta", "ZZ.PK3_PAKDEMO", "nothing"});
    start();
    // The sync keeps only exact keys; fill the node file again after it.
    writeNode(QStringLiteral("Case"), {"ALPHA", "SUB\\Delta", "ZZ.PK3_PAKDEMO", "nothing"});
    form->ShowFolderDemos(NodeFilePath(nodeDir, QStringLiteral("Case")));
    EXPECT_EQ(shown(), (QStringList{"alpha", "delta", "pakdemo"}));
}

TEST_F(MainWindowTest, HidingThePlayListEmptiesIt)
{
    start();
    form->ListView2->model()->appendRow(AllDemosList.at(0));
    form->ListView2->model()->appendRow(AllDemosList.at(1));

    BusyCount = 1; // a long operation runs: the button does nothing
    form->ToolButton2Click();
    EXPECT_TRUE(form->playListShown());
    EXPECT_EQ(form->ListView2->rowCount(), 2);
    BusyCount = 0;

    form->ToolButton2Click();
    EXPECT_FALSE(form->playListShown());
    EXPECT_EQ(form->ToolButton2->toolTip(), QStringLiteral("Show Play List"));
    EXPECT_EQ(form->StatusBar1->text(2), QStringLiteral("0 Items. Total Length: 00:00:00"));
    form->ToolButton2Click();
    EXPECT_TRUE(form->playListShown());
    EXPECT_EQ(form->ListView2->rowCount(), 0);
    EXPECT_EQ(form->ToolButton2->toolTip(), QStringLiteral("Hide Play List"));
}

TEST_F(MainWindowTest, HidingAndShowingTheVirtualFolders)
{
    writeTree("ROOT\r\nA\r\n");
    writeNode(QStringLiteral("ROOT"), {"alpha"}); // the sync adds every demo A does not list
    writeNode(QStringLiteral("A"), {"bravo"});
    start();
    selectFolder(QStringLiteral("A"));
    EXPECT_EQ(shown(), QStringList{"bravo"});
    form->ToolButton1Click();
    EXPECT_FALSE(form->virtualFoldersShown());
    EXPECT_EQ(form->StatusBar1->width(0), 0);
    EXPECT_EQ(shown().size(), 6); // the whole catalogue
    EXPECT_EQ(form->ToolButton1->toolTip(), QStringLiteral("Show Virtual Folders"));
    form->ToolButton1Click();
    EXPECT_EQ(form->TreeView1->currentItem(), form->TreeView1->rootEntry());
    EXPECT_EQ(shown().size(), 5);
    EXPECT_FALSE(shown().contains(QStringLiteral("bravo")));
}

TEST_F(MainWindowTest, FolderSelectionDuringALongOperationShowsTheCriticalSectionError)
{
    writeTree("ROOT\r\nA\r\n");
    start();
    const QStringList before = shown();
    BusyCount = 1;
    selectFolder(QStringLiteral("A"));
    EXPECT_EQ(messages, QStringList{"Debug: Critical Section Error."});
    EXPECT_EQ(BusyCount, 0);
    EXPECT_EQ(shown(), before);
}

TEST_F(MainWindowTest, PopupEnablingRules)
{
    start();
    const struct {
        QStringList selected;
        bool del, rename;
    } cases[] = {
        {{}, false, false},
        {{"alpha"}, true, true},
        {{"pakdemo"}, false, false},
        {{"alpha", "bravo"}, true, false},
        {{"alpha", "pakdemo"}, false, false},
    };
    for (const auto& c : cases) {
        selectDemos(c.selected);
        form->DemoPopupPopup();
        EXPECT_EQ(form->Delete1->isEnabled(), c.del) << c.selected.join(',').toStdString();
        EXPECT_EQ(form->Rename1->isEnabled(), c.rename) << c.selected.join(',').toStdString();
        EXPECT_TRUE(form->SelectAll1->isEnabled());
        EXPECT_EQ(form->MoveToPlaylist1->isEnabled(), !c.selected.isEmpty()) << c.selected.join(',').toStdString();
        EXPECT_EQ(form->Properties1->isEnabled(), c.selected.size() == 1) << c.selected.join(',').toStdString();
    }
    form->SelectAll1Click();
    EXPECT_EQ(form->ListView1->selectedRows().size(), 6);

    selectFolder(QStringLiteral("ROOT"));
    form->TreePopupPopup();
    EXPECT_FALSE(form->NewDirectory1->isEnabled());
    EXPECT_FALSE(form->RemoveDirectory1->isEnabled());
    EXPECT_TRUE(form->NewRootDirectory1->isEnabled());
}

TEST_F(MainWindowTest, ColumnsAndViewStylesComeFromTheSettingsAndGoBackAtExit)
{
    QByteArray demoList = "[Demo List]\r\nViewStyle=1\r\n";
    for (int i = 0; i < 18; ++i) {
        demoList += "Column" + QByteArray::number(i) + "_Width=" + (i == 0 ? "150" : "0") + "\r\n";
        demoList += "Column" + QByteArray::number(i) + "_Order=" + (i < 10 ? "3" : "4") + "\r\n"; // not a permutation
    }
    start(demoList);
    EXPECT_EQ(form->ListView1->viewStyle(), 1);
    EXPECT_TRUE(form->DemoViewStyle[1]->isChecked());
    const ListColumnArray order = form->ListView1->columnOrder();
    EXPECT_EQ(order[0], 3);
    EXPECT_EQ(order[1], 4);
    EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), NormalizedColumnOrder({}).begin()));
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(form->ListView1->detailsView()->header()->isSectionHidden(i), i != 0) << i;

    form->setDemoViewStyle(form->ListView2, 0);
    form->ListView1->detailsView()->header()->moveSection(17, 0);
    const ListColumnArray moved = form->ListView1->columnOrder();
    form->FormDestroy();
    form.reset();
    QFile ini(app + QStringLiteral("/Reelcaster.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("[Play List]")) << text.constData();
    EXPECT_TRUE(text.contains("Column0_Order=" + QByteArray::number(moved[0]) + "\r\n"));
    start({}, false);
    EXPECT_EQ(form->ListView1->columnOrder(), moved);
    EXPECT_EQ(form->ListView2->viewStyle(), 0);
    EXPECT_EQ(form->ListView1->viewStyle(), 1);
}

TEST_F(MainWindowTest, AMalformedTreeFileKeepsTheFoldersBeforeTheFaultyLine)
{
    writeTree("ROOT\r\nA\r\n\t\t\tToo deep\r\nB\r\n");
    start();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("line 3"))) << messages[0].toStdString();
    EXPECT_EQ(form->TreeView1->entryCount(), 2);
    EXPECT_EQ(shown().size(), 6); // start-up went on: catalogue, sync, ROOT listed
}

TEST_F(MainWindowTest, FolderNamesWithDotsAreReadAndKept)
{
    const QByteArray tree = "ROOT\r\nTop 10...\r\nCTF\r\n\tTAB Finals\r\n";
    writeTree(tree);
    writeNode(QStringLiteral("ROOT"), {"charlie", "sub\\delta", "echo", "zz.pk3_pakdemo"});
    writeNode(QStringLiteral("Top 10..."), {"alpha"});
    writeNode(QStringLiteral("TAB Finals"), {"bravo"});
    start();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(form->TreeView1->entryCount(), 4);
    selectFolder(QStringLiteral("Top 10..."));
    EXPECT_EQ(shown(), QStringList{"alpha"});
    form->NewRootDirectory1Click();
    EXPECT_EQ(treeFile(), tree + "New Folder 4\r\n");
    EXPECT_FALSE(QFileInfo::exists(nodeDir + QStringLiteral("/vd.bak")));
    EXPECT_EQ(form->StatusBar1->text(0), QStringLiteral("6 Items in 5 Virtual Folders."));
}

// A folder whose name is not UTF-8 (a tree file and node files from an old Windows disk)
// lists the demos of its node file, and a rewrite of the tree file keeps its name's bytes.
TEST_F(MainWindowTest, AFolderNameThatIsNotUtf8KeepsItsNodeFile)
{
    writeTree("ROOT\r\nD\xe9mos\r\n");
    const QString name = platform::decodeName("D\xe9mos");
    QString error;
    ASSERT_TRUE(platform::writeFileReplacing(nodeDir + QLatin1Char('/') + name + QStringLiteral(".node"), "alpha\r\n", error))
        << error.toStdString();
    start();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    selectFolder(name);
    EXPECT_EQ(shown(), QStringList{"alpha"});
    form->NewRootDirectory1Click();
    EXPECT_EQ(treeFile(), QByteArray("ROOT\r\nD\xe9mos\r\nNew Folder 2\r\n"));
}

TEST_F(MainWindowTest, ATreeFileNotReadWholeIsKeptBeforeItIsRewritten)
{
    const QByteArray faulty = "ROOT\r\nA\r\nbad\x01name\r\nB\r\n\tC\r\n";
    writeTree(faulty);
    start();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("line 3"))) << messages[0].toStdString();
    EXPECT_EQ(treeFile(), faulty); // reading changes nothing

    form->NewRootDirectory1Click();
    const QString backup = nodeDir + QStringLiteral("/vd.bak");
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].contains(QDir::toNativeSeparators(backup))) << messages[1].toStdString();
    QFile kept(backup);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), faulty);
    EXPECT_EQ(treeFile(), QByteArray("ROOT\r\nA\r\nNew Folder 2\r\n"));

    // The file written now is whole: later writes keep no further copies.
    form->NewRootDirectory1Click();
    EXPECT_EQ(messages.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".1")));
}

TEST_F(MainWindowTest, ATreeFileThatCannotBeCopiedIsNotOverwritten)
{
    QDir().mkpath(nodeDir);
    const QString vd = nodeDir + QStringLiteral("/vd");
    ASSERT_EQ(::mkfifo(vd.toLocal8Bit().constData(), 0600), 0); // neither read nor copied, never waited on
    start();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(form->TreeView1->entryCount(), 1);
    form->NewRootDirectory1Click();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].contains(QStringLiteral("was not written"))) << messages[1].toStdString();
    EXPECT_FALSE(QFileInfo(vd).isFile());
    EXPECT_FALSE(QFileInfo::exists(vd + QStringLiteral(".bak")));
}

TEST_F(MainWindowTest, SetDemoDirectoryToAFolderWithoutDemos)
{
    start();
    const QString empty = tmp.filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    chosenDirectory = empty;
    form->SetDemoDirectory1Click();
    EXPECT_EQ(form->Paths.DemosDir, empty);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Reelcaster (") + empty + QStringLiteral(")"));
    EXPECT_EQ(shown(), QStringList{"pakdemo"});
    EXPECT_EQ(node(QStringLiteral("ROOT")), QStringList{"zz.pk3_pakdemo"});
}

TEST_F(MainWindowTest, BackgroundColourDialogStartsOnTheLastChosenColour)
{
    start();
    chosenColor = QColor(10, 20, 30);
    form->DemoList1Click();
    EXPECT_EQ(TForm1::paneColor(form->ListView1), chosenColor);
    chosenColor = QColor(40, 50, 60);
    form->PlayList1Click();
    EXPECT_EQ(colorDialogStart, QColor(10, 20, 30));
    EXPECT_EQ(TForm1::paneColor(form->ListView2), chosenColor);
    chosenColor = QColor(); // cancelled
    form->VirtualFolders1Click();
    EXPECT_NE(TForm1::paneColor(form->TreeView1), QColor());
}

TEST_F(MainWindowTest, TreeIconSizeFollowsTheMenuAndTheSettings)
{
    start("[Virtual Folders]\r\nViewStyle=1\r\n");
    EXPECT_TRUE(form->TreeView1->bigIcons());
    EXPECT_TRUE(form->BigIcons3->isChecked());
    form->SmallIcons3Click();
    EXPECT_FALSE(form->TreeView1->bigIcons());
    EXPECT_EQ(form->TreeView1->iconSize(), QSize(16, 16));
    EXPECT_FALSE(form->Options.TreeBigIcons);
}

TEST_F(MainWindowTest, RefreshListFindsNewDemosAndForgetsTheSort)
{
    start();
    form->ListView1->headerClicked(0);
    form->ListView1->headerClicked(0); // descending
    EXPECT_EQ(shown().first(), QStringLiteral("pakdemo"));
    writeDemo(QStringLiteral("sub/aardvark"), 5000, "q3dm7");
    refresh();
    EXPECT_EQ(shown().first(), QStringLiteral("aardvark")); // catalogue order again
    EXPECT_EQ(form->ListView1->sortColumn(), -1);
    EXPECT_EQ(node(QStringLiteral("ROOT")).last(), QStringLiteral("sub\\aardvark"));
    EXPECT_EQ(form->StatusBar1->text(0), QStringLiteral("7 Items in 1 Virtual Folders."));
}

TEST_F(MainWindowTest, ToolWindowsStandAboveTheDemoListsLeftEdge)
{
    start("[Fast Selector]\r\nvisible=1\r\n[Volume Control]\r\nvisible=1\r\n");
    form->resize(900, 500);
    form->show();
    QApplication::processEvents();
    form->Panes->setSizes({220, 400, 200});
    form->Splitter1Moved();
    EXPECT_EQ(form->ToolWindow971->dockPosition(), form->leftSplitterX() - 1);
    EXPECT_EQ(form->ToolWindow972->dockPosition(), form->leftSplitterX() + form->ToolWindow971->width());
    EXPECT_EQ(form->StatusBar1->width(0), form->leftSplitterX());
    EXPECT_EQ(form->StatusBar1->width(1), form->rightSplitterX() - form->leftSplitterX());

    form->ShowFastSelector1->trigger(); // hide the Fast Finder: the Volume Control moves left
    EXPECT_FALSE(form->ToolWindow971->isVisible());
    EXPECT_EQ(form->ToolWindow972->dockPosition(), form->ToolWindow971->dockPosition());

    form->ToolButton1Click(); // the tree hidden: the tool windows move to the first tool bar
    EXPECT_EQ(form->ToolWindow971->dockPosition(), form->Toolbar971->width());
    EXPECT_EQ(form->StatusBar1->width(0), 0);
    form->hide();
}

// The status panels and the tool windows follow the panes as the splitter has laid them
// out again, on both paths: the folders hidden, and shown again.
TEST_F(MainWindowTest, HidingAndShowingTheFoldersRealignsStatusPanelsAndToolWindows)
{
    start("[Fast Selector]\r\nvisible=1\r\n[Volume Control]\r\nvisible=1\r\n");
    form->resize(900, 500);
    form->show();
    QApplication::processEvents();
    const int treeWidth = form->TreeView1->width();
    auto expectAligned = [&](const char* when) {
        SCOPED_TRACE(when);
        const bool tree = form->TreeView1->isVisible();
        // Splitter edges in client coordinates, from the panes' own geometry.
        const int left = tree ? form->TreeView1->mapTo(form->centralWidget(), QPoint(form->TreeView1->width(), 0)).x() : 0;
        const int right = form->ListView1->mapTo(form->centralWidget(), QPoint(form->ListView1->width(), 0)).x();
        EXPECT_EQ(form->StatusBar1->width(0), left);
        EXPECT_EQ(form->StatusBar1->width(1), right - left);
        const int finder = tree ? left - 1 : form->Toolbar971->width();
        EXPECT_EQ(form->ToolWindow971->dockPosition(), finder);
        EXPECT_EQ(form->ToolWindow971->x(), finder);
        EXPECT_EQ(form->ToolWindow972->x(), finder + form->ToolWindow971->width() + 1);
        // The Fast Finder never covers the folder button.
        EXPECT_GE(form->ToolWindow971->x(), form->Toolbar971->geometry().right() + 1);
    };
    expectAligned("at start");
    form->ToolButton1Click();
    expectAligned("folders hidden");
    form->ToolButton1Click();
    expectAligned("folders shown again");
    EXPECT_EQ(form->TreeView1->width(), treeWidth);
    form->ToolButton1Click(); // the button still works: hidden again
    EXPECT_FALSE(form->virtualFoldersShown());
    expectAligned("hidden again");
    form->hide();
}

// At the default window size and the design widths, in the program's font, every status
// text and every shown column title fits its place, and long cells end in an ellipsis.
TEST_F(MainWindowTest, TextsFitAtTheDesignSizes)
{
    start();
    form->show();
    QApplication::processEvents();
    ASSERT_EQ(form->Panes->sizes().at(0), 167);
    ASSERT_EQ(form->Panes->sizes().at(2), 167);
    const QList<QLabel*> panels = form->StatusBar1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 3);
    const struct {
        int panel;
        const char* text;
    } texts[] = {
        {0, "43 Items in 1 Virtual Folders."},
        {0, "1234 Items in 12 Virtual Folders."},
        {0, "104000 Items in 1 Virtual Folders."}, // a large collection: the panel reaches further
        {0, "104000 Items in 250 Virtual Folders."},
        {1, "43 Items in ROOT. Total Length: 00:43:21"},
        {1, "104000 Items in ROOT. Total Length: 1234:56:07"},
        {2, "0 Items. Total Length: 00:00:00"},
        {2, "12 Items. Total Length: 01:23:45"},
    };
    const QStringList shown{form->StatusBar1->text(0), form->StatusBar1->text(1), form->StatusBar1->text(2)};
    for (const auto& t : texts) {
        QLabel* label = panels[t.panel];
        form->StatusBar1->setText(t.panel, QString::fromUtf8(t.text));
        EXPECT_LE(label->fontMetrics().horizontalAdvance(QString::fromUtf8(t.text)), label->contentsRect().width())
            << t.text << " in panel " << t.panel << " of " << label->width();
        // The panels still follow each other without a gap or an overlap.
        EXPECT_EQ(panels[1]->x(), panels[0]->geometry().right() + 1);
        EXPECT_EQ(panels[2]->x(), panels[1]->geometry().right() + 1);
        form->StatusBar1->setText(t.panel, shown[t.panel]);
    }
    // With short texts the panels stand under their panes again.
    EXPECT_EQ(panels[1]->x(), form->leftSplitterX());
    for (DemoListView* list : {form->ListView1, form->ListView2}) {
        QHeaderView* header = list->detailsView()->header();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column = 0; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const QString title = list->model()->headerData(column, Qt::Horizontal).toString();
            // The title starts after the margin and ends before the section's border.
            EXPECT_LE(margin + header->fontMetrics().horizontalAdvance(title), header->sectionSize(column) - 1)
                << title.toStdString();
        }
        EXPECT_EQ(list->detailsView()->textElideMode(), Qt::ElideRight);
    }
    form->hide();
}

// A width stored while a column had the column chooser's shorter caption ("Length", 51
// pixels) is too narrow for the caption of the next start ("Length (est.)"): the column is
// widened to its title, and the next exit stores that width.
TEST_F(MainWindowTest, AStoredWidthTooNarrowForTheTitleIsWidenedToIt)
{
    start("[Demo List]\r\nColumn0_Width=134\r\nColumn1_Width=64\r\nColumn2_Width=51\r\nColumn8_Width=110\r\n");
    form->show();
    QApplication::processEvents();
    QHeaderView* header = form->ListView1->detailsView()->header();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    ASSERT_EQ(form->ListView1->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Length (est.)"));
    EXPECT_LE(margin + header->fontMetrics().horizontalAdvance(QStringLiteral("Length (est.)")), header->sectionSize(2) - 1)
        << "Length (est.) in " << header->sectionSize(2);
    EXPECT_EQ(header->sectionSize(1), 64) << "a width its title fits stays";
    EXPECT_EQ(header->sectionSize(8), 110);
    const int widened = header->sectionSize(2);
    form->hide();
    restart();
    EXPECT_EQ(form->ListView1->detailsView()->header()->sectionSize(2), widened);
}

// Hints are written with "\n\r"; shown, each holds one line break and no CR, so the second
// line starts with its first letter.
TEST_F(MainWindowTest, HintsBreakTheirLineOnce)
{
    start();
    const struct {
        QWidget* pane;
        const char* hint;
    } panes[] = {
        {form->ListView1, "DEMO LIST\nuse drag & drop to create your own Demo Play List"},
        {form->ListView2, "PLAY LIST\nuse drag & drop to remove or to reorder entries"},
        {form->TreeView1, "VIRTUAL FOLDERS\nCreate Folders and drop demos in there"},
    };
    for (const auto& p : panes)
        EXPECT_EQ(p.pane->toolTip(), QString::fromUtf8(p.hint));
    EXPECT_EQ(form->ListView1->hint(), QString::fromUtf8(panes[0].hint));
}

// The settings hold the window's outer size (the offscreen platform draws a frame of its
// own around a window): the size read is the size on screen with the frame, it is written
// back unchanged from start to start, and a size the user gave the window is written with
// its frame.
TEST_F(MainWindowTest, WindowSizeIsTheOuterSize)
{
    QSize onScreen;
    auto exitAndRead = [&]() {
        onScreen = form->frameGeometry().size();
        form->FormDestroy();
        form.reset();
        const IniFile ini(app + QStringLiteral("/Reelcaster.ini"));
        return QSize(ini.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("width"), -1),
                     ini.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("height"), -1));
    };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        start("[MainWindow]\r\nwidth=800\r\nheight=600\r\n", run == 1);
        form->show();
        QApplication::processEvents();
        EXPECT_EQ(exitAndRead(), QSize(800, 600));
        EXPECT_EQ(onScreen, QSize(800, 600));
    }
    start({}, false);
    form->show();
    QApplication::processEvents();
    form->resize(900, 500);
    QApplication::processEvents();
    const QSize frame = form->frameGeometry().size() - form->size();
    EXPECT_EQ(exitAndRead(), QSize(900, 500) + frame);
}

TEST_F(MainWindowTest, AnUnreadableNodeFileEndsTheProgram)
{
    writeTree("ROOT\r\nBroken\r\n");
    start();
    QDir().mkpath(NodeFilePath(nodeDir, QStringLiteral("Broken"))); // a directory cannot be read as a file
    selectFolder(QStringLiteral("Broken"));
    EXPECT_EQ(messages, QStringList{"Fatal Error, Program terminates now."});
    EXPECT_TRUE(form->terminateRequested());
    EXPECT_EQ(form->ListView1->rowCount(), 0);
}

TEST_F(MainWindowTest, DeleteKeysOfTheTreeAndTheDemoList)
{
    writeTree("ROOT\r\nGone\r\n");
    writeNode(QStringLiteral("Gone"), {"bravo"});
    start();
    // ROOT selected: the key does nothing.
    QTest::keyClick(form->TreeView1, Qt::Key_Delete);
    EXPECT_EQ(form->TreeView1->entryCount(), 2);
    selectFolder(QStringLiteral("Gone"));
    QTest::keyClick(form->TreeView1, Qt::Key_Delete);
    EXPECT_EQ(form->TreeView1->entryCount(), 1);
    EXPECT_EQ(node(QStringLiteral("ROOT")).last(), QStringLiteral("bravo"));

    form->flushFolderSelection();
    QTest::keyClick(form->ListView1->currentView(), Qt::Key_Delete); // nothing selected: no question
    EXPECT_TRUE(messages.isEmpty());
    selectDemos({"charlie"});
    answer = QMessageBox::No;
    QTest::keyClick(form->ListView1->currentView(), Qt::Key_Delete);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/charlie.dm3")));
}

TEST_F(MainWindowTest, LabelEditingGoesThroughTheRenameRules)
{
    writeTree("ROOT\r\nOld\r\nOther\r\n");
    writeNode(QStringLiteral("Old"), {"bravo"});
    start();
    form->show();
    auto editTo = [&](const QString& from, const QString& to) {
        QTreeWidgetItem* item = form->FindFolderNode(from);
        ASSERT_NE(item, nullptr);
        form->TreeView1->editItem(item);
        auto* editor = form->TreeView1->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(to);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits and closes the editor queued
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    editTo(QStringLiteral("Old"), QStringLiteral("Other")); // taken: undone
    EXPECT_NE(form->FindFolderNode(QStringLiteral("Old")), nullptr);
    editTo(QStringLiteral("Old"), QStringLiteral("New name"));
    EXPECT_NE(form->FindFolderNode(QStringLiteral("New name")), nullptr);
    EXPECT_EQ(node(QStringLiteral("New name")), QStringList{"bravo"});
    EXPECT_EQ(treeFile(), QByteArray("ROOT\r\nNew name\r\nOther\r\n"));
    form->hide();
}

TEST_F(MainWindowTest, HidingThePlayListKeepsItsSplittersLastPositionForTheDemoListPanel)
{
    start();
    form->resize(900, 500);
    form->show();
    QApplication::processEvents();
    form->Panes->setSizes({200, 400, 200});
    form->Splitter2Moved();
    const int demoListPanel = form->rightSplitterX() - form->leftSplitterX();
    form->ToolButton2Click(); // hidden: the panel does not grow over the Play List's place
    EXPECT_EQ(form->StatusBar1->width(1), demoListPanel);
    EXPECT_LT(demoListPanel, form->Panes->width() - form->leftSplitterX());
    form->ToolButton2Click();
    EXPECT_EQ(form->StatusBar1->width(1), form->rightSplitterX() - form->leftSplitterX());
    form->hide();
}

TEST_F(MainWindowTest, GameProgramMissingAsksForTheGameFolder)
{
    const QString gameNotFound = QStringLiteral("'Quake III Arena (c) 1999-2000 ID Software Inc.' not found!\r\n"
                                                "You must have a Quake III Arena Full Install\r\n"
                                                "Program terminates now");
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::rename(game + QStringLiteral("/quake3.x86_64"), elsewhere + QStringLiteral("/quake3.x86_64")));
    struct Case {
        QString picked;
        bool found;
    } cases[] = {{elsewhere, true}, {QString(), false}, {app, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked.toStdString());
        messages.clear();
        browserRoots.clear();
        chosenDirectory = c.picked;
        start();
        EXPECT_EQ(browserRoots, QStringList{game});
        EXPECT_EQ(form->terminateRequested(), !c.found);
        EXPECT_EQ(messages, c.found ? QStringList{} : QStringList{gameNotFound});
        EXPECT_EQ(form->Paths.GameDir, c.found ? elsewhere : game);
        EXPECT_EQ(form->Paths.DemosDir, c.found ? elsewhere + QStringLiteral("/baseq3/demos") : demos);
        form->FormDestroy(); // the settings keep the folder as it is, usable or not
        QFile ini(app + QStringLiteral("/Reelcaster.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_TRUE(ini.readAll().contains("q3a_dir=" + form->Paths.GameDir.toUtf8() + "\r\n"));
        form.reset();
    }
}

// A later format's row (its caption is its whole file name) beside a .dm3 of the same name:
// renaming keeps its format, and both commands reach its own file, never the .dm3's.
TEST_F(MainWindowTest, LaterFormatRowsAreRenamedAndDeletedByTheirOwnFileNames)
{
    const auto later = [this](const QString& name) {
        QFile f(demos + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, 'x'));
    };
    later(QStringLiteral("alpha.dm_68"));
    later(QStringLiteral("sub/delta.dm_71"));
    start();
    form->ToolButton1Click(); // the whole catalogue
    EXPECT_EQ(shown().size(), 8);
    EXPECT_TRUE(node(QStringLiteral("ROOT")).contains(QStringLiteral("alpha.dm_68")));

    // Typed without extension: the row's own is added; the .dm3 of that name stays.
    form->ListView1Edited(int(shown().indexOf(QStringLiteral("alpha.dm_68"))), QStringLiteral("best"));
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/best.dm_68")));
    EXPECT_FALSE(QFileInfo::exists(demos + QStringLiteral("/alpha.dm_68")));
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/alpha.dm3")));
    EXPECT_TRUE(shown().contains(QStringLiteral("best.dm_68")));
    EXPECT_TRUE(node(QStringLiteral("ROOT")).contains(QStringLiteral("best.dm_68")));
    EXPECT_FALSE(node(QStringLiteral("ROOT")).contains(QStringLiteral("alpha.dm_68")));
    EXPECT_TRUE(node(QStringLiteral("ROOT")).contains(QStringLiteral("alpha")));
    EXPECT_GE(AllDemosList.indexOf(QStringLiteral("best.dm_68"), demos), 0);

    // A .dm3 cannot take a later format's name: its caption would name another file.
    form->ListView1Edited(int(shown().indexOf(QStringLiteral("alpha"))), QStringLiteral("best.dm_68"));
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/alpha.dm3")));
    EXPECT_TRUE(shown().contains(QStringLiteral("alpha")));

    answer = QMessageBox::Yes;
    selectDemos({"best.dm_68", "delta.dm_71"});
    form->Delete1Click();
    EXPECT_FALSE(QFileInfo::exists(demos + QStringLiteral("/best.dm_68")));
    EXPECT_FALSE(QFileInfo::exists(demos + QStringLiteral("/sub/delta.dm_71")));
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/alpha.dm3")));
    EXPECT_TRUE(QFileInfo::exists(demos + QStringLiteral("/sub/delta.dm3")));
    EXPECT_EQ(shown().size(), 6);
}

} // namespace
