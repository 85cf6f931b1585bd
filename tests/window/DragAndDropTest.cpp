// Rows dragged with the real mouse in every view style of the two lists: from the Demo List
// onto the Play List (to the end and before an entry), within the Play List (an entry moved
// down lands after the one it was dropped on), out of the Play List back onto the Demo List,
// and from the Demo List onto a folder of the tree.
#include "window/ListPlaces.h"
#include "window/RealInput.h"

#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "folders/FolderTreeWidget.h"
#include "support/Screenshot.h"
#include "ui/FormFixture.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QTest>

namespace {

const char* const StyleNames[] = {"big icons", "small icons", "list", "details"};

class DragAndDropTest : public FormFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_REAL_INPUT();
        FormFixture::SetUp();
        for (const char* name : {"alpha", "bravo", "charlie", "delta", "zulu"})
            writeDemo(QString::fromLatin1(name));
        writeTree("ROOT\r\nmaps\r\n");
        writeNode(QStringLiteral("ROOT"), {"alpha", "bravo", "charlie", "delta"});
        writeNode(QStringLiteral("maps"), {"zulu"});
        start("[MainWindow]\r\nleft=0\r\ntop=0\r\nwidth=1000\r\nheight=620\r\n"
              "[Play List]\r\nWidth=320\r\n[Global]\r\nplay_sounds=0\r\nplay_musics=0\r\n");
        form->move(0, 0);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->DemoViewStyle[std::size_t(GetParam())]->trigger();
        form->PlayViewStyle[std::size_t(GetParam())]->trigger();
        ASSERT_EQ(form->ListView1->viewStyle(), GetParam());
        ASSERT_EQ(form->ListView2->viewStyle(), GetParam());
        QTest::qWait(300); // the icon views lay their items out
    }

    static QStringList captions(DemoListView* list) { return listplaces::captions(list); }
    static QPoint rowOnScreen(DemoListView* list, const QString& caption)
    {
        return listplaces::rowOnScreen(list, caption);
    }
    static QPoint emptyPlaceOnScreen(DemoListView* list) { return listplaces::emptyPlaceOnScreen(list); }
    QPoint folderOnScreen(const QString& name) const
    {
        QTreeWidgetItem* folder = form->FindFolderNode(name);
        EXPECT_NE(folder, nullptr);
        return form->TreeView1->viewport()->mapToGlobal(form->TreeView1->visualItemRect(folder).center());
    }

    void screenshot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("REELCASTER_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(testsupport::saveScreenshot(form.get(), dir, name));
        }
    }
};

TEST_P(DragAndDropTest, RowsTravelBetweenTheListsAndIntoFoldersWithTheMouse)
{
    const QString style = QString::fromLatin1(StyleNames[GetParam()]).replace(QLatin1Char(' '), QLatin1Char('-'));
    DemoListView* demoList = form->ListView1;
    DemoListView* playList = form->ListView2;
    ASSERT_EQ(captions(demoList), (QStringList{"alpha", "bravo", "charlie", "delta"}));

    // A Demo List row dropped on the Play List's free space goes to its end.
    ASSERT_TRUE(realinput::drag(rowOnScreen(demoList, "alpha"), emptyPlaceOnScreen(playList),
                                [&] { screenshot(QStringLiteral("drag-%1-over-play-list.png").arg(style)); }));
    ASSERT_EQ(captions(playList), QStringList{"alpha"}) << "a row dragged onto the Play List";
    // Dropped on an entry, a row goes before it.
    ASSERT_TRUE(realinput::drag(rowOnScreen(demoList, "bravo"), rowOnScreen(playList, "alpha")));
    ASSERT_EQ(captions(playList), (QStringList{"bravo", "alpha"})) << "a row dropped on an entry";
    screenshot(QStringLiteral("drag-%1-dropped.png").arg(style));

    // An entry dragged down onto the next lands after it (a click first selects it alone).
    ASSERT_TRUE(realinput::click(rowOnScreen(playList, "bravo")));
    ASSERT_TRUE(realinput::drag(rowOnScreen(playList, "bravo"), rowOnScreen(playList, "alpha")));
    EXPECT_EQ(captions(playList), (QStringList{"alpha", "bravo"})) << "an entry moved within the Play List";

    // An entry dragged out onto the Demo List leaves the Play List; the Demo List keeps its rows.
    ASSERT_TRUE(realinput::drag(rowOnScreen(playList, "bravo"), emptyPlaceOnScreen(demoList)));
    EXPECT_EQ(captions(playList), QStringList{"alpha"}) << "an entry dragged out of the Play List";
    EXPECT_EQ(captions(demoList), (QStringList{"alpha", "bravo", "charlie", "delta"}));

    // A Demo List row dropped on another folder is filed there and leaves the shown folder.
    ASSERT_TRUE(realinput::drag(rowOnScreen(demoList, "charlie"), folderOnScreen(QStringLiteral("maps"))));
    EXPECT_EQ(node(QStringLiteral("maps")), (QStringList{"zulu", "charlie"})) << "a row dropped on a folder";
    EXPECT_EQ(node(QStringLiteral("ROOT")), (QStringList{"alpha", "bravo", "delta"}));
    EXPECT_EQ(captions(demoList), (QStringList{"alpha", "bravo", "delta"}));

    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryViewStyle, DragAndDropTest,
                         ::testing::Values(int(DemoListView::Details), int(DemoListView::BigIcons),
                                           int(DemoListView::SmallIcons), int(DemoListView::List)),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = StyleNames[info.param];
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

} // namespace
