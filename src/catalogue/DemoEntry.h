#pragma once
#include <QString>
#include <array>
#include <cstdint>

// Column positions of a catalogue row's seventeen texts; list views show the caption as
// column "Demoname" and text i as column i + 1.
enum DemoColumn : int {
    ColMap = 0,
    ColLength,
    ColLocation,
    ColVersion,
    ColGametype,
    ColGamename,
    ColHostname,
    ColRecorded,
    ColSize,
    ColTimelimit,
    ColFraglimit,
    ColCapturelimit,
    ColProtocol,
    ColMaxClients,
    ColMaxRate,
    ColMaxPing,
    ColMinPing,
    DemoColumnCount
};

// Icon indexes of a row: a demo file on disk or a demo inside a pak.
enum DemoIcon : int { IconDiskDemo = 0, IconPakDemo = 1 };

// One catalogue row. Lists copy whole rows: caption, texts and icon travel together.
struct DemoEntry {
    QString Caption;
    std::array<QString, DemoColumnCount> Columns;
    int ImageIndex = IconDiskDemo;
    // The demo's entry in the collection index (src/index), 0 when the row did not come
    // through one, and its exact playing time in milliseconds once the index has read the
    // demo whole (-1 until then). Neither is one of the row's texts.
    std::int64_t IndexId = 0;
    std::int64_t DurationMs = -1;
    // In the window's search results and duplicates: what matched (a player's name, a chat line
    // with its game time, "copy 1 of 3"), shown in the extra column "Match", and its tool tip.
    QString Match;
    QString MatchTip;

    const QString& column(int i) const { return Columns[static_cast<std::size_t>(i)]; }
    bool isPakDemo() const { return ImageIndex == IconPakDemo; }
};
