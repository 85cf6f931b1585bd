// The column chooser opens in the same place every time once a window manager has framed
// it (frame extents given by hand, as in FrameSizeTest): centring its frame put it by its
// client size on the first show, when the frame is not known yet, and lower on later ones.
#include "window/NeedDisplay.h"
#include "app/TForm1.h"
#include "dialogs/TF_ColumnProp.h"
#include "support/GameFolder.h"
#include "window/X11Display.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ColumnChooserPlace, ItOpensWhereItOpenedFirstCentredByItsClientArea)
{
    REELCASTER_NEED_X_DISPLAY();
    QTemporaryDir tmp;
    const QString game = tmp.filePath(QStringLiteral("game"));
    const QString app = tmp.filePath(QStringLiteral("app"));
    ASSERT_TRUE(testsupport::makeGameFolder(game));
    QDir().mkpath(app);
    {
        QFile ini(app + QStringLiteral("/Reelcaster.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Directories]\r\nq3a_dir=" + game.toUtf8() + "\r\ndemos_dir=" + game.toUtf8() + "/baseq3/demos\r\n");
    }
    TForm1 form;
    form.messageBox = [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; };
    form.FormCreate(app);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    TF_ColumnProp* chooser = form.F_ColumnProp;
    const QMargins frame(4, 24, 4, 4); // left, top, right, bottom
    QList<QRect> opened;
    for (int i = 0; i < 3; ++i) {
        chooser->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser));
        QCoreApplication::processEvents();
        opened << chooser->geometry();
        if (i == 0) {
            // Framed by the window manager: from now on its frame is known.
            x11test::frameWindow(qgetenv("DISPLAY"), xcb_window_t(chooser->winId()), frame);
            EXPECT_TRUE(QTest::qWaitFor([&] { return chooser->frameGeometry().size() - chooser->size() == QSize(8, 28); }));
        }
        chooser->hide();
        QCoreApplication::processEvents();
    }
    QRect centred(QPoint(), chooser->size());
    centred.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_EQ(opened.value(0), centred);
    EXPECT_EQ(opened.value(1), centred) << "the second opening moved";
    EXPECT_EQ(opened.value(2), centred) << "the third opening moved";
    form.FormDestroy();
}

} // namespace
