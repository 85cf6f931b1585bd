// The about box, the picture viewer and the widgets they share: the scrolling credits and
// the cross-fading picture.
#include "FormFixture.h"
#include "dialogs/CrossFadePicture.h"
#include "dialogs/ScrollingCredits.h"
#include "dialogs/TFormAbout.h"
#include "dialogs/TPicForm.h"
#include "platform/BusyCount.h"
#include "platform/Pump.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include <vector>

namespace {

// Replaces the about box's desktop and sound hooks for one test and records the calls in
// the order they came.
struct LinkRecorder {
    std::vector<QString> calls;
    decltype(TFormAbout::OpenUrl) oldOpen = TFormAbout::OpenUrl;
    decltype(TFormAbout::PlaySound) oldSound = TFormAbout::PlaySound;
    LinkRecorder()
    {
        TFormAbout::OpenUrl = [this](const QUrl& url) { calls.push_back(QStringLiteral("open ") + url.toString()); };
        TFormAbout::PlaySound = [this](const QString& pak, const QString& member, bool on) {
            calls.push_back(QStringLiteral("sound %1 %2 %3").arg(pak, member, on ? "on" : "off"));
            return false;
        };
    }
    ~LinkRecorder()
    {
        TFormAbout::OpenUrl = oldOpen;
        TFormAbout::PlaySound = oldSound;
    }
};

QImage filled(int w, int h, QColor c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

} // namespace

// ---------------------------------------------------------------- about box

class AboutBoxTest : public FormFixture {};

TEST_F(AboutBoxTest, MenuOpensOneAboutBoxThatIsForgottenWhenClosed)
{
    start();
    ASSERT_TRUE(form->About1->isEnabled());
    form->About1->trigger();
    QPointer<TFormAbout> first = form->FormAbout;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isModal());
    EXPECT_EQ(first->parent(), form.get());

    form->About1->trigger(); // a second command while open does nothing
    EXPECT_EQ(form->FormAbout, first);
    int boxes = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        boxes += qobject_cast<TFormAbout*>(w) && w->isVisible();
    EXPECT_EQ(boxes, 1);

    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first); // freed on close
    EXPECT_FALSE(form->FormAbout);
    form->About1->trigger(); // and a new one can be opened
    ASSERT_TRUE(form->FormAbout);
    EXPECT_NE(form->FormAbout.data(), nullptr);
    form->FormAbout->close();
}

TEST(AboutBox, WindowCreditsAndLinks)
{
    auto* box = new TFormAbout(QStringLiteral("/nowhere/pak0.pk3"), true);
    QPointer<TFormAbout> guard(box);
    box->show();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Reelcaster 1.2"));
    EXPECT_EQ(box->size(), QSize(567, 426));
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(box->SecretPanel1->geometry(), QRect(0, 0, 567, 405));
    EXPECT_EQ(box->Panel1->geometry(), QRect(0, 405, 567, 21));
    EXPECT_EQ(box->SecretPanel1->stepInterval(), 30);
    EXPECT_EQ(box->SecretPanel1->font().pixelSize(), 19);
    EXPECT_TRUE(box->SecretPanel1->font().bold());
    EXPECT_EQ(box->SecretPanel1->font().family(), QStringLiteral("QUAKE"));
    EXPECT_EQ(box->SecretPanel1->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));

    const QStringList lines = box->SecretPanel1->lines();
    ASSERT_EQ(lines.size(), 17 + 21);
    for (int i = 0; i < 17; ++i)
        EXPECT_TRUE(lines[i].isEmpty()) << i;
    EXPECT_EQ(lines[17], QStringLiteral("REELCASTER "));
    EXPECT_EQ(lines[18], QStringLiteral("VERSION 1.2"));
    EXPECT_EQ(lines[19], QStringLiteral("MAY 2000"));
    EXPECT_EQ(lines[21], TFormAbout::AuthorName);
    EXPECT_EQ(lines[23], TFormAbout::AuthorMail.toUpper());
    EXPECT_EQ(lines[25], QStringLiteral("LOOK AT "));
    EXPECT_EQ(lines[26], TFormAbout::WebDomain.toUpper());
    EXPECT_EQ(lines[27], QStringLiteral("FOR UPDATES"));
    EXPECT_EQ(lines[29], QStringLiteral("THIS PROGRAM "));
    EXPECT_TRUE(lines[30].endsWith(QStringLiteral("AND")));
    EXPECT_EQ(lines[32], QStringLiteral("FOR USE WITH"));
    EXPECT_EQ(lines[34], QStringLiteral("QUAKE III ARENA "));
    for (int i : {20, 22, 24, 28, 31, 33})
        EXPECT_TRUE(lines[i].isEmpty()) << i;
    EXPECT_TRUE(lines.last().isEmpty());

    // The web link on the left, the mail link on the right, both clipped by the bar.
    EXPECT_EQ(box->Label2->geometry(), QRect(0, -4, 281, 40));
    EXPECT_EQ(box->Label1->geometry(), QRect(272, -4, 305, 40));
    EXPECT_EQ(box->Label2->text(), TFormAbout::WebDomain);
    EXPECT_EQ(box->Label1->text(), TFormAbout::AuthorMail);
    EXPECT_EQ(box->Label2->toolTip(), QStringLiteral("current version on ") + TFormAbout::UpdatePage);
    EXPECT_EQ(box->Label1->toolTip(), QStringLiteral("mail to ") + TFormAbout::AuthorMail);
    for (FadingLink* l : {box->Label1, box->Label2}) {
        EXPECT_EQ(l->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(l->level(), 0); // starts hidden
    }
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
}

// Each link plays its sound (whatever the option says, the sound call decides) before it
// opens its address; the option and pak0.pk3 are passed through.
TEST(AboutBox, LinksPlayTheirSoundThenOpenTheirAddress)
{
    struct Case {
        bool playSounds;
        bool mail;
        QString sound;
        QString url;
    };
    const QString mailUrl = QStringLiteral("mailto:") + TFormAbout::AuthorMail
        + QStringLiteral("?cc=&subject=Reelcaster&Body=");
    const std::vector<Case> cases = {
        {true, true, QStringLiteral("sound\\misc\\nightmare.wav"), mailUrl},
        {false, true, QStringLiteral("sound\\misc\\nightmare.wav"), mailUrl},
        {true, false, QStringLiteral("sound\\player\\slash\\taunt.wav"), TFormAbout::UpdatePage},
        {false, false, QStringLiteral("sound\\player\\slash\\taunt.wav"), TFormAbout::UpdatePage},
    };
    for (const Case& c : cases) {
        LinkRecorder rec;
        TFormAbout box(QStringLiteral("/game/baseq3/pak0.pk3"), c.playSounds);
        box.setAttribute(Qt::WA_DeleteOnClose, false);
        box.show();
        QTest::mouseClick(c.mail ? box.Label1 : box.Label2, Qt::LeftButton, {}, QPoint(100, 10));
        ASSERT_EQ(rec.calls.size(), 2u) << c.url.toStdString();
        EXPECT_EQ(rec.calls[0], QStringLiteral("sound /game/baseq3/pak0.pk3 %1 %2")
                                    .arg(c.sound, c.playSounds ? "on" : "off"));
        EXPECT_EQ(QUrl(rec.calls[1].mid(5)), QUrl(c.url));
    }
}

// A missing pak0.pk3 plays nothing, quietly, and the link still opens.
TEST(AboutBox, MissingPakStillOpensTheLink)
{
    std::vector<QUrl> opened;
    const auto oldOpen = TFormAbout::OpenUrl;
    TFormAbout::OpenUrl = [&](const QUrl& url) { opened.push_back(url); };
    {
        TFormAbout box(QStringLiteral("/nonexistent/pak0.pk3"), true);
        box.setAttribute(Qt::WA_DeleteOnClose, false);
        box.Label2Click();
        box.Label1Click();
    }
    TFormAbout::OpenUrl = oldOpen;
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl(TFormAbout::UpdatePage));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
}

// The links keep fading in and out; each fade-out of the web link moves both to the next
// colour of red, blue, yellow, green and back to red.
TEST(AboutBox, LinkColoursCycleOncePerFadeOutOfTheWebLink)
{
    TFormAbout box(QString(), false);
    box.setAttribute(Qt::WA_DeleteOnClose, false);
    const std::vector<QColor> expected = {Qt::blue, Qt::yellow, Qt::green, Qt::red, Qt::blue};
    EXPECT_EQ(box.Label2->color(), QColor(Qt::red));
    for (const QColor& next : expected) {
        int maxLevel = 0;
        // One full cycle: up to fully shown and back to hidden.
        for (int i = 0; i < 2 * FadingLink::Steps; ++i) {
            box.Label2->step();
            maxLevel = std::max(maxLevel, box.Label2->level());
        }
        EXPECT_EQ(maxLevel, FadingLink::Steps);
        EXPECT_EQ(box.Label2->level(), 0);
        EXPECT_EQ(box.Label2->color(), next);
        EXPECT_EQ(box.Label1->color(), next);
        EXPECT_EQ(box.Label1->level(), 0);
    }
    // Any colour outside the cycle is followed by red.
    EXPECT_EQ(TFormAbout::nextLinkColor(QColor(12, 34, 56)), QColor(Qt::red));
}

// ---------------------------------------------------------------- scrolling credits

TEST(ScrollingCredits, LinesMoveUpAndStartOverAfterTheLast)
{
    ScrollingCredits credits;
    credits.resize(200, 100);
    credits.setLines({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QPixmap glyph(10, 20);
    glyph.fill(Qt::red);
    credits.setGlyph(glyph);
    const int top0 = credits.lineTop(0);
    EXPECT_EQ(top0, 100 + 20); // enters below the panel, under the glyph
    for (int i = 0; i < 7; ++i)
        credits.step();
    EXPECT_EQ(credits.lineTop(0), top0 - 7);
    EXPECT_EQ(credits.lineTop(1) - credits.lineTop(0), credits.lineTop(2) - credits.lineTop(1));

    // Runs until the block has fully left the top, then starts over below the panel.
    const int travel = 100 + credits.blockHeight();
    while (credits.offset() != 0)
        credits.step();
    EXPECT_EQ(credits.lineTop(0), top0);
    int steps = 0;
    do {
        credits.step();
        ++steps;
        if (credits.offset() == travel) {
            EXPECT_EQ(credits.lineTop(3), 0); // the bottom of the last line at the top edge
        }
    } while (credits.offset() != 0);
    EXPECT_EQ(steps, travel + 1);
}

TEST(ScrollingCredits, ScrollsByItsTimerWhileShown)
{
    ScrollingCredits credits;
    credits.resize(100, 50);
    credits.setLines({QStringLiteral("X")});
    credits.setStepInterval(1);
    credits.show();
    // Waits for progress, not for a time: the timer advances the panel by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return credits.offset() >= 3; }));
    credits.hide();
    const int stopped = credits.offset();
    QTest::qWait(20);
    EXPECT_EQ(credits.offset(), stopped);
}

// ---------------------------------------------------------------- cross-fading picture

TEST(CrossFadePicture, FadeRaisesBusyCountAndEndsOnTheNewPicture)
{
    BusyCount = 0;
    CrossFadePicture pic;
    pic.resize(64, 64);
    pic.setPicture(filled(64, 64, Qt::red));
    pic.show();
    std::vector<int> busyDuringFrames;
    std::vector<qreal> progress;
    QObject::connect(&pic, &CrossFadePicture::frameShown, [&] {
        busyDuringFrames.push_back(BusyCount);
        progress.push_back(pic.progress());
    });
    int pumped = 0;
    platform::setMessagePump([&] {
        ++pumped;
        QCoreApplication::processEvents();
    });
    pic.fadeTo(filled(64, 64, Qt::blue), 60);
    platform::setMessagePump({});

    EXPECT_EQ(BusyCount, 0);
    ASSERT_FALSE(busyDuringFrames.empty());
    for (int b : busyDuringFrames)
        EXPECT_EQ(b, 1);
    EXPECT_GT(pumped, 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_FALSE(pic.fading());
    EXPECT_EQ(pic.picture().pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(pic.grab().toImage().pixelColor(32, 32), QColor(Qt::blue));
}

// During a fade every frame is a blend of the two pictures whose shares add up to the whole
// (no darkening in the middle); a picture asked for during a fade takes the fade over and
// the fade ends on it.
TEST(CrossFadePicture, FramesBlendAndANewerPictureTakesOver)
{
    BusyCount = 0;
    CrossFadePicture pic;
    pic.resize(16, 16);
    pic.setPicture(filled(16, 16, Qt::red));
    pic.show();
    int frames = 0;
    bool replaced = false;
    QObject::connect(&pic, &CrossFadePicture::frameShown, [&] {
        const qreal t = pic.progress();
        if (t > 0.05 && t < 0.95) {
            ++frames;
            const QColor c = pic.grab().toImage().pixelColor(8, 8);
            const int sum = c.red() + c.green() + c.blue();
            const int mixed = (c.red() > 5) + (c.green() > 5) + (c.blue() > 5);
            EXPECT_NEAR(sum, 255, 12) << "at " << t;
            EXPECT_EQ(mixed, 2) << "at " << t;
        }
        if (t > 0.5 && !replaced) {
            replaced = true;
            pic.fadeTo(filled(16, 16, Qt::green), 200); // takes over the running fade
            EXPECT_EQ(BusyCount, 1);                     // no second guard
        }
    });
    pic.fadeTo(filled(16, 16, Qt::blue), 300);
    EXPECT_TRUE(replaced);
    EXPECT_GT(frames, 0);
    EXPECT_EQ(BusyCount, 0);
    EXPECT_EQ(pic.picture().pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(pic.grab().toImage().pixelColor(8, 8), QColor(Qt::green));
}

// ---------------------------------------------------------------- picture viewer

TEST(PicForm, SizesToThePictureAndClosesOnAClick)
{
    struct Case {
        QSize picture;
        QSize client;
    };
    for (const Case& c : {Case{{640, 480}, {652, 492}}, Case{{129, 300}, {141, 312}}}) {
        QImage shot = filled(c.picture.width(), c.picture.height(), Qt::darkCyan);
        shot.setPixelColor(0, 0, Qt::yellow);
        auto* form = new TPicForm(shot);
        QPointer<TPicForm> guard(form);
        form->show();
        EXPECT_EQ(form->size(), c.client);
        EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(form->Panel1->geometry(), QRect(QPoint(0, 0), c.client));
        EXPECT_EQ(form->Panel1->lineWidth(), 3);
        EXPECT_EQ(form->Image1->geometry(), QRect(QPoint(5, 5), c.picture));
        EXPECT_EQ(form->Image1->cursor().shape(), Qt::PointingHandCursor);
        // The picture is shown at full size, unscaled.
        const QImage shown = form->Image1->grab().toImage();
        EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::yellow));
        EXPECT_EQ(shown.pixelColor(c.picture.width() - 1, c.picture.height() - 1), QColor(Qt::darkCyan));

        QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(10, 10));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(guard);
        delete guard.data();
    }
}

namespace {

// REELCASTER_SCREENSHOT_DIR=<dir> with QT_QPA_PLATFORM=xcb and DISPLAY set writes about-box.png:
// the box with its credits scrolled a few lines in and both links shown.
TEST(AboutBox, Screenshot)
{
    const QString dir = qEnvironmentVariable("REELCASTER_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set REELCASTER_SCREENSHOT_DIR to write the screenshot";
    LinkRecorder recorder;
    auto* box = new TFormAbout(QStringLiteral("/nowhere/pak0.pk3"), false);
    QPointer<TFormAbout> guard(box);
    box->move(100, 100);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QTest::qWait(24000); // the credits have scrolled up into the window and the links faded in
    ASSERT_TRUE(testsupport::saveScreenshot(box, dir, QStringLiteral("about-box.png")));
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
