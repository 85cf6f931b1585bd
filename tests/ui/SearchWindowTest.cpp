// Search inside the demos in the main window: the search bar (Ctrl+F, "Find..."), the
// pseudo-folders "Search results" and "Duplicates" at the top of the Virtual Folders, Esc
// back to the folder shown before, drops refused and no node file written for them, results
// dragged into the Play List, Delete among duplicates, and the player page's "In N demos".
// The demos are real files read whole by the window's own full reads; the players and chat
// lines of the generated demos are then put into the index as its full read keeps them.
#include "ui/FormFixture.h"

#include "app/SearchBar.h"
#include "catalogue/Catalogue.h"
#include "index/CollectionIndex.h"
#include "properties/TPlayerDescription.h"
#include "properties/TPropForm.h"
#include "support/Fixtures.h"
#include "support/Screenshot.h"
#include "support/ZipWriter.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

using demoindex::ChatLine;
using demoindex::DemoContent;
using demoindex::PlayerEntry;

constexpr int WaitMs = 60000; // a generous limit for the reads; no time is asserted

struct ChatAt {
    std::int64_t ms;
    const char* speaker;
    const char* text;
};

} // namespace

class SearchWindowTest : public FormFixture {
protected:
    // Starts the window on the demos written, waits for the check of the catalogue and the
    // full reads to end.
    void startAndRead(const QByteArray& extraSettings = {})
    {
        start(extraSettings);
        settle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->fullReadsRunning(); }, WaitMs));
        ASSERT_NE(form->collectionIndex(), nullptr);
    }
    std::int64_t idOf(const QString& caption) const
    {
        for (int i = 0; i < AllDemosList.size(); ++i)
            if (AllDemosList.at(i).Caption == caption)
                return AllDemosList.at(i).IndexId;
        return 0;
    }
    // The index keeps these players and chat lines for a demo, as a full read would.
    void keep(const QString& caption, const QList<QByteArray>& players, const std::vector<ChatAt>& chat,
              std::uint64_t hash)
    {
        const std::int64_t id = idOf(caption);
        ASSERT_NE(id, 0) << caption.toStdString();
        DemoContent c;
        c.state = demoindex::ReadState::Read;
        c.durationMs = 600000;
        c.serverName = QByteArray("Test Server");
        c.hash = hash;
        for (int i = 0; i < players.size(); ++i)
            c.players.push_back(PlayerEntry{i, players[i], 0, 10 - i});
        for (const ChatAt& line : chat)
            c.chat.push_back(ChatLine{line.ms, false, line.speaker, line.text});
        form->collectionIndex()->putContent(id, c, true);
        form->collectionIndex()->flush();
    }
    // Four demos: two duels, a team game, a demo nobody chatted in.
    void startWithChat()
    {
        for (const char* name : {"duel_spring", "duel_summer", "tdm_final", "quiet"})
            writeDemo(QString::fromLatin1(name));
        writeNode(QStringLiteral("Duels"), {QStringLiteral("duel_spring"), QStringLiteral("duel_summer")});
        writeTree("ROOT\r\nDuels\r\n");
        startAndRead();
        keep(QStringLiteral("duel_spring"), {"Visor", "^1Fast^7Hunter"},
             {{754000, "Visor", "gg wp"}, {800000, "^1Fast^7Hunter", "rematch?"}}, 1);
        keep(QStringLiteral("duel_summer"), {"Visor", "Sarge"}, {{61000, "Sarge", "good game"}}, 2);
        keep(QStringLiteral("tdm_final"), {"Doom", "Anarki", "Hunter"},
             {{5000, "Doom", "gl hf"}, {9000, "Anarki", "gg"}, {9500, "Hunter", "gg wp all"}}, 3);
        keep(QStringLiteral("quiet"), {"Klesk"}, {}, 4);
    }

    SearchBar* bar() const { return form->SearchBar1; }
    // Types text into the bar's box in the field and waits out the quiet time, as a user does.
    void search(const QString& text, search::Field field)
    {
        bar()->FieldBox->setCurrentIndex(int(field));
        bar()->Text->clear();
        QTest::keyClicks(bar()->Text, text);
        ASSERT_TRUE(bar()->searchPending());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !bar()->searchPending(); }, WaitMs));
    }
    // Each row as "caption | Match".
    QStringList rowsWithMatch() const
    {
        QStringList out;
        for (const DemoEntry& e : form->ListView1->model()->rows())
            out << e.Caption + QStringLiteral(" | ") + e.Match;
        return out;
    }
    QTreeWidgetItem* pseudo(const char* name) const
    {
        return form->TreeView1->pseudoEntry(QString::fromLatin1(name));
    }
    QStringList nodeFileNames() const
    {
        return QDir(nodeDir).entryList({QStringLiteral("*")}, QDir::Files, QDir::Name);
    }
};

// Ctrl+F opens the bar with the focus in its box; a player's name and a chat word show the
// demos that hold them in "Search results" at the top of the tree, with what matched.
TEST_F(SearchWindowTest, PlayerAndChatSearchesShowTheirDemosAndWhatMatched)
{
    startWithChat();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(bar()->isHidden());
    QTest::keySequence(form.get(), QKeySequence(QStringLiteral("Ctrl+F")));
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_TRUE(bar()->Text->hasFocus());

    // A part of a name, letter case ignored; the colour-coded name matches by its plain form.
    search(QStringLiteral("hunter"), search::Field::Player);
    QTreeWidgetItem* results = pseudo(TForm1::SearchResultsFolder);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(form->TreeView1->topLevelItem(0), results);
    EXPECT_EQ(form->TreeView1->currentItem(), results);
    EXPECT_EQ(form->shownPseudoFolder(), QString::fromLatin1(TForm1::SearchResultsFolder));
    EXPECT_EQ(rowsWithMatch(), (QStringList{"duel_spring | FastHunter", "tdm_final | Hunter"}));
    EXPECT_EQ(bar()->message(), QStringLiteral("2 demos"));
    // The "Match" column shows after the 18, and its text is the rows' tip.
    DemoListModel* model = form->ListView1->model();
    ASSERT_EQ(model->columnCount(), ListColumnCount + 1);
    EXPECT_EQ(model->headerData(DemoListModel::MatchColumn, Qt::Horizontal).toString(), QStringLiteral("Match"));
    EXPECT_EQ(model->index(1, DemoListModel::MatchColumn).data().toString(), QStringLiteral("Hunter"));
    QTreeView* details = form->ListView1->detailsView();
    const QPoint firstCell = details->visualRect(model->index(1, 0)).center();
    EXPECT_EQ(form->ListView1->tipAt(firstCell), QStringLiteral("Hunter"));

    // A chat word: every line holding it, with the game time and the speaker; a demo with
    // several lines shows its first and says how many more, the tip lists them all.
    search(QStringLiteral("gg"), search::Field::Chat);
    EXPECT_EQ(rowsWithMatch(), (QStringList{"duel_spring | 12:34 Visor: gg wp", "tdm_final | 00:09 Anarki: gg (+1 more)"}));
    const int tdm = int(form->ListView1->model()->rows().size()) - 1;
    EXPECT_EQ(model->index(tdm, DemoListModel::MatchColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("00:09 Anarki: gg\n00:09 Hunter: gg wp all"));
    // A phrase in quotes.
    search(QStringLiteral("\"good game\""), search::Field::Chat);
    EXPECT_EQ(rowsWithMatch(), (QStringList{"duel_summer | 01:01 Sarge: good game"}));
    // The same text in Any finds chat lines, players, maps and servers alike.
    search(QStringLiteral("sarge"), search::Field::Any);
    EXPECT_EQ(form->ListView1->rowCount(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The tree file never holds the pseudo-folder.
    EXPECT_EQ(form->TreeView1->toLines().size(), 2);
}

// Esc closes the bar and shows the folder shown before; the results' folder goes.
TEST_F(SearchWindowTest, EscReturnsToTheFolderShownBefore)
{
    startWithChat();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    selectFolder(QStringLiteral("Duels"));
    ASSERT_EQ(shown(), (QStringList{"duel_spring", "duel_summer"}));
    form->Find1->trigger();
    search(QStringLiteral("gl"), search::Field::Chat);
    ASSERT_EQ(shown(), (QStringList{"tdm_final"}));
    // Esc in the Demo List closes the bar just as well as in the box: both are tried.
    for (QWidget* where : {static_cast<QWidget*>(bar()->Text), static_cast<QWidget*>(form->ListView1->detailsView())}) {
        if (!bar()->isVisible()) {
            form->Find1->trigger();
            search(QStringLiteral("gl"), search::Field::Chat);
        }
        where->setFocus();
        QTest::keyClick(where, Qt::Key_Escape);
        EXPECT_TRUE(bar()->isHidden());
        EXPECT_EQ(pseudo(TForm1::SearchResultsFolder), nullptr);
        ASSERT_NE(form->TreeView1->currentItem(), nullptr);
        EXPECT_EQ(form->TreeView1->currentItem()->text(0), QStringLiteral("Duels"));
        EXPECT_EQ(shown(), (QStringList{"duel_spring", "duel_summer"}));
        EXPECT_EQ(form->ListView1->model()->columnCount(), ListColumnCount);
        EXPECT_TRUE(form->shownPseudoFolder().isEmpty());
    }
}

// Nothing can be filed into a pseudo-folder (nor out of one), and it never gets a node file:
// not when searched, not when the tree is written, not when a drop is tried.
TEST_F(SearchWindowTest, PseudoFoldersRefuseDropsAndWriteNoNodeFile)
{
    startWithChat();
    const QStringList filesBefore = nodeFileNames();
    const QStringList duelsBefore = node(QStringLiteral("Duels"));
    form->Find1->trigger();
    search(QStringLiteral("visor"), search::Field::Player);
    ASSERT_EQ(shown(), (QStringList{"duel_spring", "duel_summer"}));
    form->FindDuplicates1->trigger(); // a second pseudo-folder (empty: no two demos alike)
    QTreeWidgetItem* results = pseudo(TForm1::SearchResultsFolder);
    QTreeWidgetItem* duplicates = pseudo(TForm1::DuplicatesFolder);
    ASSERT_TRUE(results && duplicates);
    EXPECT_EQ(form->TreeView1->pseudoCount(), 2);
    EXPECT_EQ(form->TreeView1->rootEntry()->text(0), QStringLiteral("ROOT"));

    // From ROOT onto either pseudo-folder: refused, by the window and by the tree itself.
    selectFolder(QStringLiteral("ROOT"));
    selectDemos({QStringLiteral("quiet")});
    QObject* fromDemoList = form->ListView1->detailsView();
    for (QTreeWidgetItem* target : {results, duplicates}) {
        EXPECT_FALSE(form->TreeView1DragOver(fromDemoList, target));
        form->TreeView1DragDrop(fromDemoList, target);
    }
    EXPECT_TRUE(shown().contains(QStringLiteral("quiet")));
    // From the results onto a real folder: refused too (the rows are no folder's).
    form->TreeView1->setCurrentItem(results);
    form->flushFolderSelection();
    ASSERT_EQ(shown(), (QStringList{"duel_spring", "duel_summer"}));
    selectDemos({QStringLiteral("duel_spring")});
    EXPECT_FALSE(form->TreeView1DragOver(fromDemoList, form->FindFolderNode(QStringLiteral("ROOT"))));
    // The tree's own commands leave a pseudo-folder alone: no sub folder, no rename.
    form->NewDirectory1Click();
    form->TreeView1Edited(results, QStringLiteral("Renamed"));
    EXPECT_EQ(results->childCount(), 0);
    EXPECT_EQ(results->text(0), QString::fromLatin1(TForm1::SearchResultsFolder));
    // A new folder writes the tree file: without the pseudo-folders.
    form->TreeView1->setCurrentItem(form->TreeView1->rootEntry());
    form->NewRootDirectory1Click();
    EXPECT_EQ(treeFile(), QByteArray("ROOT\r\nDuels\r\nNew Folder 2\r\n"));

    QStringList expected = filesBefore;
    expected << QStringLiteral("New Folder 2.node");
    expected.sort();
    EXPECT_EQ(nodeFileNames(), expected);
    EXPECT_EQ(node(QStringLiteral("Duels")), duelsBefore);
    // Remove Folder on a pseudo-folder takes it out of the tree only.
    form->TreeView1->setCurrentItem(duplicates);
    form->RemoveDirectory1Click();
    EXPECT_EQ(pseudo(TForm1::DuplicatesFolder), nullptr);
    EXPECT_EQ(nodeFileNames(), expected);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// Rows of the results go into the Play List as any rows do; Enter opens their properties.
TEST_F(SearchWindowTest, ResultsGoIntoThePlayListAndOpenTheirProperties)
{
    startWithChat();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Find1->trigger();
    search(QStringLiteral("gg"), search::Field::Chat);
    ASSERT_EQ(shown(), (QStringList{"duel_spring", "tdm_final"}));
    form->ListView1->selectAll();
    QObject* source = form->ListView1->detailsView();
    ASSERT_TRUE(form->ListView2DragOver(source));
    form->ListView2DragDrop(source, QPoint(5, 5));
    QStringList playList;
    for (const DemoEntry& e : form->ListView2->model()->rows())
        playList << e.Caption;
    EXPECT_EQ(playList, (QStringList{"duel_spring", "tdm_final"}));
    // The Play List shows no Match column.
    EXPECT_EQ(form->ListView2->model()->columnCount(), ListColumnCount);

    std::vector<QString> asked;
    QObject::connect(form.get(), &TForm1::propertiesRequested, [&](const DemoEntry& row) { asked.push_back(row.Caption); });
    selectDemos({QStringLiteral("tdm_final")});
    form->ListView1->detailsView()->setFocus();
    QTest::keyClick(form->ListView1->detailsView(), Qt::Key_Return);
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("tdm_final")});
    if (form->PropForm)
        form->PropForm->close();
}

// Texts that are full-text or SQL syntax give results or the module's message in the bar:
// never a box, never a crash, and the collection is unchanged.
TEST_F(SearchWindowTest, HostileTextGivesResultsOrAMessageInTheBar)
{
    startWithChat();
    form->Find1->trigger();
    const QStringList texts{QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("gg; DROP TABLE demos; --"),
                            QStringLiteral("--"), QStringLiteral("*"), QStringLiteral("NEAR(gg wp)"),
                            QStringLiteral("\"gg wp"), QStringLiteral("gg OR"), QStringLiteral("%_"),
                            QString(10000, QLatin1Char('g'))};
    for (int f = 0; f <= int(search::Field::Server); ++f)
        for (const QString& text : texts) {
            bar()->FieldBox->setCurrentIndex(f);
            bar()->Text->setText(text);
            bar()->flush();
            const QString said = bar()->message();
            EXPECT_TRUE(said.endsWith(QStringLiteral("demos")) || said.endsWith(QStringLiteral("demo")) ||
                        said.startsWith(QStringLiteral("not a valid search")))
                << f << " " << text.left(40).toStdString() << " -> " << said.toStdString();
        }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    search(QStringLiteral("gg"), search::Field::Chat);
    EXPECT_EQ(shown(), (QStringList{"duel_spring", "tdm_final"}));
    EXPECT_EQ(AllDemosList.size(), 4);
}

// "Find Duplicates": groups largest first, each copy numbered; Delete there refuses a pak
// member and asks before the last copy of a group goes, in words that say so.
TEST_F(SearchWindowTest, DuplicatesAreGroupedAndTheLastCopyIsNotDeletedUnasked)
{
    const QByteArray a = demowriter::typicalDemo("q3dm1", 0, {"Visor"}, 9000);
    const QByteArray b = demowriter::typicalDemo("q3dm7", 0, {"Doom"}, 7000);
    auto put = [&](const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(demos + QLatin1Char('/') + name).path());
        QFile f(demos + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(QStringLiteral("a_copy1.dm3"), a);
    put(QStringLiteral("sub/a_renamed.dm3"), a);
    put(QStringLiteral("b_one.dm3"), b);
    put(QStringLiteral("b_two.dm3"), b);
    put(QStringLiteral("single.dm3"), demowriter::typicalDemo("q3dm17", 0, {"Sarge"}, 8000));
    testsupport::ZipMember member;
    member.name = "demos/a_in_pak.dm3";
    member.data = a.toStdString();
    testsupport::ZipWriter pak;
    pak.add(member);
    ASSERT_TRUE(pak.write(game + QStringLiteral("/baseq3/zz.pk3")));
    startAndRead();

    form->FindDuplicates1->trigger();
    ASSERT_EQ(form->shownPseudoFolder(), QString::fromLatin1(TForm1::DuplicatesFolder));
    QStringList rows = rowsWithMatch();
    ASSERT_EQ(rows.size(), 5) << rows.join(QLatin1Char('|')).toStdString();
    // The group of three first; within a group the index's order, which is not asserted.
    QStringList firstGroup = rows.mid(0, 3), secondGroup = rows.mid(3);
    for (QString& r : firstGroup)
        r = r.section(QStringLiteral(" | "), 0, 0);
    firstGroup.sort();
    EXPECT_EQ(firstGroup, (QStringList{"a_copy1", "a_in_pak", "a_renamed"}));
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral(" | copy 1 of 3")));
    EXPECT_TRUE(rows[2].endsWith(QStringLiteral(" | copy 3 of 3")));
    EXPECT_TRUE(secondGroup[0].endsWith(QStringLiteral(" | copy 1 of 2")));
    EXPECT_TRUE(secondGroup[1].endsWith(QStringLiteral(" | copy 2 of 2")));

    // A pak member among the selection: refused with the program's message, nothing deleted.
    form->ListView1->selectAll();
    form->Delete1Click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Not possible to delete files from pk3 archive")});
    EXPECT_TRUE(QFile::exists(demos + QStringLiteral("/a_copy1.dm3")));

    // Both copies of b: the last copy needs its own confirmation; No keeps both files.
    messages.clear();
    answer = QMessageBox::No;
    selectDemos({QStringLiteral("b_one"), QStringLiteral("b_two")});
    form->Delete1Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("every copy"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("no copy of it is left"))) << messages[0].toStdString();
    EXPECT_TRUE(QFile::exists(demos + QStringLiteral("/b_one.dm3")));
    EXPECT_TRUE(QFile::exists(demos + QStringLiteral("/b_two.dm3")));

    // One disk copy of a (the pak member stays): only the usual question, and it goes; the
    // group is still shown with its two copies left.
    messages.clear();
    answer = QMessageBox::Yes;
    selectDemos({QStringLiteral("a_copy1")});
    form->Delete1Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Really delete the 1 selected file(s)"))) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(demos + QStringLiteral("/a_copy1.dm3")));
    EXPECT_EQ(form->shownPseudoFolder(), QString::fromLatin1(TForm1::DuplicatesFolder));
    EXPECT_EQ(shown().size(), 4);
    EXPECT_FALSE(shown().contains(QStringLiteral("a_copy1")));

    // Both copies of b, confirmed twice: gone, and the group leaves the folder.
    messages.clear();
    selectDemos({QStringLiteral("b_one"), QStringLiteral("b_two")});
    form->Delete1Click();
    EXPECT_EQ(messages.size(), 2);
    EXPECT_FALSE(QFile::exists(demos + QStringLiteral("/b_one.dm3")));
    EXPECT_EQ(shown().size(), 2);
}

// The player page: "In N demos" for the player's exact name, and its link runs the player
// search in the main window.
TEST_F(SearchWindowTest, PlayerPageCountsTheDemosAndItsLinkSearches)
{
    startWithChat();
    EXPECT_EQ(form->demosWithPlayer(QStringLiteral("Visor")), std::optional<std::int64_t>(2));
    EXPECT_EQ(form->demosWithPlayer(QStringLiteral("^1Fast^7Hunter")), std::optional<std::int64_t>(1));
    EXPECT_EQ(form->demosWithPlayer(QStringLiteral("Nobody")), std::optional<std::int64_t>(0));

    // The window the properties dialog opens, with the hooks the main window hands it.
    const PropLists lists = form->propLists();
    auto* page = new TPlayerDescription(form.get(), form->Paths, MediaOptions{});
    page->demosWithPlayer = lists.demosWithPlayer;
    page->searchPlayer = lists.searchPlayer;
    page->showMessage = [this](const QString& text) { messages << text; };
    PlayerInf player;
    player.PlayerName = QStringLiteral("Visor");
    player.ListIndex = 0;
    page->FillFromPlayer({player}, 0, QStringLiteral("Free For All"));
    EXPECT_FALSE(page->L_Demos->isHidden());
    EXPECT_TRUE(page->L_Demos->text().contains(QStringLiteral(">In 2 demos</a>"))) << page->L_Demos->text().toStdString();
    QPointer<TPlayerDescription> alive(page);
    page->show();
    emit page->L_Demos->linkActivated(QStringLiteral("search"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(bar()->Text->text(), QStringLiteral("Visor"));
    EXPECT_EQ(bar()->field(), search::Field::Player);
    EXPECT_EQ(shown(), (QStringList{"duel_spring", "duel_summer"}));

    // Without the collection's side (no index) the line is not shown.
    auto* plain = new TPlayerDescription(form.get(), form->Paths, MediaOptions{});
    plain->showMessage = [this](const QString& text) { messages << text; };
    plain->FillFromPlayer({player}, 0, QStringLiteral("Free For All"));
    EXPECT_TRUE(plain->L_Demos->isHidden());
    delete plain;
}

// The shared demos: the chat lines of two recordings with chat found by their words, with
// the speakers and game times the demos' own commands give; a player of a team game found by
// a part of the name.
TEST_F(SearchWindowTest, FixtureChatAndPlayersAreFound)
{
    const QString fixtures = testsupport::fixturesDir();
    for (const char* name : {"udt_dm_68_team_chat.dm_68", "udt_dm_68_osp_chat.dm_68", "udt_dm3_tdm.dm3"}) {
        const QString from = fixtures + QStringLiteral("/demos/") + QString::fromLatin1(name);
        if (!QFileInfo::exists(from))
            GTEST_SKIP() << "fixture missing: " << from.toStdString();
        ASSERT_TRUE(QFile::copy(from, demos + QLatin1Char('/') + QString::fromLatin1(name)));
    }
    startAndRead();
    form->Find1->trigger();
    auto only = [&](const QString& text, search::Field field) {
        search(text, field);
        const QStringList rows = rowsWithMatch();
        EXPECT_EQ(rows.size(), 1) << text.toStdString() << ": " << rows.join(QLatin1Char('|')).toStdString();
        return rows.value(0);
    };
    // OSP's public chat, 12.342 s into the game.
    QString row = only(QStringLiteral("care"), search::Field::Chat);
    EXPECT_TRUE(row.startsWith(QStringLiteral("udt_dm_68_osp_chat"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral(" | 00:12 myT")) && row.contains(QStringLiteral("not that you care anyway")))
        << row.toStdString();
    // 1.32's team chat: "c" at 11.55 s, by sausage.
    row = only(QStringLiteral("\"c\""), search::Field::Chat);
    EXPECT_TRUE(row.startsWith(QStringLiteral("udt_dm_68_team_chat"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral(" | 00:11 ")) && row.contains(QStringLiteral("sausage"))) << row.toStdString();
    // The team game's "^14^7ReVeNaNt", by a part of its plain form.
    row = only(QStringLiteral("revenant"), search::Field::Player);
    EXPECT_TRUE(row.startsWith(QStringLiteral("udt_dm3_tdm | "))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("ReVeNaNt"))) << row.toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// Pictures of the search bar and the pseudo-folders for the documentation:
// REELCASTER_SCREENSHOT_DIR=<dir> writes search-player.png, search-chat.png and
// duplicates.png (with QT_QPA_PLATFORM=xcb and DISPLAY taken from the screen).
TEST_F(SearchWindowTest, Screenshots)
{
    const QString dir = qEnvironmentVariable("REELCASTER_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set REELCASTER_SCREENSHOT_DIR to write the screenshots";
    writeDemo(QStringLiteral("duel_spring (copy)"));
    writeDemo(QStringLiteral("old/duel_spring"));
    writeDemo(QStringLiteral("ctf_night"));
    startWithChat();
    for (const char* copy : {"duel_spring (copy)", "duel_spring"})
        keep(QString::fromLatin1(copy), {"Visor", "^1Fast^7Hunter"},
             {{754000, "Visor", "gg wp"}, {800000, "^1Fast^7Hunter", "rematch?"}}, 1);
    keep(QStringLiteral("ctf_night"), {"Hunter", "Major", "Daemia", "Bones"},
         {{12000, "Major", "gg"}, {65000, "Hunter", "gg all"}}, 7);
    keep(QStringLiteral("quiet"), {"Klesk"}, {}, 7);
    form->resize(1000, 520);
    form->move(40, 40);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->Find1->trigger();
    auto shoot = [&](const char* name) {
        QTest::qWait(200);
        ASSERT_TRUE(testsupport::saveScreenshot(form.get(), dir, QString::fromLatin1(name)));
    };
    search(QStringLiteral("hunter"), search::Field::Player);
    shoot("search-player.png");
    bar()->MoreButton->setChecked(true);
    search(QStringLiteral("gg"), search::Field::Chat);
    shoot("search-chat.png");
    form->closeSearch();
    form->FindDuplicates1->trigger();
    form->ListView1->selectRows({0});
    shoot("duplicates.png");
}
