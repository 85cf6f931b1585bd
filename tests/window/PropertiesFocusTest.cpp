// The properties dialog opened with the mouse takes the keyboard as when opened with Enter,
// so Esc closes it. Real pointer and key events (RealInput.h) on the test display; the
// double-click is queued while the program's thread waits, as a busy program would, so the
// program sees all its events at once.
#include "media/WaveImages.h"
#include "properties/TPropForm.h"
#include "window/RealInput.h"
#include "support/ZipWriter.h"
#include "ui/FormFixture.h"

#include <QGuiApplication>
#include <QTest>
#include <QTreeView>

namespace {

class PropertiesFocusTest : public FormFixture {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_REAL_INPUT();
        FormFixture::SetUp();
    }
    void TearDown() override
    {
        FormFixture::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }


    // The centre of a Demo List row on the screen.
    QPoint rowOnScreen(const QString& caption) const
    {
        QTreeView* view = form->ListView1->detailsView();
        for (int r = 0; r < form->ListView1->rowCount(); ++r)
            if (form->ListView1->model()->row(r).Caption == caption)
                return view->viewport()->mapToGlobal(view->visualRect(form->ListView1->model()->index(r, 0)).center());
        ADD_FAILURE() << caption.toStdString() << " is not in the Demo List";
        return {};
    }
    static void doubleClick(const QPoint& at)
    {
        ASSERT_TRUE(realinput::queue(realinput::moveTo(at) << QStringLiteral("click") << QStringLiteral("--repeat")
                                                           << QStringLiteral("2") << QStringLiteral("--delay")
                                                           << QStringLiteral("0") << QStringLiteral("1")));
    }
};

TEST_F(PropertiesFocusTest, OpenedWithADoubleClickTheDialogTakesTheKeyboardAndEscClosesIt)
{
    writeDemo(QStringLiteral("alpha"));
    writeDemo(QStringLiteral("bravo"));
    ASSERT_TRUE(testsupport::writeDeflatedPak(game + QStringLiteral("/baseq3/pak0.pk3"),
                                 {{"music/fla22k_02.wav", testsupport::plainWave({22050, 2, 16, 1.0}).toStdString()}}));
    start();
    form->Options.PlayMusics = true;
    form->move(20, 20);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // First opened with Enter: the dialog is the active window. Moved aside so that the
    // Demo List's rows can be clicked.
    selectDemos({QStringLiteral("alpha")});
    QTest::keyClick(form->ListView1->detailsView(), Qt::Key_Return);
    TPropForm* d = form->PropForm;
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    d->move(form->frameGeometry().right() + 20, 20);
    QTest::qWait(100);

    // A double-click on another row reuses the dialog; the main window takes the first click.
    doubleClick(rowOnScreen(QStringLiteral("bravo")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->windowTitle() == QLatin1String("Properties of bravo"); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->isActiveWindow(); }, 3000)) << "the main window kept the keyboard";
    // Esc, as the X server gives it to the window with the keyboard.
    QTest::qWait(200);
    ASSERT_TRUE(realinput::queue({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->PropForm.isNull(); }, 3000)) << "Esc did not close the dialog";
}

} // namespace
