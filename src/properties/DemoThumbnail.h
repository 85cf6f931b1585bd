#pragma once
#include "game/AppPaths.h"

#include <QImage>
#include <QString>

namespace properties {

// The picture a file manager shows for a demo file: the level shot of its map found as the
// properties dialog finds it (FindLevelShot over paths' paks, with the demo's
// sv_referencedPakNames), or the dialog's map pin picture (MissingLevelShot) when the demo
// names no map or no pak holds its level shot; scaled to fit size x size, its proportions
// kept. The demo's server information comes from its quick read (QuickInfoFromDemo). A null
// image when the file cannot be read.
QImage DemoThumbnail(const AppPaths& paths, const QString& demoPath, int size);

} // namespace properties
