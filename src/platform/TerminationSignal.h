#pragma once
#include <QObject>

class QSocketNotifier;

namespace platform {

// Turns SIGTERM and SIGINT (a session logging out, a service manager, Ctrl+C in a
// terminal) into a Qt signal on the UI thread, so the program can close as if the user
// had closed its window, and write its settings on the way out.
class TerminationSignal : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject* parent = nullptr);
    ~TerminationSignal() override;

signals:
    void requested();

private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
