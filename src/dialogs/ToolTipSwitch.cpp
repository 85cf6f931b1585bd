#include "dialogs/ToolTipSwitch.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>

namespace {
class ToolTipBlocker : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

ToolTipBlocker* blocker = nullptr;
} // namespace

void setToolTipsEnabled(bool enabled)
{
    if (enabled && blocker) {
        qApp->removeEventFilter(blocker);
        delete blocker;
        blocker = nullptr;
    } else if (!enabled && !blocker) {
        blocker = new ToolTipBlocker(qApp);
        qApp->installEventFilter(blocker);
        QToolTip::hideText();
    }
}

bool toolTipsEnabled() { return blocker == nullptr; }
