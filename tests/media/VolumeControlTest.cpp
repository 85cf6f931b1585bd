// The main window's side of sound: the start-up read of the master volume, the Volume
// Control slider on the real mixer, and the two sound options stopping the wave output.
#include "SoundServer.h"
#include "WaveImages.h"
#include "app/TForm1.h"
#include "media/SoundVol.h"
#include "media/WaveOut.h"
#include "platform/BusyCount.h"
#include "support/GameFolder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {

class VolumeControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_SOUND_SERVER();
        setMixerDevice(QStringLiteral("default"), QStringLiteral("Master"));
        saved_ = GetMasterVolume(0);
        ASSERT_TRUE(tmp_.isValid());
        game_ = tmp_.filePath(QStringLiteral("game"));
        app_ = tmp_.filePath(QStringLiteral("app"));
        ASSERT_TRUE(testsupport::makeGameFolder(game_));
        QDir().mkpath(app_);
        QFile ini(app_ + QStringLiteral("/Reelcaster.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Directories]\r\nq3a_dir=" + game_.toUtf8() + "\r\n");
    }
    void TearDown() override
    {
        waveout::stop();
        if (form_)
            form_->FormDestroy();
        form_.reset();
        BusyCount = 0;
        setMixerDevice(QStringLiteral("default"), QStringLiteral("Master"));
        if (saved_ >= 0)
            SetMasterVolume(0, std::uint16_t(saved_));
        pumpUntil([] { return sinkInputCount() == 0; });
    }

    void start()
    {
        UserVolume = 0;
        form_ = std::make_unique<TForm1>();
        form_->messageBox = [this](const QString& text, QMessageBox::StandardButtons) {
            messages_ << text;
            return QMessageBox::Ok;
        };
        form_->FormCreate(app_);
    }

    QTemporaryDir tmp_;
    QString game_, app_;
    std::unique_ptr<TForm1> form_;
    QStringList messages_;
    int saved_ = -1;
};

TEST_F(VolumeControlTest, StartUpTakesTheMasterVolumeAsTheUsersVolume)
{
    struct Case {
        int mixer;
        int slider;
        int userVolume;
    };
    // The slider holds 1..65535: a mixer at 0 leaves it at 1 without a change (nothing is
    // written back, the mixer stays at 0).
    for (const Case c : {Case{40000, 40000, 40000}, Case{65535, 65535, 65535}, Case{0, 1, 0}, Case{1, 1, 1}}) {
        SCOPED_TRACE(c.mixer);
        SetMasterVolume(0, std::uint16_t(c.mixer));
        start();
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(form_->TrackBar1->value(), c.slider);
        EXPECT_EQ(UserVolume, c.userVolume);
        EXPECT_EQ(GetMasterVolume(0), c.mixer);
        form_->FormDestroy();
        form_.reset();
    }
}

TEST_F(VolumeControlTest, TheSliderSetsTheMasterVolumeOnEveryChannel)
{
    start();
    EXPECT_EQ(form_->TrackBar1->minimum(), 1);
    EXPECT_EQ(form_->TrackBar1->maximum(), 65535);
    EXPECT_EQ(form_->TrackBar1->tickInterval(), 9362);
    for (int value : {9363, 65535, 1, 30001}) {
        form_->TrackBar1->setValue(value);
        EXPECT_EQ(UserVolume, value);
        for (int channel : sinkChannelVolumes())
            EXPECT_EQ(channel, int((value * 65536LL + 32767) / 65535)) << "slider " << value;
    }
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(VolumeControlTest, WithoutAMixerStartUpSaysSoAndTheProgramGoesOn)
{
    setMixerDevice(QStringLiteral("default"), QStringLiteral("NoSuchControl"));
    start();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], QStringLiteral("GetMasterVolume failure, multimedia system error #2"));
    EXPECT_EQ(form_->TrackBar1->value(), 1);
    EXPECT_EQ(UserVolume, 0);
    EXPECT_FALSE(form_->terminateRequested());
    // Moving the slider then reports the write failure, and nothing else happens.
    form_->TrackBar1->setValue(20000);
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_EQ(messages_[1], QStringLiteral("SetMasterVolume failure, multimedia system error #2"));
    EXPECT_EQ(UserVolume, 20000);
}

TEST_F(VolumeControlTest, SoundOptionsStopTheWaveOutputByTheirRules)
{
    start();
    ASSERT_TRUE(form_->Options.PlaySounds);
    ASSERT_TRUE(form_->Options.PlayMusics);
    ASSERT_TRUE(waveout::play(plainWave({22050, 1, 16, 1.0}), waveout::Loop));
    // "Play Model Sound" off while "Play Map Music" is on: the music plays on.
    form_->PlayModelSound1->trigger();
    EXPECT_FALSE(form_->Options.PlaySounds);
    EXPECT_TRUE(waveout::playing());
    // "Play Map Music" off: stopped at once, without a fade.
    form_->PlayMapMusic1->trigger();
    EXPECT_FALSE(form_->Options.PlayMusics);
    EXPECT_FALSE(waveout::playing());
    EXPECT_TRUE(pumpUntil([] { return sinkInputCount() == 0; }));

    // Music off already: switching sounds off stops a sound that plays.
    form_->PlayModelSound1->trigger(); // on
    ASSERT_TRUE(waveout::play(plainWave({22050, 1, 16, 1.0}), waveout::Loop));
    form_->PlayModelSound1->trigger(); // off
    EXPECT_FALSE(waveout::playing());
    EXPECT_TRUE(messages_.isEmpty());
}

} // namespace
