// The search results with the real pointer: a result dragged onto the Play List joins it; a
// result dragged onto a folder, and a folder's row dragged onto "Search results", are refused
// (nothing is filed, no node file changes or appears).
#include "window/ListPlaces.h"
#include "window/RealInput.h"

#include "app/SearchBar.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "folders/FolderTreeWidget.h"
#include "ui/FormFixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

namespace {

using listplaces::captions;
using listplaces::emptyPlaceOnScreen;
using listplaces::rowOnScreen;

class SearchDragTest : public FormFixture {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_REAL_INPUT();
        FormFixture::SetUp();
        writeDemo(QStringLiteral("alpha"), "q3dm7");
        writeDemo(QStringLiteral("bravo"), "q3dm1");
        writeDemo(QStringLiteral("charlie"), "q3dm7");
        writeTree("ROOT\r\nmaps\r\n");
        writeNode(QStringLiteral("ROOT"), {"alpha", "bravo"});
        writeNode(QStringLiteral("maps"), {"charlie"});
        start("[MainWindow]\r\nleft=0\r\ntop=0\r\nwidth=1000\r\nheight=620\r\n"
              "[Play List]\r\nWidth=320\r\n[Global]\r\nplay_sounds=0\r\nplay_musics=0\r\n");
        settle();
        form->move(0, 0);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    QPoint entryOnScreen(QTreeWidgetItem* entry) const
    {
        return form->TreeView1->viewport()->mapToGlobal(form->TreeView1->visualItemRect(entry).center());
    }
    QStringList nodeFileNames() const { return QDir(nodeDir).entryList(QDir::Files, QDir::Name); }
};

TEST_F(SearchDragTest, ResultsDragIntoThePlayListAndNeverIntoOrOutOfAFolder)
{
    const QStringList filesBefore = nodeFileNames();
    form->Find1->trigger();
    form->SearchBar1->FieldBox->setCurrentIndex(int(search::Field::Map));
    form->SearchBar1->Text->setText(QStringLiteral("dm7"));
    form->SearchBar1->flush();
    ASSERT_EQ(captions(form->ListView1), (QStringList{"alpha", "charlie"}));
    QTreeWidgetItem* results = form->TreeView1->pseudoEntry(QString::fromLatin1(TForm1::SearchResultsFolder));
    ASSERT_NE(results, nullptr);
    QTest::qWait(200);

    // A result onto the Play List: it joins it.
    ASSERT_TRUE(realinput::drag(rowOnScreen(form->ListView1, "charlie"), emptyPlaceOnScreen(form->ListView2)));
    EXPECT_EQ(captions(form->ListView2), QStringList{"charlie"});
    // A result onto a folder: refused, the results and the node files stay.
    ASSERT_TRUE(realinput::drag(rowOnScreen(form->ListView1, "alpha"), entryOnScreen(form->FindFolderNode(QStringLiteral("maps")))));
    EXPECT_EQ(node(QStringLiteral("maps")), QStringList{"charlie"});
    EXPECT_EQ(node(QStringLiteral("ROOT")), (QStringList{"alpha", "bravo"}));
    EXPECT_EQ(captions(form->ListView1), (QStringList{"alpha", "charlie"}));

    // A folder's row onto "Search results": refused.
    form->TreeView1->setCurrentItem(form->TreeView1->rootEntry());
    form->flushFolderSelection();
    ASSERT_EQ(captions(form->ListView1), (QStringList{"alpha", "bravo"}));
    QTest::qWait(200);
    ASSERT_TRUE(realinput::drag(rowOnScreen(form->ListView1, "bravo"), entryOnScreen(results)));
    EXPECT_EQ(node(QStringLiteral("ROOT")), (QStringList{"alpha", "bravo"}));
    EXPECT_EQ(captions(form->ListView1), (QStringList{"alpha", "bravo"}));
    EXPECT_EQ(nodeFileNames(), filesBefore);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

} // namespace
