// The main window's size setting under a window manager's frame: width and height are the
// outer size, read and written as such, so the window keeps its size from start to start.
#include "window/NeedDisplay.h"
#include "app/IniFile.h"
#include "app/TForm1.h"
#include "support/GameFolder.h"
#include "window/X11Display.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FrameSizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_X_DISPLAY();
        ASSERT_TRUE(tmp.isValid());
        game = tmp.filePath(QStringLiteral("game"));
        app = tmp.filePath(QStringLiteral("app"));
        ASSERT_TRUE(testsupport::makeGameFolder(game));
        QDir().mkpath(app);
    }

    void TearDown() override
    {
        if (form)
            form->FormDestroy();
    }

    void writeSettings(const QByteArray& window)
    {
        QFile ini(app + QStringLiteral("/Reelcaster.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Directories]\r\nq3a_dir=" + game.toUtf8() + "\r\ndemos_dir=" + game.toUtf8() +
                  "/baseq3/demos\r\n[MainWindow]\r\n" + window);
    }

    QSize storedSize() const
    {
        const IniFile ini(app + QStringLiteral("/Reelcaster.ini"));
        return {ini.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("width"), -1),
                ini.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("height"), -1)};
    }

    // One run of the program's window: start-up, shown in a frame of these extents, exit.
    // Returns the outer size it had on screen.
    QSize run(const QMargins& frame)
    {
        form = std::make_unique<TForm1>();
        form->messageBox = [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; };
        form->FormCreate(app);
        form->centreOnDesktop();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        x11test::frameWindow(qgetenv("DISPLAY"), xcb_window_t(form->winId()), frame);
        const QSize frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->frameGeometry().size() - form->size() == frameExtra; }))
            << "the frame extents never reached the window";
        // The window has been fitted to the frame once the outer size it reports is its own.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->outerSize() == form->frameGeometry().size(); }));
        const QSize outer = form->frameGeometry().size();
        form->FormDestroy();
        form.reset();
        return outer;
    }

    QTemporaryDir tmp;
    QString game, app;
    std::unique_ptr<TForm1> form;
};

TEST_F(FrameSizeTest, TheStoredOuterSizeStaysTheSameFromStartToStart)
{
    const QMargins frame(5, 30, 5, 5); // left, top, right, bottom
    writeSettings("width=695\r\nheight=457\r\n");
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        EXPECT_EQ(run(frame), QSize(695, 457));
        EXPECT_EQ(storedSize(), QSize(695, 457));
    }
}

} // namespace
