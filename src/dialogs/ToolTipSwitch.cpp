/*
 * Suppresses tool tips through an event filter on the application object, and unifies the line
 * breaks of hint texts. The filter's pointer is also the state: null means tips are on, so
 * repeating a call changes nothing.
 */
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
        // The filter stops new tips only; one already on screen must be hidden here.
        QToolTip::hideText();
    }
}

bool toolTipsEnabled() { return blocker == nullptr; }

QString shownHint(const QString& hint)
{
    QString out;
    out.reserve(hint.size());
    for (qsizetype i = 0; i < hint.size(); ++i) {
        const QChar c = hint[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            out += QLatin1Char('\n');
            // Only the opposite character completes a break: "\r\n" gives one line break, while
            // "\n\n" stays two.
            const QChar pair = c == QLatin1Char('\n') ? QLatin1Char('\r') : QLatin1Char('\n');
            if (i + 1 < hint.size() && hint[i + 1] == pair)
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}
