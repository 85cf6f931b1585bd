// The properties dialog's map music on the real sound server: reused for a demo without
// music, reused again and closed, it fades the music's own stream in and out while the
// system's master volume (the null sink's volume, which the main window read at start-up)
// stays the user's throughout.
#include "SoundServer.h"
#include "WaveImages.h"
#include "media/SoundVol.h"
#include "media/WaveOut.h"
#include "platform/Pump.h"
#include "properties/TPropForm.h"
#include "support/ZipWriter.h"
#include "ui/FormFixture.h"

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

} // namespace
