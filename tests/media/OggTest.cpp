// Ogg Vorbis sounds and music from paks, and the game's rule that a sound named ".wav" may
// be stored as ".ogg" (and the other way round), played through the real sound server.
#include "SoundServer.h"
#include "WaveImages.h"
#include "media/MediaFromPak.h"
#include "media/MediaMessages.h"
#include "media/SoundVol.h"
#include "media/WaveOut.h"
#include "pak/ZipRead.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// These short sounds are encoded in memory once and zipped into a temporary pak before each test,
// then asked for by name. A test compares the bytes the player holds with the same constants, and
// the server's stream count with what should be heard. Messages gather in a list that the success
// checks expect to be empty. Each sound must be stopped and its stream gone before the next
// starts, because the checks expect exactly one stream or none.
const QByteArray OggTaunt = sndfileImage(SF_FORMAT_OGG | SF_FORMAT_VORBIS, {22050, 1, 16, 0.4});
const QByteArray OggMusic = sndfileImage(SF_FORMAT_OGG | SF_FORMAT_VORBIS, {44100, 2, 16, 0.6});
const QByteArray WavSound = plainWave({22050, 1, 16, 0.3});
const QByteArray WavTwin = plainWave({11025, 1, 16, 0.3});

class OggTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_SOUND_SERVER();
        // A fatal failure here ends the setup, and the test body is then not run; TearDown still
        // is.
        ASSERT_FALSE(OggTaunt.isEmpty()) << "libsndfile cannot write Ogg Vorbis";
        ASSERT_TRUE(OggTaunt.startsWith("OggS"));
        ASSERT_TRUE(dir_.isValid());
        pak_ = dir_.filePath(QStringLiteral("sounds.pk3"));
        ZipWriter zip;
        const auto member = [&zip](const char* name, const QByteArray& data) {
            ZipMember m;
            m.name = name;
            m.data = data.toStdString();
            // Method 8 is deflate, so a match on the held bytes also shows that the member was
            // inflated correctly.
            m.method = 8;
            zip.add(m);
        };
        member("sound/player/major/taunt.ogg", OggTaunt);
        member("sound/misc/wavonly.wav", WavSound);
        // The two "both" members hold different bytes, so the held image tells which of them was
        // chosen.
        member("sound/misc/both.wav", WavSound);
        member("sound/misc/both.ogg", OggTaunt);
        member("sound/misc/noext", WavTwin);
        member("music/song.ogg", OggMusic);
        ASSERT_TRUE(writeFile(pak_, zip.bytes()));
        // The handler captures the fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        setMediaMessageHandler([this](const QString& text) { messages_ << text; });
        // Below the audible level no fade runs: these tests leave the mixer alone.
        UserVolume = 0;
        // These are globals that outlive a fixture; without the reset, one test's music state
        // would reach the next.
        FadingOut = FadingIn = MusicPlaying = false;
    }
    void TearDown() override
    {
        waveout::stop();
        StopSoundTimer();
        setMediaMessageHandler({});
        MusicPlaying = false;
        // The server drops a stream some time after the stop, so this waits for a count of 0
        // before the next test.
        pumpUntil([] { return sinkInputCount() == 0; });
    }

    QTemporaryDir dir_;
    QString pak_;
    QStringList messages_;
};

TEST_F(OggTest, ASoundIsFoundUnderItsOtherNameAndPlays)
{
    struct Case {
        const char* name;
        QString member;
        bool result;
        // Left empty when result is false, and not compared then.
        QByteArray plays;
    };
    const Case cases[] = {
        {"an .ogg member by its own name", QStringLiteral("sound\\player\\major\\taunt.ogg"), true, OggTaunt},
        {"a .wav name stored as .ogg", QStringLiteral("sound\\player\\major\\taunt.wav"), true, OggTaunt},
        {"in any letter case", QStringLiteral("SOUND\\Player\\MAJOR\\Taunt.WAV"), true, OggTaunt},
        {"an .ogg name stored as .wav", QStringLiteral("sound\\misc\\wavonly.ogg"), true, WavSound},
        {"the name itself wins when both are stored", QStringLiteral("sound\\misc\\both.wav"), true, WavSound},
        {"neither stored", QStringLiteral("sound\\misc\\none.wav"), false, {}},
        {"a member stored without an extension is not taken", QStringLiteral("sound\\misc\\noext.wav"), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaySoundFromPak(pak_, c.member, true), c.result);
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
        if (c.result) {
            // The player holds the member as stored, still encoded, so Ogg data is compared with
            // Ogg data.
            EXPECT_EQ(waveout::heldImage(), c.plays);
            EXPECT_EQ(waveout::lastError(), 0);
            // Heard by the server, then ended by itself.
            EXPECT_TRUE(pumpUntil([] { return sinkInputCount() == 1; }));
            // Waits for the sound's natural end; the stop() below comes too late to cause it.
            EXPECT_TRUE(pumpUntil([] { return !waveout::playing() && sinkInputCount() == 0; }));
        } else {
            EXPECT_FALSE(waveout::playing());
        }
        waveout::stop();
        // Fatal, since a leftover stream would spoil the count of 1 expected in the next case.
        ASSERT_TRUE(pumpUntil([] { return sinkInputCount() == 0; }));
    }
}

TEST_F(OggTest, OggMusicNamedAsWaveLoops)
{
    ASSERT_TRUE(PlayMusicFromPak(pak_, QStringLiteral("music\\song.wav"), true));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(MusicPlaying);
    EXPECT_EQ(waveout::heldImage(), OggMusic);
    EXPECT_EQ(waveout::lastError(), 0);
    // Still playing, as one stream, well after its own 0.6 s.
    pumpUntil([] { return false; }, 2000);
    // The pump's condition is never true, so it runs for its full 2000 ms; a single pass of 0.6 s
    // would have ended long before.
    EXPECT_TRUE(waveout::playing());
    EXPECT_EQ(sinkInputCount(), 1);
}

// The installed game's own Ogg Vorbis music, when OpenArena is there: a real encoder's file
// of a few minutes, asked for by a ".wav" name.
TEST_F(OggTest, OpenArenaMusicPlays)
{
    const QDir base(QStringLiteral("/usr/share/games/openarena/baseoa"));
    QString pak;
    QString member;
    for (const QString& name : base.entryList({QStringLiteral("*.pk3")}, QDir::Files, QDir::Name)) {
        PakCursor cursor;
        if (FindFirstInPak(base.filePath(name), QStringLiteral("music\\*.ogg"), cursor) == 0) {
            pak = base.filePath(name);
            // The name is read from the cursor before it is closed.
            member = pakMemberName(cursor);
            ClosePakCursor(cursor);
            break;
        }
        ClosePakCursor(cursor);
    }
    // Also reached when the folder does not exist, as the list of paks is then empty.
    if (pak.isEmpty())
        GTEST_SKIP() << "no OpenArena pak with Ogg music in " << base.path().toStdString();
    SCOPED_TRACE((pak + QLatin1Char(' ') + member).toStdString());
    // Cuts ".ogg", which the search pattern guarantees: "music\x.ogg" is asked for as
    // "music\x.wav".
    member.chop(4);
    ASSERT_TRUE(PlayMusicFromPak(pak, member + QStringLiteral(".wav"), true));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(waveout::heldImage().startsWith("OggS"));
    EXPECT_EQ(waveout::lastError(), 0);
    EXPECT_TRUE(pumpUntil([] { return sinkInputCount() == 1; }));
    EXPECT_TRUE(waveout::playing());
}

} // namespace
