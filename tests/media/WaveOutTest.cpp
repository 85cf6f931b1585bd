// The one wave-output slot against the real sound server: sounds reach the sink as a
// stream (a sink-input) and end; a new sound replaces the old; images that do not decode
// are refused; without a server nothing is attempted.
#include "SoundServer.h"
#include "WaveImages.h"
#include "media/SoundVol.h"
#include "media/WaveOut.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

using namespace testsupport;

namespace {

class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_SOUND_SERVER();
        ASSERT_TRUE(pumpUntil([] { return sinkInputCount() == 0; })) << "another stream plays";
    }
    void TearDown() override
    {
        waveout::stop();
        pumpUntil([] { return sinkInputCount() == 0; });
    }
};

QByteArray withExtraChunks()
{
    // fact before fmt, LIST and cue between fmt and data, smpl after data: the game's
    // files carry such chunks from the editors that made them.
    const Tone t{22050, 2, 16, 0.2};
    QByteArray fact;
    putLe(fact, std::uint32_t(t.rate * t.seconds), 4);
    QByteArray list("INFOISFT");
    putLe(list, 6, 4);
    list += QByteArray("Sound\0", 6);
    QByteArray cue;
    putLe(cue, 0, 4);
    QByteArray smpl(36, '\0');
    return riffWave({riffChunk("fact", fact), fmtChunk(t), riffChunk("LIST", list), riffChunk("cue ", cue),
                     riffChunk("data", tonePcm(t)), riffChunk("smpl", smpl)});
}

TEST_F(WaveOutTest, EveryVariantTheGameCarriesPlaysAndEnds)
{
    struct Case {
        const char* name;
        QByteArray image;
    };
    const Case cases[] = {
        {"8-bit 11 kHz mono", plainWave({11025, 1, 8, 0.2})},
        {"16-bit 22 kHz stereo with extra chunks", withExtraChunks()},
        {"16-bit 44 kHz mono", plainWave({44100, 1, 16, 0.2})},
        {"float wave", sndfileImage(SF_FORMAT_WAV | SF_FORMAT_FLOAT, {22050, 1, 16, 0.2})},
        {"Ogg Vorbis", sndfileImage(SF_FORMAT_OGG | SF_FORMAT_VORBIS, {44100, 2, 16, 0.3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.image.isEmpty());
        ASSERT_TRUE(waveout::play(c.image, waveout::Once));
        EXPECT_EQ(waveout::lastError(), 0);
        EXPECT_TRUE(waveout::playing());
        EXPECT_TRUE(pumpUntil([] { return sinkInputCount() == 1; })) << "the sound never reached the sink";
        // A one-shot sound ends by itself and its stream goes.
        EXPECT_TRUE(pumpUntil([] { return !waveout::playing() && sinkInputCount() == 0; }))
            << "the sound did not end";
    }
}

TEST_F(WaveOutTest, ASecondSoundReplacesTheFirst)
{
    const QByteArray first = plainWave({22050, 1, 16, 3.0});
    const QByteArray second = plainWave({11025, 2, 16, 0.2});
    ASSERT_TRUE(waveout::play(first, waveout::Loop));
    ASSERT_TRUE(pumpUntil([] { return sinkInputCount() == 1; }));
    ASSERT_TRUE(waveout::play(second, waveout::Once));
    EXPECT_EQ(waveout::heldImage(), second);
    // Never two streams: the first one is gone as the second plays, then the second ends.
    bool overlap = false;
    pumpUntil([&] {
        overlap = overlap || sinkInputCount() > 1;
        return !waveout::playing() && sinkInputCount() == 0;
    });
    EXPECT_FALSE(overlap);
    EXPECT_FALSE(waveout::playing());
}

// Seconds from the first to the last loud sample that reached the sink, heard through its
// monitor while `play` runs and the sound plays out.
double heardSeconds(const std::function<void()>& play)
{
    QProcess rec;
    rec.start(QStringLiteral("parec"), {QStringLiteral("--device=@DEFAULT_MONITOR@"), QStringLiteral("--format=s16le"),
                                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=10"),
                                        QStringLiteral("--raw")});
    if (!rec.waitForStarted())
        return -1;
    const auto recording = [] {
        return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                   .trimmed()
                   .size()
               > 0;
    };
    if (!pumpUntil(recording))
        return -1;
    play();
    pumpUntil([] { return !waveout::playing() && sinkInputCount() == 0; });
    pumpUntil([] { return false; }, 300);
    rec.terminate();
    rec.waitForFinished();
    const QByteArray raw = rec.readAllStandardOutput();
    const auto* samples = reinterpret_cast<const std::int16_t*>(raw.constData());
    const qsizetype count = raw.size() / 2;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < count; ++i)
        if (std::abs(int(samples[i])) > 2000) {
            if (first < 0)
                first = i;
            last = i;
        }
    return first < 0 ? 0 : double(last - first) / 44100.0;
}

TEST_F(WaveOutTest, AShortSoundIsHeardWholeBeforeItsStreamEnds)
{
    // The sink reports Idle as soon as its buffer holds the last samples; ending the stream
    // then would cut a short sound to a click.
    setMixerDevice(QStringLiteral("default"), QStringLiteral("Master"));
    const std::uint16_t saved = GetMasterVolume(0);
    SetMasterVolume(0, 65535);
    for (double seconds : {0.5, 0.3}) {
        SCOPED_TRACE(seconds);
        const double heard = heardSeconds([seconds] {
            ASSERT_TRUE(waveout::play(plainWave({22050, 1, 16, seconds}), waveout::Once));
        });
        EXPECT_GT(heard, seconds * 0.9);
        EXPECT_LT(heard, seconds * 1.1 + 0.01);
    }
    SetMasterVolume(0, saved);
}

TEST_F(WaveOutTest, TheSlotHoldsAnImageUntilTheNextRequest)
{
    // The sound is read from the image while it plays, so the slot keeps it - also after
    // the sound has ended or was stopped - and lets it go only at the next request.
    QByteArray first = plainWave({22050, 1, 16, 0.1});
    QByteArray second = plainWave({11025, 1, 8, 0.1});
    ASSERT_TRUE(waveout::play(first, waveout::Once));
    EXPECT_FALSE(first.isDetached());
    ASSERT_TRUE(pumpUntil([] { return !waveout::playing() && sinkInputCount() == 0; }));
    EXPECT_FALSE(first.isDetached()) << "released when its sound ended";
    waveout::stop();
    EXPECT_FALSE(first.isDetached()) << "released by a stop";
    ASSERT_TRUE(waveout::play(second, waveout::Once));
    EXPECT_TRUE(first.isDetached()) << "still held after the next request";
    EXPECT_FALSE(second.isDetached());
}

TEST_F(WaveOutTest, ALoopPlaysOnPastItsEndUntilStopped)
{
    ASSERT_TRUE(waveout::play(plainWave({22050, 1, 16, 0.1}), waveout::Loop));
    ASSERT_TRUE(pumpUntil([] { return sinkInputCount() == 1; }));
    // Well past the clip's end and the sink's idle delay the loop still plays.
    pumpUntil([] { return false; }, 2500);
    EXPECT_TRUE(waveout::playing());
    EXPECT_EQ(sinkInputCount(), 1);
    waveout::stop();
    EXPECT_FALSE(waveout::playing());
    EXPECT_TRUE(pumpUntil([] { return sinkInputCount() == 0; }));
}

TEST_F(WaveOutTest, ImagesThatDoNotDecodeAreRefusedAndStopTheOldSound)
{
    const QByteArray wave = plainWave();
    struct Case {
        const char* name;
        QByteArray image;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("this is not a sound at all, just some words")},
        {"cut inside the fmt chunk", wave.left(30)},
        {"no samples", riffWave({fmtChunk({}), riffChunk("data", {})})},
        // Qt's PulseAudio sink divides by zero on such a rate.
        {"sample rate 1 Hz", plainWave({1, 1, 16, 3.0})},
        {"channel count 0", [] {
             QByteArray w = plainWave();
             w[22] = 0;
             w[23] = 0;
             return w;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waveout::play(plainWave({22050, 1, 16, 3.0}), waveout::Loop));
        EXPECT_FALSE(waveout::play(c.image, waveout::Once));
        EXPECT_EQ(waveout::lastError(), EINVAL);
        EXPECT_FALSE(waveout::playing());
        EXPECT_TRUE(pumpUntil([] { return sinkInputCount() == 0; }));
    }
}

TEST_F(WaveOutTest, ACutWaveDataChunkPlaysWhatItHolds)
{
    // The data chunk says more than the image holds: the samples that are there play.
    const QByteArray wave = plainWave({22050, 1, 16, 0.3});
    ASSERT_TRUE(waveout::play(wave.left(wave.size() / 2), waveout::Once));
    EXPECT_TRUE(pumpUntil([] { return !waveout::playing() && sinkInputCount() == 0; }));
}

// Run by the next test in a child process whose sound server cannot be reached.
TEST(WaveOutNoServer, RefusesWithoutTouchingASink)
{
    if (qEnvironmentVariableIsEmpty("REELCASTER_EXPECT_NO_SOUND_SERVER"))
        GTEST_SKIP() << "runs in a child process of WaveOutNoServer.ChildSeesNoOutput";
    EXPECT_FALSE(waveout::outputAvailable());
    EXPECT_FALSE(waveout::play(plainWave(), waveout::Once));
    EXPECT_EQ(waveout::lastError(), ENODEV);
    EXPECT_FALSE(waveout::playing());
}

TEST(WaveOutNoServer, ChildSeesNoOutput)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("REELCASTER_EXPECT_NO_SOUND_SERVER"), QStringLiteral("1"));
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/reelcaster-no-server"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath() + QStringLiteral("/reelcaster-no-such-runtime"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WaveOutNoServer.RefusesWithoutTouchingASink")});
    ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
