/*
 * Passes font bytes to Qt's application fonts and takes them out again by id.
 */
#include "platform/FontRegistry.h"

#include <QFontDatabase>

namespace platform {

int addFont(const QByteArray& fontData)
{
    return QFontDatabase::addApplicationFontFromData(fontData);
}

void removeFont(int id)
{
    if (id >= 0)
        QFontDatabase::removeApplicationFont(id);
}

} // namespace platform
