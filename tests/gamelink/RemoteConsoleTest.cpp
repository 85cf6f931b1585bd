// The remote console with a game listening on its command pipe (or none): what it logs and
// what reaches the game.
#include "GameLinkSupport.h"
#include "app/TForm1.h"
#include "playlist/TForm2.h"
#include "playlist/q3a_control.h"

#include <QAction>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace gamelink;

namespace {

const QString Opening = "The Second Q3A Console, Reelcaster 1.2";
const QString NotRunning = "Quake III Arena is not running yet.";

// The game is played by a PipeReader in this same process, so what the console sends can be read
// back at once, without waiting. Tests choose whether the game listens before or after the console
// opens.
class RemoteConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        base = tmp.filePath("baseq3");
        q3a_control::SetPipeFolders({base});
    }
    void TearDown() override
    {
        // The QPointer turns null when the form is destroyed, so this is harmless after a test
        // that deleted the form itself or never opened one.
        delete form;
        q3a_control::SetPipeFolders({});
    }

    void startGame()
    {
        game = std::make_unique<PipeReader>(base + "/reelcaster.pipe");
        ASSERT_TRUE(game->ok());
    }
    // The old form is not deleted here: a test that opens a second one has to delete the first.
    void open()
    {
        form = new TForm2;
        form->show();
    }
    // Reading empties the pipe, so each call gives only the commands since the last one. It needs
    // startGame() first, as game is null until then.
    QStringList sent() { return QString::fromUtf8(game->take()).split('\n', Qt::SkipEmptyParts); }

    QTemporaryDir tmp;
    QString base;
    std::unique_ptr<PipeReader> game;
    QPointer<TForm2> form;
};

} // namespace

TEST_F(RemoteConsole, ShowingItGreetsAndSaysWhenTheGameIsNotRunning)
{
    open();
    EXPECT_EQ(form->logLines(), (QStringList{Opening, NotRunning}));
    // The second form is made only once the game listens, because the log line about the game is
    // written when the form is shown.
    delete form;
    startGame();
    open();
    EXPECT_EQ(form->logLines(), (QStringList{Opening}));
}

TEST_F(RemoteConsole, SpeedButtonsSendTimescaleStepsWithAPointInAnyLocale)
{
    // A default-made QLocale copies the current default, kept here to be put back at the end.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // a comma locale
    startGame();
    // arg() replaces both %1 marks at once: "1.1" gives "set timescale 1.1; echo 1.1".
    auto cmd = [](const char* t) { return QStringLiteral("set timescale %1; echo %1").arg(QLatin1String(t)); };
    struct Case {
        const char* name;
        QString presses; // d decrease, i increase, s slow, n normal, f fast
        QStringList expected;
    };
    // A new console starts at 1.0. Steps add or take 0.1, and the other buttons set a fixed value
    // to step from: "fnd" goes to 2.5, to 1.0, then to 0.9. Ten decreases must read "0.0" without
    // a minus sign, and the eleventh goes on to -0.1.
    const Case cases[] = {
        {"increase three times", "iii", {cmd("1.1"), cmd("1.2"), cmd("1.3")}},
        {"slow, then increase", "si", {cmd("0.4"), cmd("0.5")}},
        {"fast forward, normal, decrease", "fnd", {cmd("2.5"), cmd("1.0"), cmd("0.9")}},
        {"decrease eleven times: through zero to below it", "ddddddddddd",
         {cmd("0.9"), cmd("0.8"), cmd("0.7"), cmd("0.6"), cmd("0.5"), cmd("0.4"), cmd("0.3"), cmd("0.2"),
          cmd("0.1"), cmd("0.0"), cmd("-0.1")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The timescale belongs to the form, so each case needs a new one to start from 1.0 again.
        open();
        for (QChar p : c.presses) {
            QToolButton* b = p == 'd' ? form->SpeedButton5 : p == 'i' ? form->SpeedButton4
                           : p == 's' ? form->SpeedButton3 : p == 'n' ? form->SpeedButton2 : form->SpeedButton1;
            b->click();
        }
        EXPECT_EQ(form->logLines(), QStringList{Opening} + c.expected);
        EXPECT_EQ(sent(), c.expected);
        delete form;
    }
    // Steps have no bound: far above 10 the number still has one decimal.
    EXPECT_EQ(TForm2::speedCommand(1.0 + 95 * 0.1), cmd("10.5"));
    // An ASSERT failing in this test's body would skip this line and leave the German locale to
    // later tests; the checks above are EXPECTs, which carry on.
    QLocale::setDefault(before);
}

TEST_F(RemoteConsole, WithoutAGameEveryActionLogsThatItIsNotRunning)
{
    open();
    form->SpeedButton4->click();
    form->SpeedButton3->click();
    QTest::keyClicks(form->Edit1, "abcde");
    QTest::keyClick(form->Edit1, Qt::Key_Shift); // types no character: no line
    // One line on show, two for the buttons and five for the letters make eight. Shift would have
    // made it nine.
    EXPECT_EQ(form->logLines(), QStringList{Opening} + QStringList(1 + 2 + 5, NotRunning)) << "on show, per button, per key";
    EXPECT_EQ(form->Edit1->text(), "exec vrk_demolistabcde") << "the keys still reach the box";

    // The failed steps left the console's timescale alone.
    startGame();
    // Had the failed presses counted, the timescale would stand at 0.4 and this step would send
    // 0.5. It sends 1.1, one step from the untouched 1.0.
    form->SpeedButton4->click();
    EXPECT_EQ(sent(), QStringList{"set timescale 1.1; echo 1.1"});
}

TEST_F(RemoteConsole, EnterSendsTheCommandLineAndKeepsIt)
{
    startGame();
    open();
    // The spy watches the box's own signal, which would fire if the key press were passed on to
    // it.
    QSignalSpy returns(form->Edit1, &QLineEdit::returnPressed);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(sent(), QStringList{"exec vrk_demolist"});
    EXPECT_EQ(form->logLines(), (QStringList{Opening, "exec vrk_demolist"}));
    EXPECT_EQ(form->Edit1->text(), "exec vrk_demolist");
    EXPECT_EQ(returns.count(), 0) << "Enter is swallowed";

    // The sent text stays in the box, so it is selected for the typing to replace it.
    form->Edit1->selectAll();
    QTest::keyClicks(form->Edit1, "echo hi");
    // Still the greeting and the first command. With a game listening, typing logs nothing, unlike
    // the case without one.
    EXPECT_EQ(form->logLines().size(), 2) << "other keys are the box's alone";
    QTest::keyClick(form->Edit1, Qt::Key_Enter);
    EXPECT_EQ(sent(), QStringList{"echo hi"});
}

// A command line longer than the game takes in one piece (4,095 bytes and the line feed) is
// not sent at all, and the log says so; the next command reaches the game whole.
TEST_F(RemoteConsole, ACommandTooLongForOnePieceIsRefusedInTheLog)
{
    startGame();
    open();
    // "echo " is 5 bytes and the 4,090 letters make it 4,095, the longest command that is
    // accepted.
    const QString longest = "echo " + QString(4090, 'L');
    // The last letter of the second text is one character but two bytes in UTF-8, so its expected
    // 4,097 shows that bytes are counted, not characters.
    for (const QString& text : {longest + "L", longest + QString::fromUtf8("\u00e9")}) { // 4,096 and 4,097 bytes
        form->Edit1->setText(text);
        QTest::keyClick(form->Edit1, Qt::Key_Return);
    }
    form->Edit1->setText(longest);
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    form->Edit1->setText("exec vrk_demolist.cfg");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_EQ(form->logLines(),
              (QStringList{Opening, "Not sent: the command has 4096 bytes, the game takes at most 4095 in one piece.",
                           "Not sent: the command has 4097 bytes, the game takes at most 4095 in one piece.", longest,
                           "exec vrk_demolist.cfg"}));
    // The accepted lines come to 4,096 and 22 bytes with their line feeds, more than take() reads
    // at once, so its loop has to run on until the pipe is empty.
    EXPECT_EQ(sent(), (QStringList{longest, "exec vrk_demolist.cfg"}));
    // The link refuses the line by itself, not only through the form, and the empty pipe below
    // shows that no part of it was written.
    EXPECT_EQ(q3a_control::SendToGameConsole(longest + "L"), q3a_control::Sent::TooLong);
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(RemoteConsole, TheMenuOpensOneConsoleThatStartsAfreshEachTime)
{
    startGame();
    QTemporaryDir app;
    auto main = std::make_unique<TForm1>();
    main->Paths.BaseDir = base;
    // With the folders cleared, the game can be found only if the menu action sets them from
    // BaseDir.
    q3a_control::SetPipeFolders({});
    ASSERT_TRUE(main->Q3ARemoteControl1->isEnabled());

    main->Q3ARemoteControl1->trigger();
    QPointer<TForm2> first = main->Form2;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), nullptr) << "a window of its own, owned by no other";
    EXPECT_EQ(first->logLines(), QStringList{Opening}) << "the menu points the link at the game folder";
    first->SpeedButton4->click();
    // The step before left a second log line, so a console made anew or reset by this trigger
    // would show in the count below.
    main->Q3ARemoteControl1->trigger();
    EXPECT_EQ(main->Form2, first) << "at most one";
    EXPECT_EQ(first->logLines().size(), 2);

    first->close();
    // The form is deleted by a posted event, and no event loop runs here to deliver it, so it is
    // sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "closing destroys it";
    EXPECT_FALSE(main->Form2);

    main->Q3ARemoteControl1->trigger();
    ASSERT_TRUE(main->Form2);
    EXPECT_EQ(main->Form2->logLines(), QStringList{Opening});
    main->Form2->SpeedButton4->click();
    // Nothing was read from the pipe before, so this holds the clicks of both consoles. Had the
    // second kept the first one's timescale, it would have sent 1.2.
    EXPECT_EQ(sent(), (QStringList{"set timescale 1.1; echo 1.1", "set timescale 1.1; echo 1.1"}));

    QPointer<TForm2> open = main->Form2;
    // The console has no parent, so Qt's ownership does not delete it along with the main window;
    // the main window has to see to it.
    main.reset();
    EXPECT_FALSE(open) << "it lives no longer than the main window";
}

TEST_F(RemoteConsole, AnOpenConsoleDoesNotKeepTheProgramRunning)
{
    QWidget mainWindow;
    mainWindow.show();
    open();
    // The main window closes inside the program's event loop; the loop ends by itself unless
    // another window holds it (then the fallback ends it with 2).
    QTimer::singleShot(0, &mainWindow, &QWidget::close);
    // Without this a console that holds the loop would hang the test run instead of failing it.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(2); });
    // Qt ends the loop when the last window that counts for quitting closes, so the console, still
    // open here, must not be one that counts.
    EXPECT_EQ(QCoreApplication::exec(), 0) << "closing the main window ends the program, console or not";
}
