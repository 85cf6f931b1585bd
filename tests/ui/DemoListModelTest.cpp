/*
 * Tests the demo list's model and view: sorting by column, the comparison of dates and numbers,
 * column order and widths, selection, tips, editing, grey rows and updates in place. Small helpers
 * build a row from a caption and one column text and read the captions back in row order, so an
 * order is checked as a plain string list. The sorting tests run one parameterised body over a
 * table of cases, others loop over a local table. Column 0 of the model is the caption, so a
 * DemoColumn value c stands at model column c + 1.
 */
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "platform/NativeNames.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRegularExpression>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// The column is an index into Columns, not a model column, so it is one lower than the number
// passed to sort(). It must not be negative: the cast would turn -1 into a huge index.
DemoEntry rowWith(const QString& caption, int column, const QString& text)
{
    DemoEntry e;
    e.Caption = caption;
    e.Columns[std::size_t(column)] = text;
    return e;
}

// count rows captioned prefix + (i * step % count), their maps q3dm0 .. q3dm(maps - 1).
std::vector<DemoEntry> numberedRows(const char* prefix, int count, int step, int maps)
{
    // Captions are distinct only if step and count share no factor, as with 7 and 3000 or 13 and
    // 200. With 200 and 13, row 15 is captioned 195 and row 16 wraps to 208 % 200 = 8, so the rows
    // arrive unsorted. A count of 0 gives no rows, but maps must not be 0.
    std::vector<DemoEntry> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(rowWith(QString::fromLatin1(prefix) + QString::number(i * step % count), ColMap,
                               QStringLiteral("q3dm%1").arg(i % maps)));
    return rows;
}

// Reads the rows in the order the model holds them now, so after a sort this list is the sorted
// order.
QStringList captionsOf(const DemoListModel& model)
{
    QStringList out;
    for (const DemoEntry& e : model.rows())
        out << e.Caption;
    return out;
}

struct SortCase {
    // Becomes the last part of the test's name, so it must be unique in its suite and made of
    // ASCII letters, digits and underscores only.
    const char* name;
    int column; // DemoColumn
    QStringList texts; // one row per text, captions r0, r1 ...
    // The descending order is derived by reversing this list, so no two texts of a case may
    // compare equal: a tie need not swap places when the order is turned round.
    QStringList ascending; // captions after an ascending sort
};

class ColumnSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(ColumnSort, SortsByTheColumnAndReversesOnASecondClick)
{
    const SortCase& c = GetParam();
    DemoListView view;
    std::vector<DemoEntry> rows;
    for (int i = 0; i < c.texts.size(); ++i)
        rows.push_back(rowWith(QStringLiteral("r%1").arg(i), c.column, c.texts[i]));
    view.model()->setRows(rows);
    // Selects r0 before any sorting, while it still stands in row 0, so each case needs at least
    // one text. In the size case the first sort moves r0 to row 1, and the selection has to go
    // with it.
    view.selectRows({0});

    // The header counts the caption as section 0, hence the + 1. The first click on a column sorts
    // ascending, the second click below turns the same column to descending.
    view.headerClicked(c.column + 1);
    EXPECT_EQ(captionsOf(*view.model()), c.ascending);
    EXPECT_EQ(view.detailsView()->header()->sortIndicatorSection(), c.column + 1);
    EXPECT_EQ(view.detailsView()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // The selection follows its row.
    EXPECT_EQ(view.model()->row(view.firstSelectedRow()).Caption, QStringLiteral("r0"));

    view.headerClicked(c.column + 1);
    QStringList descending = c.ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(captionsOf(*view.model()), descending);
    EXPECT_EQ(view.detailsView()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

// The texts are chosen so that a wrong kind of comparison shows. Compared as text, "9 KB" would
// come after "100 KB" and the sizes would give r0, r2, r1. Compared by their numbers, ctf2 would
// come before ctf10, while the text order is ctf1, ctf10, ctf2.
INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnSort,
    ::testing::Values(
        SortCase{"SizeInKilobytes", ColSize, {"10 KB", "9 KB", "100 KB"}, {"r1", "r0", "r2"}},
        // 20 and 5 compare as numbers, every pair with N/S as text (digits first).
        SortCase{"TimelimitWithNoLimit", ColTimelimit, {"20", "N/S", "5"}, {"r2", "r0", "r1"}},
        SortCase{"TextNotNumbers", ColMap, {"ctf2", "ctf10", "ctf1"}, {"r2", "r1", "r0"}},
        SortCase{"Lengths", ColLength, {"00:10:00", "00:09:59", "01:00:00"}, {"r1", "r0", "r2"}},
        // A folder name that is not UTF-8 sorts as it is shown: the byte 0x80 as the euro sign.
        SortCase{"LocationNotUtf8", ColLocation,
                 {"/d/" + platform::decodeName("b\x80"), QString::fromUtf8("/d/b\u3042"), "/d/a"},
                 {"r2", "r0", "r1"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The sort keys a column's first sort makes are kept for the next sorts; every change of
// the rows between two sorts must show in the second one, as in a model filled afresh.
struct RowChange {
    const char* name;
    // Receives the model after its last sort, by Length, so row numbers in the changes refer to
    // the order delta, alpha, echo, bravo.
    std::function<void(DemoListModel&)> change;
};

class SortAfterChange : public ::testing::TestWithParam<RowChange> {};

TEST_P(SortAfterChange, SortsAsAFreshModelWould)
{
    const auto fill = [](DemoListModel& m) {
        std::vector<DemoEntry> rows;
        for (const char* c : {"delta", "alpha", "echo", "bravo"}) {
            // The map comes from the length of the caption: echo gets q3dm4 and the other three
            // q3dm5. The Map column therefore has ties, whose order depends on how the rows stood
            // before the sort.
            rows.push_back(rowWith(QString::fromLatin1(c), ColMap, QStringLiteral("q3dm%1").arg(std::strlen(c))));
            // Taken after the push, so the ids run from 1: delta is 1, alpha 2, echo 3 and bravo
            // 4. The lengths below use the same count and run from 00:00:11 to 00:00:14.
            rows.back().IndexId = std::int64_t(rows.size());
            rows.back().Columns[ColLength] = QStringLiteral("00:00:%1").arg(10 + rows.size());
        }
        m.setRows(std::move(rows));
    };
    DemoListModel kept;
    fill(kept);
    // Each column checked at the end is sorted once before the change. Without these sorts there
    // would be no earlier keys that the change could leave out of date.
    kept.sort(0);
    kept.sort(ColMap + 1);
    kept.sort(ColLength + 1);
    GetParam().change(kept);
    DemoListModel fresh;
    // The fresh model starts from the changed rows in their present order, not from the original
    // ones. Tied rows thus begin in the same order in both models, and a difference can only come
    // from what the kept model remembers.
    fresh.setRows(kept.rows());
    // Both models go through the same sequence of sorts, because each sort starts from the order
    // the one before it left, and that can decide ties.
    for (const int column : {0, ColMap + 1, ColLength + 1}) {
        kept.sort(column, Qt::DescendingOrder);
        fresh.sort(column, Qt::DescendingOrder);
        EXPECT_EQ(captionsOf(kept), captionsOf(fresh)) << "column " << column;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SortAfterChange,
    ::testing::Values(RowChange{"caption_renamed", [](DemoListModel& m) { m.setCaption(0, QStringLiteral("zulu")); }},
                      RowChange{"row_appended", [](DemoListModel& m) { m.appendRow(rowWith("foxtrot", ColMap, "q3dm9")); }},
                      RowChange{"rows_inserted", [](DemoListModel& m) {
                                    // Inserts in the middle, so rows that were already sorted move
                                    // down by two. The new captions and maps belong at other
                                    // places than row 1 in the sorted orders.
                                    m.insertRowsAt(1, {rowWith("golf", ColMap, "q3dm0"), rowWith("aaa", ColMap, "q3dm7")});
                                }},
                      RowChange{"row_removed", [](DemoListModel& m) { m.removeRowAt(0); }},
                      // A refresh applied in place: a row's values changed, a row gone, the
                      // rows in another order (as many rows as before, or one fewer).
                      RowChange{"refreshed_row_changed", [](DemoListModel& m) {
                                    std::vector<DemoEntry> rows = m.rows();
                                    // Row 0 is delta. Its caption stays and its Map and Length
                                    // change, so two of the three sorted columns need new keys for
                                    // a row that remains in the model.
                                    rows[0].Columns[ColMap] = QStringLiteral("zzz");
                                    rows[0].Columns[ColLength] = QStringLiteral("00:59:00");
                                    m.updateRows(std::move(rows), true);
                                }},
                      RowChange{"refreshed_row_gone", [](DemoListModel& m) {
                                    std::vector<DemoEntry> rows = m.rows();
                                    // Drops alpha, the second row by length, so the rows after it
                                    // move up by one.
                                    rows.erase(rows.begin() + 1);
                                    m.updateRows(std::move(rows), true);
                                }},
                      RowChange{"refreshed_reordered", [](DemoListModel& m) {
                                    std::vector<DemoEntry> rows = m.rows();
                                    std::reverse(rows.begin(), rows.end());
                                    // With false the model takes the order of the list it is
                                    // given, so the same four rows end up reversed with no text
                                    // changed.
                                    m.updateRows(std::move(rows), false);
                                }},
                      // Exact times found in place: the Length keys are the times, not the texts.
                      RowChange{"exact_times_found", [](DemoListModel& m) { m.setDurations({{1, 99000}, {3, 1000}}); }},
                      // Most rows gone at once: the rows move into a store of their own.
                      RowChange{"most_rows_removed", [](DemoListModel& m) {
                                    // Adds 3000 rows to the four there are. The sort that follows
                                    // covers all 3004 of them before the removal, so keys exist
                                    // for rows that are about to go.
                                    m.insertRowsAt(2, numberedRows("m", 3000, 7, 13));
                                    m.sort(ColMap + 1);
                                    m.removeRowsAt(1, 2990);
                                }},
                      // Rows removed in many runs (one pass, one reset), then a row added.
                      RowChange{"rows_removed_in_many_runs", [](DemoListModel& m) {
                                    m.insertRowsAt(0, numberedRows("r", 200, 13, 5));
                                    m.sort(0);
                                    QList<int> odd;
                                    // Every second row of 204 is taken, from 1 to 203. No two of
                                    // them are neighbours, so the 102 rows form 102 separate runs,
                                    // and 102 rows stay before the last one is added.
                                    for (int r = 1; r < m.rowCount(); r += 2)
                                        odd << r;
                                    m.removeRows(odd);
                                    m.appendRow(rowWith("a0", ColMap, "q3dm0"));
                                }},
                      // As many rows as before: keys kept by count alone would pass as valid.
                      RowChange{"rows_replaced", [](DemoListModel& m) {
                                    m.setRows({rowWith("yankee", ColMap, "q3dm2"), rowWith("xray", ColMap, "q3dm1"),
                                               rowWith("whiskey", ColMap, "q3dm4"), rowWith("victor", ColMap, "q3dm3")});
                                }}),
    [](const ::testing::TestParamInfo<RowChange>& info) { return std::string(info.param.name); });

TEST(DemoSortKeys, DatesCompareChronologicallyToTwoSeconds)
{
    // The locale decides how a date is read. With the month first, 02/01/2002 would be the first
    // of February.
    const DemoSortKeys keys(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Day first in this locale: 02/01/2002 is after 14/12/2001 though "0" < "1".
    EXPECT_LT(keys.compare(QStringLiteral("14/12/2001 23:59:58"), QStringLiteral("02/01/2002 08:00:00")), 0);
    // Times count in steps of two seconds: 08:00:02 is a step later than 08:00:00, while 08:00:01
    // in the next check falls into the same step and compares equal.
    EXPECT_GT(keys.compare(QStringLiteral("02/01/2002 08:00:02"), QStringLiteral("02/01/2002 08:00:00")), 0);
    EXPECT_EQ(keys.compare(QStringLiteral("02/01/2002 08:00:01"), QStringLiteral("02/01/2002 08:00:00")), 0);
    EXPECT_LT(keys.compare(QStringLiteral("02/01/2002"), QStringLiteral("02/01/2002 00:00:02")), 0);
    // A date against a plain number: neither reading holds for both, so text.
    EXPECT_NE(keys.compare(QStringLiteral("02/01/2002"), QStringLiteral("5")), 0);
}

TEST(DemoSortKeys, DatesWithMonthNamesAndAmPm)
{
    const DemoSortKeys c(QLocale::c()); // "d MMM yyyy", as the catalogue writes dates there
    // The leading numbers alone would give the opposite result, 15 against 2. The month name and
    // the year have to be read.
    EXPECT_LT(c.compare(QStringLiteral("15 Dec 2026 03:00:00 UTC"), QStringLiteral("2 Jan 2027 01:00:00 UTC")), 0);
    EXPECT_LT(c.compare(QStringLiteral("2 Jan 2027"), QStringLiteral("2 Jan 2027 00:00:02 UTC")), 0);
    EXPECT_GT(c.compare(QStringLiteral("3 Jan 2027"), QStringLiteral("2 Jan 2027 23:59:59 UTC")), 0);
    // Captions with two blanks are not dates.
    EXPECT_LT(c.compare(QStringLiteral("a late night"), QStringLiteral("b late night")), 0);

    const DemoSortKeys us(QLocale(QLocale::English, QLocale::UnitedStates)); // M/d/yy h:mm AP
    // By the bare hour 11 is more than 1. Only with AM and PM read does 1:00 PM become 13:00 and
    // come later.
    EXPECT_LT(us.compare(QStringLiteral("12/14/01 11:00:00 AM"), QStringLiteral("12/14/01 1:00:00 PM")), 0);
    // Year 00 has to count as later than 99, and 12:00:00 AM as the start of the day. As text the
    // first date would be the greater, since "2" comes after "/" in the second character.
    EXPECT_LT(us.compare(QStringLiteral("12/31/99 11:00:00 PM"), QStringLiteral("1/1/00 12:00:00 AM")), 0);
}

TEST(DemoSortKeys, NumbersDropGroupSeparatorsAndReadDecimals)
{
    const DemoSortKeys keys(QLocale(QLocale::German, QLocale::Germany));
    // In German the point groups digits and the comma marks decimals. Were the point read as a
    // decimal mark, 1.000 would be 1 and sort below 999.
    EXPECT_LT(keys.compare(QStringLiteral("999 KB"), QStringLiteral("1.000 KB")), 0);
    // Here the comma must be kept as the decimal mark. Dropped like a group separator, it would
    // leave 125 against 15 and turn the result round.
    EXPECT_LT(keys.compare(QStringLiteral("1,25 MB"), QStringLiteral("1,5 MB")), 0);
}

TEST(ColumnOrder, ANonPermutationStillNamesEveryColumnOnce)
{
    // Valid columns keep the place of their first appearance, and the missing ones follow in
    // rising order. In the last case 17 stays, 40 and -1 are out of range, the second 3 is
    // dropped, then 2, 0 and 1 stay. That gives 17, 3, 2, 0, 1, followed by 4 to 16.
    const struct {
        ListColumnArray stored;
        ListColumnArray expected;
    } cases[] = {
        {DemoListColumnOrder, DemoListColumnOrder},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
        {{17, 40, -1, 3, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         {17, 3, 2, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizedColumnOrder(c.stored), c.expected);
        DemoListView view;
        // The view is given the raw array, not the normalised one, so reading it back shows that
        // the view puts the order right by itself.
        view.setColumnOrder(c.stored);
        EXPECT_EQ(view.columnOrder(), c.expected);
    }
}

TEST(DemoListView, WidthZeroHidesAColumnAndWidthsReadBack)
{
    DemoListView view;
    // The braces set every width to 0, so all columns except 0 and 8 are expected to be hidden and
    // still to read back as 0.
    ListColumnArray widths{};
    widths[0] = 123;
    widths[8] = 77;
    view.setColumnWidths(widths);
    EXPECT_EQ(view.columnWidths(), widths);
    for (int i = 0; i < ListColumnCount; ++i)
        EXPECT_EQ(view.detailsView()->header()->isSectionHidden(i), widths[std::size_t(i)] == 0) << i;
}

TEST(DemoListView, ViewStylesShareOneModelAndSelection)
{
    DemoListView view;
    view.model()->setRows({rowWith("a", 0, "x"), rowWith("b", 0, "y"), rowWith("c", 0, "z")});
    view.selectRows({0, 2});
    // Style 7 is outside the known range and ends up as 3.
    for (int style : {0, 1, 2, 3, 7}) {
        view.setViewStyle(style);
        EXPECT_EQ(view.viewStyle(), style == 7 ? 3 : style);
        // A Qt item view makes a selection model of its own when it is given a model. Each style's
        // view must therefore be handed the shared one, or the selection would be lost on a
        // switch.
        EXPECT_EQ(view.currentView()->selectionModel(), view.selectionModel());
        EXPECT_EQ(view.selectedRows(), (QList<int>{0, 2}));
    }
}

TEST(DemoListView, LongCaptionsShowInFullAsTip)
{
    DemoListView view;
    view.resize(400, 200);
    view.setHint(QStringLiteral("DEMO LIST"));
    const QString longName = QStringLiteral("a very long demo name that cannot fit into one hundred and fifty pixels");
    view.model()->setRows({rowWith(longName, 0, "x"), rowWith("short", 0, "y")});
    // The view is shown first so that its header and rows are laid out before their rectangles are
    // asked for.
    view.show();
    // visualRect answers in coordinates of the details view's viewport, and tipAt is given its
    // points in those same coordinates.
    const QRect first = view.detailsView()->visualRect(view.model()->index(0, 0));
    const QRect second = view.detailsView()->visualRect(view.model()->index(1, 0));
    EXPECT_EQ(view.tipAt(first.center()), longName);
    // A caption that fits needs no tip of its own, so the general hint set above is returned
    // instead.
    EXPECT_EQ(view.tipAt(second.center()), QStringLiteral("DEMO LIST"));
}

TEST(DemoListView, OnlyDiskDemoCaptionsAreEditable)
{
    DemoListModel model;
    DemoEntry disk = rowWith("disk", 0, "x");
    DemoEntry pak = rowWith("pak", 0, "x");
    pak.ImageIndex = IconPakDemo;
    model.setRows({disk, pak});
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(1, 0)) & Qt::ItemIsEditable);
    // Column 1 of the disk demo: only the caption cell can be edited, even in a row that allows
    // it.
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
    model.setCaptionsEditable(false); // the Play List
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    QString edited;
    QObject::connect(&model, &DemoListModel::captionEdited, [&](int, const QString& t) { edited = t; });
    model.setCaptionsEditable(true);
    // setData returns true and hands the text on through captionEdited, but does not store it. A
    // caption changes only when the signal's receiver acts on it.
    EXPECT_TRUE(model.setData(model.index(0, 0), QStringLiteral("new")));
    EXPECT_EQ(edited, QStringLiteral("new"));
    EXPECT_EQ(model.row(0).Caption, QStringLiteral("disk")); // the owner renames
}

} // namespace

// Which rows the configured engine plays, as the list draws them: a later format by its
// extension (any letter case), a .dm3 by the protocol its row holds; an engine the protocol
// table does not know greys nothing.
TEST(DemoListModelEngine, GreysTheRowsOfDemosTheEngineDoesNotPlay)
{
    using game::protocols::Engine;
    // An extension is enough without a protocol text, as in FINAL.DM_71, and a caption without one
    // relies on the column, as in duel with 45. The same demo can differ by engine: duel.dm_68 is
    // grey on OpenArena088 but not on Ioquake3.
    const struct {
        const char* caption;
        const char* protocolColumn; // a .dm3's server protocol
        Engine engine;
        bool greyed;
    } cases[] = {
        {"demo088-test1.dm_71", "71", Engine::OpenArena088, false},
        {"flyby_suspended.dm_70", "70", Engine::OpenArena088, true},
        {"FINAL.DM_71", "", Engine::OpenArena088, false},
        {"duel.dm_68", "68", Engine::OpenArena088, true},
        {"duel", "45", Engine::OpenArena088, true},
        {"duel.dm_68", "68", Engine::Ioquake3, false},
        {"duel.dm_67", "", Engine::Ioquake3, false},
        {"duel.dm_48", "48", Engine::Ioquake3, true},
        {"demo088-test1.dm_71", "71", Engine::Ioquake3, true},
        {"duel", "45", Engine::Ioquake3, true},
        {"duel.dm_68", "68", Engine::Quake3v132, false},
        {"duel.dm_67", "67", Engine::Quake3v132, true},
        {"duel", "45", Engine::Quake3v117, false},
        {"demo001", "43", Engine::Quake3v117, true},
        {"demo001", "43", Engine::Quake3v111, false},
        {"demo001", "", Engine::Quake3v111, false}, // no protocol: not known, so not greyed
        {"flyby_suspended.dm_70", "70", Engine::Unknown, false},
        {"duel", "45", Engine::Unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " on " + game::protocols::engineName(c.engine).toStdString());
        DemoListModel model;
        model.setRows({rowWith(QString::fromLatin1(c.caption), ColProtocol, QString::fromLatin1(c.protocolColumn))});
        model.setEngine(c.engine);
        EXPECT_EQ(model.playable(model.row(0)), !c.greyed);
        // An invalid variant leaves the text in the view's normal colour, so a row is grey exactly
        // when the model returns a colour here.
        const QVariant colour = model.data(model.index(0, 0), Qt::ForegroundRole);
        EXPECT_EQ(colour.isValid(), c.greyed);
    }
    // A change of engine repaints the rows.
    DemoListModel model;
    model.setRows({rowWith(QStringLiteral("flyby.dm_70"), ColProtocol, QStringLiteral("70"))});
    int changes = 0;
    // Connected after setRows, so only what setEngine emits is counted.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    model.setEngine(Engine::OpenArena088);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.data(model.index(0, 5), Qt::ForegroundRole).isValid()) << "every column of the row";
}

// Rows brought to a new set in place: the rows end as wanted (in its order, or kept where
// they stood with new rows last), changed texts are taken, and the selection stays on its
// rows (removed rows leave it).
TEST(DemoListModel, UpdateRowsInPlaceKeepsTheSelectionOnItsRows)
{
    // "name@place=map": a row's caption, Location and one text.
    const auto rowsOf = [](const QStringList& specs) {
        std::vector<DemoEntry> out;
        for (const QString& spec : specs) {
            DemoEntry e;
            // "b@e=x" splits into b, e and x. The "@" is required because parts[1] is read
            // directly, while a missing "=" just gives an empty map.
            const QStringList parts = spec.split(QRegularExpression("[@=]"));
            e.Caption = parts[0];
            e.Columns[ColLocation] = parts[1];
            e.Columns[ColMap] = parts.value(2);
            out.push_back(e);
        }
        return out;
    };
    const auto specsOf = [](const DemoListModel& m) {
        QStringList out;
        for (const DemoEntry& e : m.rows())
            out << e.Caption + "@" + e.column(ColLocation) + "=" + e.column(ColMap);
        return out;
    };
    // Caption and Location together tell rows apart: b stands in two places, and c@d appears
    // twice, so equal keys have to be matched one to one.
    const QStringList start = {"a@d=m", "b@d=m", "b@e=m", "c@d=m", "c@d=m", "e@d=m"};
    const struct {
        const char* what;
        QStringList wanted;
        // With false the result follows the wanted order. With true the surviving rows keep their
        // old order and new ones go last: from bb, e, c, b@e, a the model ends as a, b@e, c, e,
        // bb.
        bool keepOrder;
        QStringList result;
        QStringList selectedAfter; // b@e and e@d selected before
    } cases[] = {
        {"unchanged", start, false, start, {"b@e=m", "e@d=m"}},
        {"a text changed", {"a@d=m", "b@d=m", "b@e=x", "c@d=m", "c@d=m", "e@d=m"}, false,
         {"a@d=m", "b@d=m", "b@e=x", "c@d=m", "c@d=m", "e@d=m"}, {"b@e=x", "e@d=m"}},
        {"new rows between and at the ends", {"0@d=m", "a@d=m", "b@d=m", "b@e=m", "bb@d=n", "c@d=m", "c@d=m", "e@d=m", "z@d=m"},
         false, {"0@d=m", "a@d=m", "b@d=m", "b@e=m", "bb@d=n", "c@d=m", "c@d=m", "e@d=m", "z@d=m"}, {"b@e=m", "e@d=m"}},
        {"rows gone, one of two equal keys", {"a@d=m", "b@e=m", "c@d=m"}, false, {"a@d=m", "b@e=m", "c@d=m"}, {"b@e=m"}},
        {"another order", {"e@d=m", "c@d=m", "c@d=m", "b@e=m", "b@d=m", "a@d=m"}, false,
         {"e@d=m", "c@d=m", "c@d=m", "b@e=m", "b@d=m", "a@d=m"}, {"e@d=m", "b@e=m"}},
        {"kept where they stand, new last", {"bb@d=n", "e@d=m", "c@d=m", "b@e=m", "a@d=m"}, true,
         {"a@d=m", "b@e=m", "c@d=m", "e@d=m", "bb@d=n"}, {"b@e=m", "e@d=m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DemoListModel model;
        model.setRows(rowsOf(start));
        // Attached before the update and never touched again by the test, so it follows the rows
        // only through the model's signals. A model reset would clear it.
        QItemSelectionModel selection(&model);
        selection.select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection.select(model.index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        model.updateRows(rowsOf(c.wanted), c.keepOrder);
        EXPECT_EQ(specsOf(model).join(' ').toStdString(), c.result.join(' ').toStdString());
        QStringList selected;
        // Row numbers are turned back into specs through the expected result, which the check
        // above has compared with the model. Both lists are then sorted, since the order of
        // selectedRows() is not what is tested.
        for (const QModelIndex& i : selection.selectedRows())
            selected << c.result.value(i.row());
        selected.sort();
        QStringList expected = c.selectedAfter;
        expected.sort();
        EXPECT_EQ(selected.join(' ').toStdString(), expected.join(' ').toStdString());
    }
}
