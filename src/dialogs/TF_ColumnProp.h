#pragma once
#include "catalogue/DemoColumns.h"

#include <QDialog>

#include <array>
#include <functional>

class DemoListView;
class QFontMetrics;
class QLabel;
class QListWidget;
class QPushButton;

// The column chooser: two check lists, one for the Demo List and one for the Play List,
// with one item per value column ("Map" stands for column 1, ..., "Min Ping" for column 17).
// Showing it ticks the columns that are visible; the owner rebuilds the columns of a list
// whose ticks the user changed (RebuildColumns) after the dialog closed with OK. It stores
// nothing itself: the lists' widths and orders are saved with the settings.
class TF_ColumnProp : public QDialog {
    Q_OBJECT
public:
    static constexpr int ItemCount = ListColumnCount - 1;
    using Ticks = std::array<bool, ItemCount>;
    static const std::array<const char*, ItemCount> ItemTexts;
    // The status line's sentence. Too wide for the dialog, it is shown in two lines of about
    // equal length (BalancedLines), so that no word stands alone on the second.
    static const char* const StatusText;
    static QString BalancedLines(const QString& text, const QFontMetrics& metrics, int width);

    explicit TF_ColumnProp(QWidget* parent = nullptr);

    // The two lists the ticks describe, and whether the Play List is shown.
    void setLists(DemoListView* demoList, DemoListView* playList, std::function<bool()> playListShown);

    // Presets the ticks from the column widths, the colours from the lists and enables the
    // Play List's side only while the Play List is shown. Runs on every show.
    void FormShow();

    // The ticks of the first (0) or second (1) check list.
    Ticks ticks(int list) const;

    // Set when the user changed a tick of that list since the dialog was last shown; ticks
    // set by the program do not count.
    bool DemoListChanged = false;
    bool PlayListChanged = false;

    QListWidget* RzCheckList1 = nullptr;
    QListWidget* RzCheckList2 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* StatusLine = nullptr;

    // Rebuilds the columns of a list: "Demoname" and the ticked columns (captioned with the
    // item texts) fit their header and contents; the others get width 0 and no caption. The
    // hidden columns come first in item order, then "Demoname", then the ticked ones from the
    // last ticked item to the first (Map, Length, Recorded ticked: Demoname, Recorded,
    // Length, Map). The rows stay as they are.
    static void RebuildColumns(DemoListView* list, const Ticks& ticked);
    // The column order RebuildColumns gives.
    static ListColumnArray RebuiltOrder(const Ticks& ticked);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void presetList(QListWidget* checks, const DemoListView* list);

    DemoListView* demoList_ = nullptr;
    DemoListView* playList_ = nullptr;
    std::function<bool()> playListShown_;
    bool presetting_ = false;
};
