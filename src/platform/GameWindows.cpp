#include "platform/GameWindows.h"

namespace platform {

QList<WindowId> findTopLevelWindows(const QString&, const QString&) { return {}; }
QList<WindowId> descendantsOf(WindowId) { return {}; }
bool sendKeysToDescendants(WindowId, const QString&) { return false; }

} // namespace platform
