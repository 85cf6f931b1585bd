// The start-up splash on a real (offscreen) window: it stays until its labels have run.
#include "app/TSplashStartForm.h"
#include "dialogs/FadingLabel.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

FadingLabel* label(TSplashStartForm* splash, const char* name)
{
    return splash->findChild<FadingLabel*>(QLatin1String(name));
}

// The dissolve alone is shorter than the title's fade and the credit line's after it; the
// splash closes only once both have become fully visible, even when start-up work between
// the dissolve and the close kept events from being processed for a while.
TEST(Splash, ClosesOnlyAfterTheTitleAndTheCreditLineHaveFadedIn)
{
    for (const bool busyStartUp : {false, true}) {
        SCOPED_TRACE(busyStartUp ? "busy start-up" : "quick start-up");
        QPointer<TSplashStartForm> splash = new TSplashStartForm;
        FadingLabel* title = label(splash, "AHMFadingLabel1");
        FadingLabel* credit = label(splash, "AHMFadingLabel2");
        ASSERT_TRUE(title && credit);
        splash->showAndDissolve();
        if (busyStartUp)
            QThread::msleep(1500); // the main window's start-up, no events processed
        splash->finish();
        ASSERT_FALSE(splash.isNull());
        EXPECT_TRUE(splash->labelsDone());
        EXPECT_TRUE(title->totallyShown());
        EXPECT_TRUE(credit->totallyShown());
        EXPECT_FALSE(splash->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(splash.isNull()); // closing frees it
    }
}

// Closed by someone else while it waits for its labels (a window manager's close): the wait
// ends with the window.
TEST(Splash, ClosedWhileWaitingEndsTheWait)
{
    QPointer<TSplashStartForm> splash = new TSplashStartForm;
    splash->showAndDissolve();
    QTimer::singleShot(0, splash, &QWidget::close);
    splash->finish();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

TEST(Splash, NeverShownClosesAtOnce)
{
    QPointer<TSplashStartForm> splash = new TSplashStartForm;
    splash->finish();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

} // namespace
