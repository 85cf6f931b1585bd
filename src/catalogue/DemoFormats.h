#pragma once
#include "catalogue/DemoEntry.h"
#include "game/DemoProtocols.h"

#include <QString>
#include <QStringView>
#include <cstdint>

// The demo file formats the catalogue knows: ".dm3" of the game's first releases and the
// later protocols' ".dm_<protocol>" (".dm_68"). A row's caption is the file name without
// ".dm3" for a .dm3 and the whole file name for a later format, so "final.dm3" and
// "final.dm_68" in one folder are two rows with two captions and two keys.
namespace demoformat {

// The protocol a file name's extension names: "x.dm_68" gives 68 (ASCII letter case
// ignored); 0 when the name does not end in ".dm_" and one of the known protocol numbers.
int ProtocolOfName(QStringView fileName);

// The demo file name of a row's caption: the caption itself when it ends in a later
// format's extension, else the caption followed by ".dm3".
QString DemoFileName(const QString& caption);

// Whether a file or member name (without its folder) is a demo's: a later format's name
// (any letter case of ".dm_", as ProtocolOfName), or a name ending in ".dm3" (letter case
// significant) whose caption does not itself read as a later format's name. A file
// "x.dm_68.dm3" is left out: its caption "x.dm_68" would name the file x.dm_68.
bool IsDemoName(QStringView fileName);

// The caption of a demo file or member name that IsDemoName accepts: the whole name for a
// later format, the name without ".dm3" otherwise.
QString CaptionOfName(const QString& fileName);

// The caption a row gets when the user renames it to typed; empty when the new name is
// refused. A .dm3 row takes typed as it is, unless typed reads as a later format's name
// (that caption would name another file). A later format keeps its format: typed stays as
// it is when it already ends in the row's own extension (letter case of ".dm_" ignored),
// else the row's own extension is appended ("best" for final.dm_68 gives best.dm_68,
// "best.dm_67" gives best.dm_67.dm_68).
QString RenamedCaption(const QString& caption, const QString& typed);

// Estimated playing time in seconds of a demo of size bytes in the format of protocol
// (0 for a .dm3, which keeps its own estimate, EstimateSeconds): size divided by the
// format's rate in bytes per second (LaterDemoBytesPerSecond), rounded to the nearest
// whole number, half-way to even.
std::int64_t EstimateSecondsOf(std::int64_t size, int protocol);

// The rate of a later format in bytes of demo per second of play, calibrated on real
// recordings (see DESIGN.md, Demo catalogue); 0 for a protocol that is not a later one.
std::int64_t LaterDemoBytesPerSecond(int protocol);

// Whether engine plays the demo of a catalogue row: a later format by its caption's
// extension, a .dm3 by the protocol its Protocol column holds (game/DemoProtocols.h).
game::protocols::Plays PlayableBy(game::protocols::Engine engine, const DemoEntry& row);

// The demo's protocol as shown to the user: "68" for a later format, the .dm3's own
// ("43", or ".dm3" when the row does not say).
QString ProtocolText(const DemoEntry& row);

} // namespace demoformat
