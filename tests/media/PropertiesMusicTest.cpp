// The properties dialog's map music on the real sound server: reused for a demo without
// music, reused again and closed, it fades the music's own stream in and out while the
// system's master volume (the null sink's volume, which the main window read at start-up)
// stays the user's throughout.
#include "SoundServer.h"
#include "WaveImages.h"
#include "media/SoundVol.h"
#include "media/WaveOut.h"
#include "platform/Pump.h"
#include "app/StatusPanels.h"
#include "properties/TPropForm.h"
#include "support/ZipWriter.h"
#include "ui/FormFixture.h"

#include <QDir>
#include <QProcess>
#include <QSlider>
#include <QThread>

#include <cmath>
#include <vector>

using namespace testsupport;

namespace {

class PropertiesMusicTest : public FormFixture {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_SOUND_SERVER();
        FormFixture::SetUp();
        setMixerDevice(QStringLiteral("default"), QStringLiteral("Master"));
        saved_ = GetMasterVolume(0);
        MusicPlaying = FadingOut = FadingIn = false;
        // Every pumped message notes the mixer and the music's volume (as a level on the
        // mixer's scale) when they changed.
        platform::setMessagePump([this] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
            const int master = GetMasterVolume(0);
            if (masters_.empty() || masters_.back() != master)
                masters_.push_back(master);
            const int music = int(std::lround(std::cbrt(waveout::musicVolume()) * UserVolume));
            if (music == 1)
                musicSilent_ = true;
        });
    }
    void TearDown() override
    {
        FormFixture::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waveout::stop();
        StopSoundTimer();
        waveout::setMusicVolume(1.0);
        platform::setMessagePump({});
        if (saved_ >= 0)
            SetMasterVolume(0, std::uint16_t(saved_));
        pumpUntil([] { return sinkInputCount() == 0; });
    }

    void writeMusicDemo(const QString& name, const QByteArray& music)
    {
        demowriter::DemoWriter w;
        w.gameState().server(demowriter::serverInfo("q3dm1", 0));
        if (!music.isEmpty())
            w.music(music);
        ASSERT_TRUE(w.padTo(2000).writeTo(demos + QLatin1Char('/') + name + QStringLiteral(".dm3")));
    }
    TPropForm* open(const QString& caption)
    {
        selectDemos({caption});
        form->Properties1Click();
        return form->PropForm;
    }
    static void finishFade()
    {
        while (SoundTimerActive())
            platform::pumpMessages();
    }

    int saved_ = -1;
    std::vector<int> masters_;
    bool musicSilent_ = false;
};

TEST_F(PropertiesMusicTest, TheDialogFadesItsOwnMusicAndLeavesTheSystemsVolumeToTheUser)
{
    writeMusicDemo(QStringLiteral("tune"), "music/intro.wav music/tune.wav");
    writeMusicDemo(QStringLiteral("quiet"), {});
    ASSERT_TRUE(writeDeflatedPak(game + QStringLiteral("/baseq3/pak0.pk3"),
                                 {{"music/tune.wav", plainWave({22050, 2, 16, 1.0}).toStdString()}}));
    SetMasterVolume(0, 40000); // the user's volume
    const int sink = sinkVolume();
    start();
    ASSERT_EQ(UserVolume, 40000);
    form->Options.PlayMusics = true;

    // The music fades in at full volume.
    TPropForm* d = open(QStringLiteral("tune"));
    ASSERT_NE(d, nullptr);
    finishFade();
    EXPECT_TRUE(waveout::playing());
    EXPECT_TRUE(MusicPlaying);
    EXPECT_DOUBLE_EQ(waveout::playingVolume(), 1.0);

    // Reused for a demo without music: the music fades out and stops; the desktop's sound
    // stays where the user put it while the dialog shows that demo.
    masters_.clear();
    EXPECT_EQ(open(QStringLiteral("quiet")), d);
    EXPECT_TRUE(musicSilent_) << "the music did not fade out";
    EXPECT_FALSE(waveout::playing());
    EXPECT_FALSE(MusicPlaying);
    EXPECT_EQ(GetMasterVolume(0), 40000);
    EXPECT_EQ(sinkVolume(), sink);

    // Reused for music again, then closed.
    musicSilent_ = false;
    EXPECT_EQ(open(QStringLiteral("tune")), d);
    EXPECT_TRUE(waveout::playing());
    d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form->PropForm.isNull());
    EXPECT_TRUE(musicSilent_) << "closing did not fade the music out";
    EXPECT_FALSE(waveout::playing());
    EXPECT_EQ(masters_, std::vector<int>{40000}) << "the master volume moved";
    EXPECT_EQ(sinkVolume(), sink);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

// A desktop without any sound (no sound server, so no mixer and no output): start-up leaves
// one notice in the status bar and disables the volume slider; the properties dialog of a
// demo with music, opened twice and closed, shows no box and runs no fade. Runs in a child
// process whose sound server cannot be reached (the next test).
class NoSoundDesktop : public FormFixture {};

TEST_F(NoSoundDesktop, GetsOneNoticeADisabledSliderAndNoBoxes)
{
    if (qEnvironmentVariableIsEmpty("REELCASTER_EXPECT_NO_SOUND_SERVER"))
        GTEST_SKIP() << "runs in a child process of NoSoundDesktopChild.HasNoSoundServer";
    setMixerDevice(QStringLiteral("default"), QStringLiteral("Master")); // the real one, which is not there
    demowriter::DemoWriter w;
    w.gameState().server(demowriter::serverInfo("q3dm1", 0));
    w.music("music/intro.wav music/tune.wav");
    ASSERT_TRUE(w.padTo(2000).writeTo(demos + QStringLiteral("/tune.dm3")));
    ASSERT_TRUE(writeDeflatedPak(game + QStringLiteral("/baseq3/pak0.pk3"),
                                 {{"music/tune.wav", plainWave({22050, 2, 16, 1.0}).toStdString()}}));
    start();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(form->TrackBar1->isEnabled());
    EXPECT_EQ(form->StatusBar1->text(2).toStdString(), "No sound on this desktop");
    EXPECT_EQ(form->StatusBar1->toolTip().toStdString(),
              "No sound on this desktop (no sound server or sound card): sounds and music are off.");
    EXPECT_EQ(form->TrackBar1->toolTip(), form->StatusBar1->toolTip());
    EXPECT_FALSE(SoundPresent);
    form->Options.PlayMusics = true;
    form->Options.PlaySounds = true;
    for (int i = 0; i < 2; ++i) {
        selectDemos({QStringLiteral("tune")});
        form->Properties1Click();
        ASSERT_TRUE(form->PropForm);
        EXPECT_FALSE(SoundTimerActive()) << "a fade runs";
    }
    form->PropForm->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form->PropForm.isNull());
    EXPECT_FALSE(waveout::playing());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST(NoSoundDesktopChild, HasNoSoundServer)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("REELCASTER_EXPECT_NO_SOUND_SERVER"), QStringLiteral("1"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/reelcaster-no-server"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath() + QStringLiteral("/reelcaster-no-such-runtime"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NoSoundDesktop.GetsOneNoticeADisabledSliderAndNoBoxes")});
    ASSERT_TRUE(child.waitForFinished(120000)) << child.errorString().toStdString();
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
