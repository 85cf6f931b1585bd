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
            if (waveout::heldImage() != Taunt || sinkInputCount() != 1)
                oldMusicInterrupted_ = true;
        });
    }
    void TearDown() override
    {
        waveout::stop();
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
    std::vector<int> levels_;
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
    FadingOut = true; // requested by a reused properties dialog
    ASSERT_TRUE(PlayMusicFromPak(pak_, QStringLiteral("MUSIC\\demo1.wav"), true));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(oldMusicInterrupted_) << "the old music stopped during the fades";
    // Out from 13000 to 1, in from 1 to 13000.
    EXPECT_EQ(levels_, (std::vector<int>{13000, 9000, 5000, 1000, 1, 4001, 8001, 12001, 13000}));
    EXPECT_TRUE(MusicPlaying);
    EXPECT_FALSE(FadingOut);
    EXPECT_EQ(waveout::heldImage(), Music);
    // The new music loops: it still plays after its own length.
    pumpUntil([] { return false; }, 2500);
    EXPECT_TRUE(waveout::playing());
    EXPECT_EQ(sinkInputCount(), 1);
}

TEST_F(SoundFromPakTest, MusicThatCannotPlayIsReportedAndStillCounts)
{
    struct Case {
        const char* name;
        QString member;
        bool option;
        bool result;
        QString message;
        bool mixerTouched;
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
        levels_.clear();
        EXPECT_EQ(PlayMusicFromPak(pak_, c.member, c.option), c.result);
        EXPECT_EQ(messages_, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(GetMasterVolume(0) != 777, c.mixerTouched);
        EXPECT_FALSE(waveout::playing());
    }
}

} // namespace
