// Sounds and map music taken from a pak and played through the wave-output slot, with the
// option rules, the messages, and the fades observed on the real mixer.
#include "SoundServer.h"
#include "WaveImages.h"
#include "media/MediaFromPak.h"
#include "media/MediaMessages.h"
#include "media/SoundVol.h"
#include "media/WaveOut.h"
#include "platform/Pump.h"
#include "support/ZipWriter.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace testsupport;

namespace {

const QByteArray Taunt = plainWave({22050, 1, 16, 0.2});
const QByteArray Other = plainWave({11025, 1, 8, 0.2});
const QByteArray Music = plainWave({22050, 2, 16, 1.0});
const QByteArray Text("a text file that happens to end in .wav");
// Stored, so its bytes can be spoilt in the pak after its CRC was taken.
const QByteArray Spoilt = plainWave({11025, 1, 16, 0.1}) + QByteArray("SPOILME");

class SoundFromPakTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_SOUND_SERVER();
        ASSERT_TRUE(dir_.isValid());
        pak_ = dir_.filePath(QStringLiteral("pak0.pk3"));
        ZipWriter zip;
        const auto member = [&zip](const char* name, const QByteArray& data, int method) {
            ZipMember m;
            m.name = name;
            m.data = data.toStdString();
            m.method = method;
            zip.add(m);
        };
        member("sound/player/sarge/taunt.wav", Taunt, 8);
        member("sound/misc/other.wav", Other, 8);
        member("music/demo1.wav", Music, 8);
        member("music/readme.wav", Text, 8);
        member("sound/spoilt.wav", Spoilt, 0);
        std::string bytes = zip.bytes();
        const size_t at = bytes.find("SPOILME");
        ASSERT_NE(at, std::string::npos);
        bytes[at] = 'X';
        ASSERT_TRUE(writeFile(pak_, bytes));

        setMediaMessageHandler([this](const QString& text) { messages_ << text; });
        saved_ = GetMasterVolume(0);
        UserVolume = 13000;
        FadingOut = FadingIn = MusicPlaying = false;
        platform::setMessagePump([this] {
            if (++pumps_ > 4000)
                throw std::runtime_error("a fade's wait does not end");
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
            const int level = GetMasterVolume(0);
            if (levels_.empty() || levels_.back() != level)
                levels_.push_back(level);
            // The music's volume and that of the sound playing, as levels on the mixer's scale.
            const auto onMixerScale = [](double v) { return int(std::lround(std::cbrt(v) * UserVolume)); };
            const int music = onMixerScale(waveout::musicVolume());
            if (musicLevels_.empty() || musicLevels_.back() != music)
                musicLevels_.push_back(music);
            const int playing = onMixerScale(waveout::playingVolume());
            if (playingLevels_.empty() || playingLevels_.back() != playing)
                playingLevels_.push_back(playing);
            if (waveout::heldImage() != Taunt || sinkInputCount() != 1)
                oldMusicInterrupted_ = true;
        });
    }
    void TearDown() override
    {
        waveout::stop();
        waveout::setMusicVolume(1.0);
        StopSoundTimer();
        platform::setMessagePump({});
        setMediaMessageHandler({});
        if (saved_ >= 0)
            SetMasterVolume(0, std::uint16_t(saved_));
        pumpUntil([] { return sinkInputCount() == 0; });
    }

    // Music (here: the taunt, looping) playing before the call under test.
    void startMusic()
    {
        ASSERT_TRUE(waveout::play(Taunt, waveout::Loop));
        ASSERT_TRUE(pumpUntil([] { return sinkInputCount() == 1; }));
    }

    QTemporaryDir dir_;
    QString pak_;
    QStringList messages_;
    int saved_ = -1;
    int pumps_ = 0;
    std::vector<int> levels_;        // the mixer's
    std::vector<int> musicLevels_;   // the music volume's
    std::vector<int> playingLevels_; // the playing sound's
    bool oldMusicInterrupted_ = false;
};

TEST_F(SoundFromPakTest, PlaySoundRules)
{
    const QString unzipMessage = QStringLiteral("DEBUG:  Memory Allocation Error in proc PlaySoundFromPak (unzipfiletomemory)");
    struct Case {
        const char* name;
        QString pak; // empty: the test pak
        QString member;
        bool option;
        bool result;
        bool musicGoesOn; // the music started before is still the sound that plays
        QString message;
    };
    const Case cases[] = {
        {"option off", {}, QStringLiteral("sound\\misc\\other.wav"), false, false, true, {}},
        {"pak missing", QStringLiteral("/nonexistent/pak0.pk3"), QStringLiteral("sound\\misc\\other.wav"), true, false, true, {}},
        {"member missing (the output was stopped first)", {}, QStringLiteral("sound\\misc\\none.wav"), true, false, false, {}},
        {"member that fails its check", {}, QStringLiteral("sound\\spoilt.wav"), true, false, false, unzipMessage},
        {"member found in another letter case", {}, QStringLiteral("SOUND\\Misc\\OTHER.wav"), true, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        startMusic();
        EXPECT_EQ(PlaySoundFromPak(c.pak.isEmpty() ? pak_ : c.pak, c.member, c.option), c.result);
        EXPECT_EQ(messages_, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (c.musicGoesOn) {
            EXPECT_TRUE(waveout::playing());
            EXPECT_EQ(waveout::heldImage(), Taunt);
        } else if (c.result) {
            EXPECT_EQ(waveout::heldImage(), Other);
            EXPECT_TRUE(pumpUntil([] { return !waveout::playing() && sinkInputCount() == 0; }));
        } else {
            EXPECT_FALSE(waveout::playing());
        }
        waveout::stop();
        ASSERT_TRUE(pumpUntil([] { return sinkInputCount() == 0; }));
    }
}

TEST_F(SoundFromPakTest, TwoSoundsInQuickSuccessionTheSecondReplacesTheFirst)
{
    ASSERT_TRUE(PlaySoundFromPak(pak_, QStringLiteral("sound\\player\\sarge\\taunt.wav"), true));
    ASSERT_TRUE(PlaySoundFromPak(pak_, QStringLiteral("sound\\misc\\other.wav"), true));
    EXPECT_EQ(waveout::heldImage(), Other);
    bool overlap = false;
    EXPECT_TRUE(pumpUntil([&] {
        overlap = overlap || sinkInputCount() > 1;
        return !waveout::playing() && sinkInputCount() == 0;
    }));
    EXPECT_FALSE(overlap);
}

TEST_F(SoundFromPakTest, MusicFadesTheOldOutAndTheNewInWhileTheOldPlaysOn)
{
    startMusic();
    SetMasterVolume(0, 13000);
    levels_.clear();
    musicLevels_.clear();
    playingLevels_.clear();
    FadingOut = true; // requested by a reused properties dialog
    ASSERT_TRUE(PlayMusicFromPak(pak_, QStringLiteral("MUSIC\\demo1.wav"), true));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(oldMusicInterrupted_) << "the old music stopped during the fades";
    // Out from 13000 to 1, in from 1 to 13000: the music's own volume, which the old music
    // follows while it plays on; the system's master volume stays the user's.
    const std::vector<int> ramp{13000, 9000, 5000, 1000, 1, 4001, 8001, 12001, 13000};
    EXPECT_EQ(musicLevels_, ramp);
    EXPECT_EQ(playingLevels_, ramp);
    EXPECT_EQ(levels_, std::vector<int>{13000}) << "the fades moved the system's master volume";
    EXPECT_DOUBLE_EQ(waveout::playingVolume(), 1.0) << "the new music plays at the level the fade reached";
    EXPECT_TRUE(MusicPlaying);
    EXPECT_FALSE(FadingOut);
    EXPECT_EQ(waveout::heldImage(), Music);
    // The new music loops: it still plays after its own length.
    pumpUntil([] { return false; }, 2500);
    EXPECT_TRUE(waveout::playing());
    EXPECT_EQ(sinkInputCount(), 1);
}

TEST_F(SoundFromPakTest, WhatTheListenerHearsFadesWhileTheSinkKeepsTheUsersVolume)
{
    // The null sink's monitor records what reaches the listener: map music at full volume,
    // then silent after a fade-out while it still plays. The sink's volume (the system's
    // master volume) stays the user's all the while.
    MonitorRecording heard;
    ASSERT_TRUE(heard.start());
    UserVolume = 65535;
    SetMasterVolume(0, 65535);
    ASSERT_TRUE(PlayMusicFromPak(pak_, QStringLiteral("music\\demo1.wav"), true));
    while (SoundTimerActive())
        platform::pumpMessages(); // the rest of the fade-in
    // What the monitor delivers trails the sound written by the stream's buffer, longer on a
    // loaded machine, so the test waits for what it listens for rather than a fixed time.
    const int half = MonitorRecording::Rate / 2;
    const auto lastHalfSecondPeak = [&heard, half] {
        const qsizetype n = heard.samples();
        return n < half ? -1 : heard.peak(n - half, n);
    };
    // The tone's amplitude is 0.3 of full scale, 9830.
    EXPECT_TRUE(pumpUntil([&] { return lastHalfSecondPeak() > 8000; }, 10000))
        << "the music was not heard at full volume before the fade";
    levels_.clear();
    FadeVolumeOut();
    EXPECT_TRUE(pumpUntil([&] { return lastHalfSecondPeak() >= 0 && lastHalfSecondPeak() < 20; }, 10000))
        << "the music is still heard after the fade-out";
    EXPECT_TRUE(waveout::playing()) << "the faded music still plays";
    EXPECT_EQ(levels_, std::vector<int>{65535}) << "the fade moved the system's master volume";
}

TEST_F(SoundFromPakTest, MusicThatCannotPlayIsReportedAndStillCounts)
{
    struct Case {
        const char* name;
        QString member;
        bool option;
        bool result;
        QString message;
        bool fades; // the music's volume was ramped
    };
    const Case cases[] = {
        {"option off", QStringLiteral("music\\demo1.wav"), false, false, {}, false},
        {"member missing", QStringLiteral("music\\demo2.wav"), true, false, {}, false},
        {"not a sound", QStringLiteral("music\\readme.wav"), true, true,
         QStringLiteral("DEBUG: PlaySound Error: 22, in proc PlayMusicFromPak (unzipfiletomemory)"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        SetMasterVolume(0, 777);
        waveout::setMusicVolume(0.5);
        EXPECT_EQ(PlayMusicFromPak(pak_, c.member, c.option), c.result);
        EXPECT_EQ(messages_, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(waveout::musicVolume() != 0.5, c.fades);
        EXPECT_EQ(GetMasterVolume(0), 777);
        EXPECT_FALSE(waveout::playing());
    }
}

} // namespace
