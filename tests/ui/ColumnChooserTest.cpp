// The column chooser on a started main window: the presets, the rebuilt columns and their
// order, the Play List's side while it is hidden, Cancel, the idle-time width copy and the
// columns kept through the settings file.
#include "FormFixture.h"

#include "catalogue/Catalogue.h"
#include "dialogs/TF_ColumnProp.h"

#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

enum Item { Map = 0, Length = 1, Location = 2, Recorded = 7, Size = 8 };

// Settings of the Demo List: the given widths by column, every order entry the default.
QByteArray demoListWidths(const ListColumnArray& widths)
{
    QByteArray out = "[Demo List]\r\n";
    for (int i = 0; i < ListColumnCount; ++i)
        out += "Column" + QByteArray::number(i) + "_Width=" + QByteArray::number(widths[std::size_t(i)]) + "\r\n";
    return out;
}
const ListColumnArray DemonameOnly = {150, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class ColumnChooserTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        writeDemo(QStringLiteral("a_rather_long_demo_name_of_some_length"));
        writeDemo(QStringLiteral("short"), "q3tourney2");
    }

    // Opens the chooser through its menu command; act runs while it is shown, then OK,
    // Cancel or Esc closes it.
    enum Close { Ok, CancelButton, Escape };
    void choose(const std::function<void(TF_ColumnProp&)>& act, Close close = Ok)
    {
        bool ran = false;
        QTimer::singleShot(0, form.get(), [&] {
            TF_ColumnProp& d = *form->F_ColumnProp;
            ran = d.isVisible();
            act(d);
            if (close == Ok)
                d.OKButton->click();
            else if (close == CancelButton)
                d.CancelButton->click();
            else
                QTest::keyClick(&d, Qt::Key_Escape);
        });
        ASSERT_TRUE(form->ListColumns1->isEnabled());
        form->ListColumns1->trigger();
        ASSERT_TRUE(ran) << "the chooser was not shown";
        ASSERT_FALSE(form->F_ColumnProp->isVisible());
    }
    // A tick changed as the user does it: the item made current, then Space.
    static void toggle(QListWidget* list, int item)
    {
        list->setCurrentRow(item);
        QTest::keyClick(list, Qt::Key_Space);
    }

    // Captions of the visible columns of a list from left to right.
    static QStringList visibleColumns(const DemoListView* list)
    {
        const QHeaderView* header = list->detailsView()->header();
        QStringList out;
        for (int p = 0; p < ListColumnCount; ++p) {
            const int c = header->logicalIndex(p);
            if (!header->isSectionHidden(c))
                out << list->model()->headerData(c, Qt::Horizontal).toString();
        }
        return out;
    }
    struct Columns {
        ListColumnArray widths, order;
        QStringList titles;
        bool operator==(const Columns&) const = default;
    };
    static Columns columnsOf(const DemoListView* list)
    {
        Columns c{list->columnWidths(), list->columnOrder(), {}};
        for (int i = 0; i < ListColumnCount; ++i)
            c.titles << list->model()->headerData(i, Qt::Horizontal).toString();
        return c;
    }
    // The window manager gives the main window the focus back when a dialog closes.
    void activate()
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // Runs the event loop until it waits for events, as the program does when idle.
    static void idle()
    {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

TEST(ColumnChooserOrder, HiddenColumnsFirstThenDemonameThenTheTickedOnesFromTheLast)
{
    using Ticks = TF_ColumnProp::Ticks;
    auto ticks = [](std::initializer_list<int> items) {
        Ticks t{};
        for (int i : items)
            t[std::size_t(i)] = true;
        return t;
    };
    Ticks all;
    all.fill(true);
    const struct {
        const char* name;
        Ticks ticked;
        ListColumnArray order;
    } cases[] = {
        {"Map, Length, Recorded", ticks({Map, Length, Recorded}),
         {3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 8, 2, 1}},
        {"nothing", Ticks{}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0}},
        {"everything", all, {0, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"Min Ping alone", ticks({16}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0, 17}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TF_ColumnProp::RebuiltOrder(c.ticked), c.order) << c.name;
}

TEST_F(ColumnChooserTest, ShowingPresetsTheTicksAndColoursFromTheLists)
{
    ListColumnArray widths = DemonameOnly;
    widths[Location + 1] = 60;
    widths[Size + 1] = 40;
    start(demoListWidths(widths) + "Color=255\r\n");
    choose([&](TF_ColumnProp& d) {
        const TF_ColumnProp::Ticks demo = d.ticks(0);
        for (int i = 0; i < TF_ColumnProp::ItemCount; ++i)
            EXPECT_EQ(demo[std::size_t(i)], i == Location || i == Size) << i;
        // The Play List's design columns: Recorded alone.
        const TF_ColumnProp::Ticks play = d.ticks(1);
        for (int i = 0; i < TF_ColumnProp::ItemCount; ++i)
            EXPECT_EQ(play[std::size_t(i)], i == Recorded) << i;
        EXPECT_EQ(d.RzCheckList1->palette().color(QPalette::Base), form->ListView1->palette().color(QPalette::Base));
        EXPECT_EQ(d.RzCheckList2->palette().color(QPalette::Base), form->ListView2->palette().color(QPalette::Base));
        EXPECT_TRUE(d.RzCheckList2->isEnabled());
        EXPECT_FALSE(d.DemoListChanged || d.PlayListChanged) << "the presets count as no change";
        toggle(d.RzCheckList2, Map);
        EXPECT_TRUE(d.PlayListChanged);
        EXPECT_FALSE(d.DemoListChanged);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Pick List Columns"));
        EXPECT_EQ(d.size(), QSize(307, 362));
    });
}

TEST_F(ColumnChooserTest, OkWithoutATouchedTickLeavesTheColumnsAndInstallsTheWidthCopy)
{
    start();
    const Columns demo = columnsOf(form->ListView1);
    const Columns play = columnsOf(form->ListView2);
    EXPECT_FALSE(form->applicationIdleInstalled());
    choose([](TF_ColumnProp&) {});
    EXPECT_EQ(columnsOf(form->ListView1), demo);
    EXPECT_EQ(columnsOf(form->ListView2), play);
    EXPECT_TRUE(form->applicationIdleInstalled());
}

TEST_F(ColumnChooserTest, TickedColumnsAreRebuiltInTheChoosersOrder)
{
    const struct {
        const char* name;
        ListColumnArray startWidths;
        QList<int> toggled;
        QStringList visible;
    } cases[] = {
        {"Map, Length, Recorded ticked on Demoname alone", DemonameOnly, {Map, Length, Recorded},
         {"Demoname", "Recorded", "Length", "Map"}},
        // The design layout shows Demoname, Map, Length (est.), Recorded: a tick touched and
        // restored still rebuilds, in the chooser's order and with its captions.
        {"a tick touched and restored", DemoListDesignWidths, {Map, Map}, {"Demoname", "Recorded", "Length", "Map"}},
        {"every tick removed", DemoListDesignWidths, {Map, Length, Recorded}, {"Demoname"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(demoListWidths(c.startWidths));
        const Columns play = columnsOf(form->ListView2);
        choose([&](TF_ColumnProp& d) {
            for (int item : c.toggled)
                toggle(d.RzCheckList1, item);
        });
        EXPECT_EQ(visibleColumns(form->ListView1), c.visible);
        const ListColumnArray widths = form->ListView1->columnWidths();
        const ListColumnArray order = form->ListView1->columnOrder();
        for (int col = 1; col < ListColumnCount; ++col) {
            const bool shownColumn = c.visible.contains(QString::fromLatin1(TF_ColumnProp::ItemTexts[std::size_t(col - 1)]));
            EXPECT_EQ(widths[std::size_t(col)] > 0, shownColumn) << col;
            if (!shownColumn) {
                EXPECT_TRUE(form->ListView1->model()->headerData(col, Qt::Horizontal).toString().isEmpty()) << col;
            }
        }
        // The hidden columns stand left of Demoname, in column order.
        const int hidden = ListColumnCount - int(c.visible.size());
        EXPECT_EQ(order[std::size_t(hidden)], 0);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.begin() + hidden));
        EXPECT_GT(widths[0], 0);
        EXPECT_EQ(columnsOf(form->ListView2), play) << "the untouched Play List is not rebuilt";
        form->FormDestroy();
        form.reset();
    }
}

TEST_F(ColumnChooserTest, WithThePlayListHiddenItsSideIsDisabledAndItsColumnsStay)
{
    start("[Play List]\r\nvisible=0\r\n");
    const Columns play = columnsOf(form->ListView2);
    choose([](TF_ColumnProp& d) {
        EXPECT_FALSE(d.RzCheckList2->isEnabled());
        for (int i = 0; i < TF_ColumnProp::ItemCount; ++i)
            EXPECT_FALSE(d.RzCheckList2->item(i)->flags() & Qt::ItemIsEnabled) << i;
        toggle(d.RzCheckList2, Map); // a disabled list takes no keys
        EXPECT_FALSE(d.PlayListChanged);
        EXPECT_FALSE(d.ticks(1)[Map]);
        // Even a change that got through is not applied to the hidden list.
        d.RzCheckList2->item(Map)->setCheckState(Qt::Checked);
        d.PlayListChanged = true;
        toggle(d.RzCheckList1, Size);
    });
    EXPECT_EQ(columnsOf(form->ListView2), play);
    EXPECT_TRUE(visibleColumns(form->ListView1).contains(QStringLiteral("Size")));
}

TEST_F(ColumnChooserTest, CancelAndEscChangeNothingAndTakeTheWidthCopyAway)
{
    for (Close close : {CancelButton, Escape}) {
        start();
        choose([](TF_ColumnProp&) {}); // an OK installs the width copy
        ASSERT_TRUE(form->applicationIdleInstalled());
        const Columns demo = columnsOf(form->ListView1);
        const Columns play = columnsOf(form->ListView2);
        choose(
            [](TF_ColumnProp& d) {
                toggle(d.RzCheckList1, Map);
                toggle(d.RzCheckList1, Size);
                toggle(d.RzCheckList2, Location);
            },
            close);
        EXPECT_EQ(columnsOf(form->ListView1), demo) << int(close);
        EXPECT_EQ(columnsOf(form->ListView2), play) << int(close);
        EXPECT_FALSE(form->applicationIdleInstalled()) << int(close);
        form->FormDestroy();
        form.reset();
    }
}

TEST_F(ColumnChooserTest, WhenIdleTheFittedWidthsBecomeWidthsTheUserCanDrag)
{
    start(demoListWidths(DemonameOnly));
    form->show();
    activate();
    choose([](TF_ColumnProp& d) {
        toggle(d.RzCheckList1, Map);
        toggle(d.RzCheckList1, Location);
    });
    QHeaderView* header = form->ListView1->detailsView()->header();
    const ListColumnArray fitted = form->ListView1->columnWidths();
    // Fitted to the header text and the rows: the long caption needs more than "Demoname".
    EXPECT_GT(fitted[0], header->fontMetrics().horizontalAdvance(QStringLiteral("a_rather_long_demo_name")));
    EXPECT_GT(fitted[Location + 1], header->fontMetrics().horizontalAdvance(QStringLiteral("Location")));
    idle(); // the chooser has gone, but the main window is not active again yet
    EXPECT_EQ(header->sectionResizeMode(Map + 1), QHeaderView::ResizeToContents);
    activate();
    idle();
    for (int c : {0, Map + 1, Location + 1})
        EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive) << c;
    EXPECT_EQ(form->ListView1->columnWidths(), fitted);
    header->resizeSection(Map + 1, 33);
    EXPECT_EQ(form->ListView1->columnWidths()[Map + 1], 33);
}

// The status line's sentence is wider than the dialog in the program's font: it shows in
// two lines of about equal length, each within the panel, and never a word alone below.
TEST_F(ColumnChooserTest, TheStatusLineShowsItsSentenceInBalancedLines)
{
    start();
    form->show();
    activate();
    QStringList lines;
    int room = 0;
    QFontMetrics metrics(QApplication::font());
    choose(
        [&](TF_ColumnProp& d) {
            lines = d.StatusLine->text().split(QLatin1Char('\n'));
            room = d.StatusLine->contentsRect().width();
            metrics = d.StatusLine->fontMetrics();
        },
        CancelButton);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), QStringLiteral("Use drag&drop to reorder columns later in Demo/Play List views"));
    ASSERT_LE(lines.size(), 2);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), room) << line.toStdString();
    if (lines.size() == 2) {
        EXPECT_GE(lines[1].count(QLatin1Char(' ')), 2) << "a word alone on the second line: " << lines[1].toStdString();
        EXPECT_LE(qAbs(metrics.horizontalAdvance(lines[0]) - metrics.horizontalAdvance(lines[1])), room / 3);
    }
}

// The Play List's Demoname after a rebuild of its columns holds its names, whether the
// list held them when the columns were rebuilt or they came afterwards.
TEST_F(ColumnChooserTest, ThePlayListsNamesFitTheirColumnAfterARebuild)
{
    for (const bool filledFirst : {true, false}) {
        SCOPED_TRACE(filledFirst ? "names there at the rebuild" : "names added after the rebuild");
        start();
        form->show();
        activate();
        const auto fill = [&] {
            std::vector<DemoEntry> rows;
            for (int i = 0; i < AllDemosList.size(); ++i)
                rows.push_back(AllDemosList.at(i));
            form->ListView2->model()->setRows(std::move(rows));
        };
        if (filledFirst)
            fill();
        choose([](TF_ColumnProp& d) {
            toggle(d.RzCheckList2, Map);
            toggle(d.RzCheckList2, Map);
        });
        activate();
        idle();
        if (!filledFirst)
            fill();
        QTreeView* view = form->ListView2->detailsView();
        QApplication::processEvents();
        EXPECT_GE(view->header()->sectionSize(0), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(0));
        EXPECT_GE(view->header()->sectionSize(0), view->fontMetrics().horizontalAdvance(
                                                      QStringLiteral("a_rather_long_demo_name_of_some_length")));
        form->FormDestroy();
        form.reset();
    }
}

TEST_F(ColumnChooserTest, TheChosenColumnsAreKeptThroughTheSettingsFile)
{
    start(demoListWidths(DemonameOnly));
    form->show();
    activate();
    choose([](TF_ColumnProp& d) {
        for (int item : {Map, Length, Recorded})
            toggle(d.RzCheckList1, item);
        toggle(d.RzCheckList2, Size);
    });
    activate();
    idle();
    const ListColumnArray demoWidths = form->ListView1->columnWidths();
    const ListColumnArray demoOrder = form->ListView1->columnOrder();
    const ListColumnArray playWidths = form->ListView2->columnWidths();
    restart();
    // Length was fitted under the chooser's caption "Length"; started again it is captioned
    // "Length (est.)" and made wide enough for that. Every other width comes back as it was.
    ListColumnArray expected = demoWidths;
    expected[Length + 1] = qMax(demoWidths[Length + 1], form->ListView1->detailsView()->header()->sectionSizeHint(Length + 1));
    EXPECT_GT(expected[Length + 1], demoWidths[Length + 1]);
    EXPECT_EQ(form->ListView1->columnWidths(), expected);
    EXPECT_EQ(form->ListView1->columnOrder(), demoOrder);
    EXPECT_EQ(form->ListView2->columnWidths(), playWidths);
    EXPECT_EQ(visibleColumns(form->ListView1), (QStringList{"Demoname", "Recorded", "Length (est.)", "Map"}));
    EXPECT_GT(playWidths[Size + 1], 0);
}

} // namespace
