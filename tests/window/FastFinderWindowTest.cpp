// The Fast Finder typed into with the real keyboard, as fast as keys can come: Enter right
// after a name that only another folder holds opens that demo, once the folder it switched
// to shows it; and a message box never hides behind the properties dialog, which stays on
// top of the main window.
#include "window/RealInput.h"
#include "window/X11Display.h"

#include "catalogue/DemoListView.h"
#include "folders/FolderTreeWidget.h"
#include "properties/TPropForm.h"
#include "support/Screenshot.h"
#include "ui/FormFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

class FastFinderWindowTest : public FormFixture {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_REAL_INPUT();
        FormFixture::SetUp();
        writeSilentDemo(QStringLiteral("q3tourney6 xaero"), "q3tourney6");
        writeSilentDemo(QStringLiteral("q3dm17 final"), "q3dm17");
        writeSilentDemo(QStringLiteral("q3tourney3"), "q3tourney3");
        writeSilentDemo(QStringLiteral("q3tourney4 visor"), "q3tourney4");
        writeTree("ROOT\r\nduels\r\n");
        writeNode(QStringLiteral("ROOT"), {"q3tourney6 xaero", "q3dm17 final"});
        writeNode(QStringLiteral("duels"), {"q3tourney4 visor", "q3tourney3"});
        // The music is on, as it is by default: opening the dialog on a demo without music
        // fades the music out, and the window's events are handled meanwhile.
        start("[MainWindow]\r\nleft=0\r\ntop=0\r\nwidth=900\r\nheight=560\r\n"
              "[Fast Selector]\r\nvisible=1\r\n[Global]\r\nplay_sounds=0\r\n");
        form->move(0, 0);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_EQ(form->TreeView1->currentItem()->text(0), QStringLiteral("ROOT"));
        ASSERT_TRUE(realinput::click(form->Edit971->mapToGlobal(form->Edit971->rect().center())));
        ASSERT_TRUE(form->Edit971->hasFocus());
    }

    // A demo whose map has no music.
    void writeSilentDemo(const QString& name, const QByteArray& map)
    {
        demowriter::DemoWriter w;
        w.gameState().server(demowriter::serverInfo(map, 1)).title("Arena of " + map).player(0, "Xaero").noise(200);
        ASSERT_TRUE(w.padTo(20000).writeTo(demos + QLatin1Char('/') + name + QStringLiteral(".dm3")));
    }

    // Types text and Enter while the program handles no events: every key waits in the
    // queue and comes at once, well within the tree's delay before a folder switch.
    void typeFastThenEnter(const QString& text)
    {
        ASSERT_TRUE(realinput::queue({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("0"), text}));
        ASSERT_TRUE(realinput::queue({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->PropForm && form->PropForm->isVisible(); }, 5000))
            << "Enter opened no properties dialog";
        QTest::qWait(800); // the tree's delay and the dialog's fades have passed
    }

    QString currentFolder() const { return form->TreeView1->currentItem()->text(0); }
};

TEST_F(FastFinderWindowTest, EnterRightAfterTypingOpensTheDemoTheWholeTextFindsInItsFolder)
{
    typeFastThenEnter(QStringLiteral("q3tourney3"));
    const QString dir = qEnvironmentVariable("REELCASTER_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        form->PropForm->move(form->width() - 200, 120);
        QTest::qWait(1800); // the map's name has faded in
        EXPECT_TRUE(testsupport::saveScreenshot(form.get(), dir, QStringLiteral("fast-finder-main-window.png")));
        EXPECT_TRUE(testsupport::saveScreenshot(form->PropForm, dir, QStringLiteral("fast-finder-properties.png")));
    }
    EXPECT_EQ(form->PropForm->windowTitle().toStdString(), "Properties of q3tourney3");
    EXPECT_EQ(form->Edit971->text().toStdString(), "q3tourney3");
    EXPECT_EQ(currentFolder().toStdString(), "duels");
    EXPECT_EQ(shown(), (QStringList{"q3tourney3", "q3tourney4 visor"})) << "the Demo List shows the folder the tree shows";
    EXPECT_EQ(selected(), QStringList{"q3tourney3"});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(FastFinderWindowTest, AMessageBoxStandsAboveThePropertiesDialog)
{
    typeFastThenEnter(QStringLiteral("q3dm"));
    TPropForm* dialog = form->PropForm;
    ASSERT_TRUE(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "the dialog keeps above the main window";

    // A message of the main window while the dialog shows: the real box, looked at on the
    // display while it waits for its answer.
    form->messageBox = nullptr;
    xcb_connection_t* c = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    std::vector<uint32_t> transientFor, state;
    std::vector<xcb_window_t> stack;
    xcb_window_t boxWindow = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !QTest::qWaitForWindowExposed(box))
            return;
        look.stop();
        QTest::qWait(100);
        boxWindow = xcb_window_t(box->winId());
        transientFor = x11test::property32(c, boxWindow, "WM_TRANSIENT_FOR");
        state = x11test::property32(c, boxWindow, "_NET_WM_STATE");
        stack = x11test::stackingOrder(c);
        box->done(QMessageBox::Ok);
    });
    look.start(50);
    form->showMessage(QStringLiteral("Not possible to delete files from pk3 archive"));
    ASSERT_NE(boxWindow, 0u) << "no message box showed";

    const auto dialogWindow = uint32_t(dialog->winId());
    EXPECT_EQ(transientFor, std::vector<uint32_t>{dialogWindow}) << "the box belongs to the dialog on top";
    const uint32_t above = x11test::atom(c, "_NET_WM_STATE_ABOVE");
    EXPECT_NE(std::find(state.begin(), state.end(), above), state.end()) << "the box keeps above as the dialog does";
    const auto boxAt = std::find(stack.begin(), stack.end(), boxWindow);
    const auto dialogAt = std::find(stack.begin(), stack.end(), xcb_window_t(dialogWindow));
    ASSERT_NE(boxAt, stack.end());
    ASSERT_NE(dialogAt, stack.end());
    EXPECT_GT(boxAt, dialogAt) << "the box is stacked above the dialog";
    xcb_disconnect(c);
}

} // namespace
