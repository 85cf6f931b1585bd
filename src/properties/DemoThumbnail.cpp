/*
 * Makes the preview picture of a demo by reading its server information, searching for its map's
 * level shot and scaling the result.
 */
#include "properties/DemoThumbnail.h"

#include "catalogue/Utils.h"
#include "properties/LevelShotSearch.h"
#include "properties/PropertyPictures.h"

#include <QFileInfo>

namespace properties {

QImage DemoThumbnail(const AppPaths& paths, const QString& demoPath, int size)
{
    const QFileInfo file(demoPath);
    if (!file.isFile() || !file.isReadable())
        return {};
    const QString info = QuickInfoFromDemo(file.size(), demoPath);
    const QString map = GetInfoValue(QStringLiteral("mapname"), info).toLower();
    QImage picture;
    QString pak;
    // Evaluated from left to right, so the paks are searched only once there is a usable map name.
    if (info.isEmpty() || map.isEmpty() || map == QLatin1String("-1") ||
        !FindLevelShot(paths, map, GetInfoValue(QStringLiteral("sv_referencedPakNames"), info), picture, pak))
        picture = MissingLevelShot();
    // With size 128, a 640 x 480 picture becomes 128 x 96.
    return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace properties
