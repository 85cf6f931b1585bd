#pragma once
#include <QString>
#include <QStringView>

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

} // namespace demoformat
