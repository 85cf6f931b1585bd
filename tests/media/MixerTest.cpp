// The master volume on the real mixer (ALSA "default" -> PulseAudio's null sink), and the
// fades of map music, which ramp the music's own volume and leave the mixer alone: both are
// read back after every pumped message. A music volume is noted as the fade level it stands
// for (its cube root times UserVolume), so the ramps read as levels on the mixer's scale.
#include "SoundServer.h"
#include "media/SoundVol.h"
#include "media/WaveOut.h"
#include "platform/Pump.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_SOUND_SERVER();
        setMixerDevice(QStringLiteral("default"), QStringLiteral("Master"));
        saved_ = GetMasterVolume(0);
        UserVolume = 0;
        FadeVolume = 0;
        FadingOut = FadingIn = MusicPlaying = false;
        // The pump of the fades' waits: run pending messages, then note the mixer's level
        // whenever it changed.
        platform::setMessagePump([this] {
            ++pumps_;
            if (pumps_ > 4000)
                throw std::runtime_error("the fade's wait does not end");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
            if (onPump_)
                onPump_();
            note();
        });
    }
    void TearDown() override
    {
        StopSoundTimer();
        platform::setMessagePump({});
        waveout::setMusicVolume(1.0);
        setMixerDevice(QStringLiteral("default"), QStringLiteral("Master"));
        if (saved_ >= 0)
            SetMasterVolume(0, std::uint16_t(saved_));
    }

    // The music's level on the mixer's scale.
    static int musicLevel() { return int(std::lround(std::cbrt(waveout::musicVolume()) * UserVolume)); }
    void note()
    {
        const int level = musicLevel();
        if (levels_.empty() || levels_.back() != level)
            levels_.push_back(level);
        if (!mixerBroken_) {
            const int master = GetMasterVolume(0);
            if (masters_.empty() || masters_.back() != master)
                masters_.push_back(master);
        }
    }
    // Starts the record with the mixer and the music at a level no fade writes.
    void startRecord()
    {
        SetMasterVolume(0, 777);
        waveout::setMusicVolume(std::pow(777.0 / UserVolume, 3));
        levels_.clear();
        masters_.clear();
        pumps_ = 0;
        note();
    }
    // Lets the timer finish the fade it runs, recording.
    void finishFade()
    {
        while (SoundTimerActive())
            platform::pumpMessages();
    }

    int saved_ = -1;
    int pumps_ = 0;
    std::vector<int> levels_;  // the music's
    std::vector<int> masters_; // the mixer's
    bool mixerBroken_ = false;
    std::function<void()> onPump_;
};

const std::vector<int> Untouched{777};

TEST_F(MixerTest, WritesReadBackOnEveryChannelOfTheSink)
{
    struct Case {
        int volume;
        int sinkRaw; // PulseAudio's own units, 0..65536
    };
    const Case cases[] = {{9363, 9363}, {1, 1}, {0, 0}, {13000, 13000}, {32768, 32769}, {65535, 65536}};
    for (const Case& c : cases) {
        SetMasterVolume(0, std::uint16_t(c.volume));
        const QList<int> channels = testsupport::sinkChannelVolumes();
        ASSERT_FALSE(channels.isEmpty());
        for (int v : channels)
            EXPECT_EQ(v, c.sinkRaw) << "written " << c.volume;
        EXPECT_EQ(GetMasterVolume(0), c.volume);
    }
}

TEST_F(MixerTest, AMissingMixerRaisesTheErrorTextsWithTheAlsaNumber)
{
    struct Case {
        QString device, element;
    };
    const Case cases[] = {{QStringLiteral("default"), QStringLiteral("NoSuchControl")},
                          {QStringLiteral("hw:97"), QStringLiteral("Master")}};
    for (const Case& c : cases) {
        setMixerDevice(c.device, c.element);
        try {
            GetMasterVolume(0);
            ADD_FAILURE() << "no error from " << c.device.toStdString();
        } catch (const MixerError& e) {
            EXPECT_GT(e.code(), 0);
            EXPECT_EQ(QString::fromLocal8Bit(e.what()),
                      QStringLiteral("GetMasterVolume failure, multimedia system error #%1").arg(e.code()));
        }
        try {
            SetMasterVolume(0, 5000);
            ADD_FAILURE() << "no error from " << c.device.toStdString();
        } catch (const MixerError& e) {
            EXPECT_EQ(QString::fromLocal8Bit(e.what()),
                      QStringLiteral("SetMasterVolume failure, multimedia system error #%1").arg(e.code()));
        }
    }
    setMixerDevice(QStringLiteral("default"), QStringLiteral("Master"));
    EXPECT_EQ(testsupport::sinkVolume() >= 0, true);
}

TEST_F(MixerTest, FadeInToTheAudibleLevelWritesFourStepsAndEndsItsWaitThere)
{
    UserVolume = 13000;
    startRecord();
    FadeVolumeIn();
    EXPECT_EQ(FadeVolume, 13000);
    EXPECT_FALSE(SoundTimerActive());
    EXPECT_TRUE(MusicPlaying);
    EXPECT_TRUE(FadingIn);
    EXPECT_FALSE(FadingOut);
    // The ramp counts from 1; its first write is the first step (a fade-in after a
    // fade-out finds the music at 1 already).
    EXPECT_EQ(levels_, (std::vector<int>{777, 4001, 8001, 12001, 13000}));
    EXPECT_EQ(masters_, Untouched) << "a fade moved the system's master volume";
}

TEST_F(MixerTest, FadeInToFullVolumeReturnsAtTheAudibleLevelAndTheTimerGoesOn)
{
    UserVolume = 65535;
    startRecord();
    FadeVolumeIn();
    // The wait ends once the ramp passed 13000: 1, 4001, 8001, 12001, 16001.
    EXPECT_EQ(FadeVolume, 16001);
    EXPECT_TRUE(SoundTimerActive());
    EXPECT_TRUE(MusicPlaying);
    finishFade();
    std::vector<int> expected{777};
    for (int v = 4001; v < 65535; v += 4000)
        expected.push_back(v);
    expected.push_back(65535);
    EXPECT_EQ(levels_, expected);
    EXPECT_EQ(expected.size(), 1u + 17u); // 17 steps
    EXPECT_EQ(masters_, Untouched);
    EXPECT_DOUBLE_EQ(waveout::musicVolume(), 1.0);
}

TEST_F(MixerTest, FadeOutFromFullVolumeTakesSeventeenSteps)
{
    UserVolume = 65535;
    MusicPlaying = true;
    FadingIn = true;
    startRecord();
    FadeVolumeOut();
    EXPECT_EQ(FadeVolume, 1);
    EXPECT_FALSE(SoundTimerActive());
    EXPECT_FALSE(FadingOut);
    EXPECT_FALSE(FadingIn);
    EXPECT_FALSE(MusicPlaying);
    std::vector<int> expected{777};
    for (int v = 65535 - 4000; v > 1; v -= 4000)
        expected.push_back(v);
    expected.push_back(1);
    EXPECT_EQ(levels_, expected);
    EXPECT_EQ(expected.size() - 1, 17u);
    EXPECT_EQ(masters_, Untouched) << "a fade moved the system's master volume";
    EXPECT_LT(waveout::musicVolume(), 1e-12) << "silent at the end";
}

TEST_F(MixerTest, QuietUserVolumes)
{
    // Below 13000 there is no fade-in: the music plays at the user's volume at once (after a
    // fade-out too); the fade-out ends after one step at 1.
    UserVolume = 3000;
    startRecord();
    FadeVolumeIn();
    EXPECT_FALSE(SoundTimerActive());
    EXPECT_FALSE(FadingIn);
    EXPECT_FALSE(MusicPlaying);
    EXPECT_DOUBLE_EQ(waveout::musicVolume(), 1.0);
    note();

    FadeVolumeOut();
    FadeVolumeIn();
    note();
    EXPECT_EQ(levels_, (std::vector<int>{777, 3000, 1, 3000}));
    EXPECT_EQ(masters_, Untouched);
}

TEST_F(MixerTest, AFadeStartedDuringAnotherFadesWaitEndsBothWaits)
{
    struct Case {
        const char* name;
        bool outerIsOut;
    };
    for (const Case c : {Case{"fade-in during a fade-out", true}, Case{"fade-out during a fade-in", false}}) {
        SCOPED_TRACE(c.name);
        UserVolume = 65535;
        startRecord();
        int nested = 0;
        onPump_ = [&] {
            if (nested == 0 && pumps_ > 3 && FadeVolume != 1 && FadeVolume != 65535) {
                ++nested;
                if (c.outerIsOut)
                    FadeVolumeIn();
                else
                    FadeVolumeOut();
            }
        };
        if (c.outerIsOut)
            FadeVolumeOut();
        else
            FadeVolumeIn();
        onPump_ = {};
        EXPECT_EQ(nested, 1);
        finishFade();
        EXPECT_FALSE(SoundTimerActive());
        // The later fade has the last word, on the music and in the flags.
        EXPECT_EQ(musicLevel(), c.outerIsOut ? 65535 : 1);
        EXPECT_EQ(masters_, Untouched);
        EXPECT_EQ(MusicPlaying, c.outerIsOut);
        EXPECT_EQ(FadingIn, c.outerIsOut);
        EXPECT_FALSE(FadingOut);
    }
}

TEST_F(MixerTest, AFailingMixerLeavesTheFadesAlone)
{
    // The fades never use the mixer: a broken one neither stops them nor shows a message.
    UserVolume = 65535;
    startRecord();
    MusicPlaying = true;
    setMixerDevice(QStringLiteral("default"), QStringLiteral("NoSuchControl"));
    mixerBroken_ = true;
    // Without a handler a media message goes to the log; count what reaches it.
    int messages = 0;
    QtMessageHandler previous = qInstallMessageHandler(nullptr);
    static int* counter = nullptr;
    counter = &messages;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("multimedia system error")))
            ++*counter;
    });
    FadeVolumeOut();
    qInstallMessageHandler(previous);
    EXPECT_EQ(messages, 0);
    EXPECT_FALSE(SoundTimerActive());
    EXPECT_FALSE(MusicPlaying);
    EXPECT_EQ(levels_.size(), 1u + 17u) << "the fade-out ran every step";
    EXPECT_EQ(levels_.back(), 1);
}

} // namespace
