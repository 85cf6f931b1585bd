#include "app/TForm1.h"
#include "app/TSplashStartForm.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "platform/DirectoryListing.h"
#include "platform/KeyState.h"
#include "platform/Pump.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignal.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

int main(int argc, char** argv)
{
    platform::settleTimeZone();
    QApplication app(argc, argv);
    QApplication::setFont(TForm1::interfaceFont());

    // Only one copy runs at a time; the lock is held until the process ends. Demo files
    // named on the command line ("Open with" of a file manager) go to the running copy.
    const QStringList files = startup::fileArguments(app.arguments(), QDir::currentPath());
    platform::SingleInstance instance(QStringLiteral("Reelcaster.exe"));
    if (instance.alreadyRunning()) {
        if (!files.isEmpty() && platform::sendToRunningInstance(QStringLiteral("Reelcaster"), files, 10000))
            return 0;
        QMessageBox::information(nullptr, QStringLiteral("Reelcaster"),
                                 QStringLiteral("You can not run multiple instances of Reelcaster !"));
        return 0;
    }

    platform::setMessagePump([] { QCoreApplication::processEvents(); });
    app.installEventFilter(new platform::KeyStateTracker(&app));

    const QString appDir = QCoreApplication::applicationDirPath();
    const bool noSplash = settings::ReadNoSplashAtEntry(filePlacesFor(appDir).settingsFile);
    const bool showSplash = startup::splashWanted(noSplash, app.arguments());
    QPointer<TSplashStartForm> splash;
    if (showSplash) {
        splash = new TSplashStartForm;
        splash->showAndDissolve();
    }

    QApplication::setApplicationName(QStringLiteral("Reelcaster"));

    TForm1 form;
    // Files handed over by later copies; those that come during start-up wait for its end.
    platform::InstanceServer handOver(QStringLiteral("Reelcaster"));
    QStringList waiting = files;
    bool started = false;
    QObject::connect(&handOver, &platform::InstanceServer::received, &form, [&](const QStringList& lines) {
        if (!started) {
            waiting += lines;
            return;
        }
        form.raise();
        form.activateWindow();
        form.openDemoFiles(lines);
    });
    form.FormCreate(appDir);
    if (splash)
        splash->finish(); // once its labels have run; the start-up above counts towards that
    form.centreOnDesktop();
    form.show();
    // A termination signal closes the window as the user would; while the program is busy
    // the request waits until it is idle.
    platform::TerminationSignal termination;
    QObject::connect(&termination, &platform::TerminationSignal::requested, &form, &TForm1::closeOnTermination);
    // An end asked for during start-up ("Program terminates now") takes effect now, whatever
    // boxes start-up showed after it.
    if (form.terminateRequested())
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    else
        QTimer::singleShot(0, &form, [&] {
            started = true;
            form.openDemoFiles(waiting);
        });
    const int code = app.exec();
    form.FormDestroy();
    return code;
}
