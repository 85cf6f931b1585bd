// The player description window: class, score and team texts, the model's icon and taunt
// from the first pak that holds the icon, the description kept per player name (also for
// names that try to leave their directory), and closing.
#include "dialogs/CrossFadePicture.h"
#include "media/SoundVol.h"
#include "platform/BusyCount.h"
#include "platform/Pump.h"
#include "properties/DescriptionFiles.h"
#include "properties/LevelShotSearch.h"
#include "properties/PropertyPictures.h"
#include "properties/TPlayerDescription.h"
#include "support/PictureBytes.h"
#include "support/Screenshot.h"
#include "support/ZipWriter.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// One flat colour over the whole square lets a single pixel tell later which pak an icon was read
// from.
QImage filled(int size, const QColor& colour)
{
    return filledImage(size, size, colour);
}

// A failed ASSERT in a helper leaves just the helper: the failure is recorded, but the calling
// test or SetUp runs on.
void writePak(const QString& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    ASSERT_TRUE(writeDeflatedPak(path, members));
}

// Every path below `dir`, relative to it, sorted.
QStringList tree(const QString& dir)
{
    QStringList all;
    // Hidden and System entries are listed too, so that a stray dot file or a dangling link also
    // shows up when two trees are compared.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(dir).relativeFilePath(it.next());
    // QDirIterator promises no order, so the list is sorted to make two trees comparable with a
    // plain ==.
    all.sort();
    return all;
}

// The defaults give a human (skill -1) on team 0 without a score, whose model name "-1" matches no
// icon in the test paks, so a fill with them brings neither picture nor taunt. ListIndex is the
// row the player has in the list, which need not be the position in the vector.
PlayerInf player(const QString& name, const QString& model = QStringLiteral("-1"), int skill = -1, int team = 0,
                 int score = NoScore, int listIndex = 0)
{
    PlayerInf p;
    p.PlayerName = name;
    p.ModelName = model;
    p.Skill = skill;
    p.Team = team;
    p.Score = score;
    p.ListIndex = listIndex;
    p.Listed = true;
    return p;
}

// One call of the playSound hook. The pak is kept as a bare file name, since its directory is a
// new temporary one in each test; the defaulted == lets whole vectors be compared.
struct PlayedSound {
    QString pak, member;
    bool option;
    bool operator==(const PlayedSound&) const = default;
};

// Gives each test its own directory tree with two small paks, and one window at a time whose
// messages and sounds go into the fields below instead of to the user. Tests adjust paths_ and
// options_ before they call open(), because the window is handed both when it is constructed.
class PlayerDescriptionWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        // AppDir and GameDir have to be set before deriveFromGameDir(), and the derived BaseDir
        // and PlayerDescDir are then created, as the paks and descriptions are written straight
        // into them.
        paths_.AppDir = root_.filePath(QStringLiteral("app"));
        paths_.GameDir = root_.filePath(QStringLiteral("game"));
        paths_.deriveFromGameDir();
        ASSERT_TRUE(QDir().mkpath(paths_.BaseDir));
        ASSERT_TRUE(QDir().mkpath(paths_.PlayerDescDir));
        // Done before this test's paks are written, and again in TearDown, so that what was
        // learned of one test's paks does not reach the next.
        properties::ForgetPakDirectories();
        // The default icon is red and lies beside the taunt; the krusade icon is blue and lies in
        // a second pak without a taunt. The colour thus proves which icon was loaded. Four bytes
        // do for the sound, because the playSound hook takes the place of real playback.
        writePak(paths_.BaseDir + QStringLiteral("/models.pk3"),
                 {{"models/players/sarge/icon_default.tga", targaOf(filled(8, Qt::red))},
                  {"sound/player/sarge/taunt.wav", "RIFF"}});
        writePak(paths_.BaseDir + QStringLiteral("/skins.pk3"),
                 {{"models/players/sarge/icon_krusade.tga", targaOf(filled(8, Qt::blue))}});
        // Code that pumps messages while it waits gets real Qt event handling here, limited to
        // about 5 ms a call. TearDown takes the pump out again.
        platform::setMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
        // These are globals shared by all tests in the process, so a value left by an earlier test
        // would change how the window fades or closes.
        BusyCount = 0;
        MusicPlaying = FadingOut = FadingIn = false;
    }
    void TearDown() override
    {
        // Has to come before close(): a window refuses to close while BusyCount is above zero, and
        // a failed test may have left it raised.
        BusyCount = 0;
        if (window_)
            window_->close();
        // WA_DeleteOnClose deletes through a posted event, which is not handled until control
        // returns to an event loop. No loop runs here, so the event is delivered by hand; the
        // tests do the same after each close they check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete window_; // a window that refused to close
        platform::setMessagePump({});
        properties::ForgetPakDirectories();
    }

    // Replaces the current window, if there is one, by a new unfilled and hidden one with all
    // three hooks set. The returned raw pointer dangles once that window closes, so a test that
    // has closed it asks window_ instead.
    TPlayerDescription* open()
    {
        if (window_) {
            window_->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        window_ = new TPlayerDescription(nullptr, paths_, options_);
        window_->showMessage = [this](const QString& text) { messages_ << text; };
        // Records the request and reports success, so the tests see what would be played without
        // any sound device.
        window_->playSound = [this](const QString& pak, const QString& member, bool option) {
            sounds_.push_back({QFileInfo(pak).fileName(), member, option});
            return true;
        };
        window_->stopSound = [this] { ++stops_; };
        return window_;
    }

    // Fills a new window for one player in a free-for-all demo and shows it.
    TPlayerDescription* openFor(const QString& name, const QString& model = QStringLiteral("-1"))
    {
        // The fill comes before show(), so the window appears with its texts already in place.
        // Keyboard and mouse tests use this helper because they need a visible window.
        TPlayerDescription* w = open();
        w->FillFromPlayer({player(name, model)}, 0, QStringLiteral("Free for All"));
        w->show();
        return w;
    }

    // Reads the description back through the same functions the program uses, so line ends come
    // back as a plain newline even though the file holds CR LF. A failed read is recorded as a
    // failure, and the test goes on.
    QString stored(const QString& name)
    {
        QString text, error;
        EXPECT_TRUE(descriptions::ReadDescription(paths_.PlayerDescDir, name, text, error));
        return text;
    }

    // Declared first and therefore destroyed last, so the directory outlives the other members.
    QTemporaryDir root_;
    AppPaths paths_;
    MediaOptions options_;
    // Turns null by itself when the window is deleted, which is how the tests tell a window that
    // closed from one that refused to.
    QPointer<TPlayerDescription> window_;
    // Collects over all windows of a test, so a check for empty at the end covers each window
    // opened before it. The same holds for sounds_ and stops_ unless a test resets them.
    QStringList messages_;
    std::vector<PlayedSound> sounds_;
    int stops_ = 0;
};

TEST_F(PlayerDescriptionWindowTest, ShowsTheWindowItIsDescribedAs)
{
    // The window is looked at before any fill, so these are the values its constructor leaves.
    TPlayerDescription* w = open();
    EXPECT_EQ(w->size(), QSize(332, 271));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Player Description"));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // The closing tests depend on this attribute: without it window_ would not turn null after a
    // close.
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(w->Image1->size(), QSize(64, 64));
    // Unscaled contents keep a small icon, such as the 8 x 8 ones here, at its own size instead of
    // stretching it over the 64 x 64 label.
    EXPECT_FALSE(w->Image1->scaledContents());
    EXPECT_EQ(w->Button1->text(), QStringLiteral("&OK"));
    EXPECT_EQ(w->Button2->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(w->Button3->text(), QStringLiteral("&Apply"));
    EXPECT_FALSE(w->Button3->isEnabled());
    EXPECT_EQ(w->L_Class->palette().color(QPalette::WindowText), QColor(Qt::cyan));
    EXPECT_EQ(w->L_Score->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(w->Memo1->palette().color(QPalette::Text), QColor(Qt::yellow));
    EXPECT_EQ(w->Memo1->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_TRUE(w->NameBox->font().bold());
    EXPECT_EQ(w->NameBox->font().pixelSize(), 19);
}

TEST_F(PlayerDescriptionWindowTest, TheNameIsDrawnInItsColoursFromTwoPixelsIn)
{
    TPlayerDescription* w = openFor(QStringLiteral("^1MMMM^4MMMM^7"));
    const QImage shot = w->NameBox->grab().toImage();
    // The start values lie outside the picture, so a colour that was not drawn fails the checks
    // below: lastRed stays -1 without red, and firstBlue stays at the width without blue.
    int firstInk = shot.width(), lastRed = -1, firstBlue = shot.width(), others = 0;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            if (c == QColor(Qt::black))
                continue;
            // Smoothed glyph edges are darker shades of the same colour, so the tests ask for one
            // channel above zero and the other two at zero, not for pure red or blue. White or
            // mixed pixels land in others.
            firstInk = std::min(firstInk, x);
            if (c.red() > 0 && c.green() == 0 && c.blue() == 0)
                lastRed = std::max(lastRed, x);
            else if (c.blue() > 0 && c.red() == 0 && c.green() == 0)
                firstBlue = std::min(firstBlue, x);
            else
                ++others; // a trailing code draws nothing, so nothing white either
        }
    // Drawing starts at x = 2; the two pixels of slack leave room for the blank edge a font may
    // put before the first letter.
    EXPECT_GE(firstInk, 2);
    EXPECT_LE(firstInk, 4);
    ASSERT_GE(lastRed, 0);
    EXPECT_LT(lastRed, firstBlue) << "red first, then blue";
    EXPECT_LT(firstBlue, shot.width());
    EXPECT_EQ(others, 0);
}

TEST_F(PlayerDescriptionWindowTest, ClassScoreAndTeam)
{
    struct Case {
        int skill, team, score;
        const char* gametype;
        const char* classText;
        const char* scoreText;
        const char* teamText;
        Qt::GlobalColor teamColour;
    };
    // Skill -1 is a human, 1 to 5 name the bot levels, and 0 or 7 fall through to UNKNOWN. Scores
    // of 0 and -3 are shown as numbers; the two marker values become N/A. The team text depends on
    // the game type as well: team 3 reads SPECTATOR in Free for All but N/A in Capture the Flag,
    // and team 2 reads BLUE in Team Deathmatch but N/A under the unknown type "7".
    const Case cases[] = {
        {-1, 0, 12, "Free for All", "HUMAN", "12", "N/A", Qt::yellow},
        {0, 0, 0, "Free for All", "UNKNOWN", "0", "N/A", Qt::yellow},
        {1, 0, -3, "Tournament", "BOT (I Can Win)", "-3", "N/A", Qt::yellow},
        {2, 0, 5, "Free for All", "BOT (Bring It On)", "5", "N/A", Qt::yellow},
        {3, 0, 5, "Free for All", "BOT (Hurt Me Plenty)", "5", "N/A", Qt::yellow},
        {4, 0, 5, "Free for All", "BOT (Hardcore)", "5", "N/A", Qt::yellow},
        {5, 0, 5, "Free for All", "BOT (Nightmare)", "5", "N/A", Qt::yellow},
        {7, 0, 5, "Free for All", "UNKNOWN", "5", "N/A", Qt::yellow},
        {-1, 0, NoScore, "Free for All", "HUMAN", "N/A", "N/A", Qt::yellow},
        {-1, 3, SpectatorScore, "Free for All", "HUMAN", "N/A", "SPECTATOR", Qt::yellow},
        {-1, 3, SpectatorScore, "Capture the Flag", "HUMAN", "N/A", "N/A", Qt::yellow},
        {-1, 1, 20, "Capture the Flag", "HUMAN", "20", "RED", Qt::red},
        {3, 2, 7, "Team Deathmatch", "BOT (Hurt Me Plenty)", "7", "BLUE", Qt::blue},
        {-1, 0, 7, "Team Deathmatch", "HUMAN", "7", "N/A", Qt::yellow},
        {-1, 2, 7, "7", "HUMAN", "7", "N/A", Qt::yellow}, // an unknown game type's number
    };
    // One window serves all rows, so each fill must overwrite what the last one set: the row after
    // the blue team has to bring back yellow.
    TPlayerDescription* w = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.classText) + " / " + c.gametype + " / team " + std::to_string(c.team));
        w->FillFromPlayer({player(QStringLiteral("p"), QStringLiteral("-1"), c.skill, c.team, c.score)}, 0,
                          QString::fromLatin1(c.gametype));
        EXPECT_EQ(w->L_Class->text(), QLatin1String(c.classText));
        EXPECT_EQ(w->L_Score->text(), QLatin1String(c.scoreText));
        EXPECT_EQ(w->L_Team->text(), QLatin1String(c.teamText));
        EXPECT_EQ(w->L_Team->palette().color(QPalette::WindowText), QColor(c.teamColour));
    }
    // Each fill must give back whatever it added to BusyCount, or the window could not be closed
    // afterwards.
    EXPECT_EQ(BusyCount, 0);
}

TEST_F(PlayerDescriptionWindowTest, ThePlayerOfTheClickedRow)
{
    // The list order is the reverse of the vector order, so a lookup by vector position would give
    // the wrong name: row 0 belongs to "second", which stands at position 1 with ListIndex 0.
    const std::vector<PlayerInf> players = {
        player(QStringLiteral("first"), QStringLiteral("-1"), -1, 0, 1, 1),
        player(QStringLiteral("second"), QStringLiteral("-1"), -1, 0, 9, 0),
    };
    TPlayerDescription* w = open();
    // No player has ListIndex 5, so that row falls back to the first player in the vector.
    const std::pair<int, const char*> rows[] = {{0, "second"}, {1, "first"}, {5, "first"}};
    for (const auto& [row, name] : rows) {
        w->FillFromPlayer(players, row, QStringLiteral("Free for All"));
        EXPECT_EQ(w->NameBox->text(), QLatin1String(name)) << "row " << row;
    }
    w->FillFromPlayer({}, 0, QStringLiteral("Free for All")); // no players at all: an empty fill
    EXPECT_EQ(w->NameBox->text(), QString());
}

TEST_F(PlayerDescriptionWindowTest, IconAndTauntFromTheFirstPakHoldingTheIcon)
{
    struct Case {
        const char* model;
        const char* member; // the icon looked for
        const char* pak;    // empty: none holds it
        Qt::GlobalColor colour;
        const char* taunt;
    };
    // The model name is split at its first slash into directory and skin, with "default" when
    // there is none: "sarge/krusade" gives icon_krusade, and "../../../x" gives the directory ".."
    // and the skin "../../x". A slash at the very start does not split, and "sarge/" has an empty
    // skin. Member names use backslashes and keep the case given, yet "SARGE" still finds the
    // lower-case entry. The taunt is asked of the pak that held the icon, so krusade's request
    // names skins.pk3.
    const Case cases[] = {
        {"sarge", "models\\players\\sarge\\icon_default.tga", "models.pk3", Qt::red, "sound\\player\\sarge\\taunt.wav"},
        {"SARGE", "models\\players\\SARGE\\icon_default.tga", "models.pk3", Qt::red, "sound\\player\\SARGE\\taunt.wav"},
        {"sarge/krusade", "models\\players\\sarge\\icon_krusade.tga", "skins.pk3", Qt::blue,
         "sound\\player\\sarge\\taunt.wav"},
        {"sarge/", "models\\players\\sarge\\icon_.tga", "", Qt::black, ""},
        {"/sarge", "models\\players\\/sarge\\icon_default.tga", "", Qt::black, ""},
        {"-1", "models\\players\\-1\\icon_default.tga", "", Qt::black, ""},
        {"../../../x", "models\\players\\..\\icon_../../x.tga", "", Qt::black, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(TPlayerDescription::IconMember(QString::fromLatin1(c.model)), QLatin1String(c.member));
        sounds_.clear();
        // A new window for each model, so a picture found for the previous one cannot pass for a
        // hit.
        TPlayerDescription* w = open();
        w->FillFromPlayer({player(QStringLiteral("p"), QString::fromLatin1(c.model))}, 0, QStringLiteral("Free for All"));
        EXPECT_EQ(BusyCount, 0);
        EXPECT_EQ(QFileInfo(w->ModelPak()).fileName(), QLatin1String(c.pak));
        if (*c.pak) {
            // The size is asserted before a pixel is read, because a null or smaller picture has
            // no pixel at (4, 4).
            ASSERT_EQ(w->ToPicture.size(), QSize(8, 8));
            EXPECT_EQ(w->ToPicture.pixelColor(4, 4), QColor(c.colour));
            EXPECT_EQ(sounds_, (std::vector<PlayedSound>{{QLatin1String(c.pak), QLatin1String(c.taunt), true}}));
        } else {
            EXPECT_TRUE(w->ToPicture.isNull());
            EXPECT_TRUE(sounds_.empty());
        }
        // After the fade the label holds the target picture. This also covers models without an
        // icon, where the target is null.
        w->RunFade();
        EXPECT_EQ(w->Image1->picture(), w->ToPicture);
        EXPECT_EQ(BusyCount, 0);
    }
    // "Play Model Sound" off: the loader is still asked, with the option off.
    options_.PlaySounds = false;
    // Cleared so that the comparison sees just the one request made with the option off.
    sounds_.clear();
    open()->FillFromPlayer({player(QStringLiteral("p"), QStringLiteral("sarge"))}, 0, QStringLiteral("Free for All"));
    EXPECT_EQ(sounds_, (std::vector<PlayedSound>{{QStringLiteral("models.pk3"), QStringLiteral("sound\\player\\sarge\\taunt.wav"), false}}));
}

// An installed OpenArena: the icon of a model from its paks, and the taunt asked for by the
// ".wav" name that the media layer also finds stored as ".ogg".
TEST_F(PlayerDescriptionWindowTest, OpenArenaModels)
{
    const QString base = QStringLiteral("/usr/share/games/openarena/baseoa");
    if (!QFileInfo::exists(base + QStringLiteral("/pak0.pk3")))
        GTEST_SKIP() << "OpenArena is not installed in " << base.toStdString();
    // Replaces the directories searched for paks, so the small test paks from SetUp play no part
    // here.
    paths_.PakDirs = QStringList{base};
    for (const char* model : {"sarge", "neko"}) {
        SCOPED_TRACE(model);
        sounds_.clear();
        TPlayerDescription* w = open();
        w->FillFromPlayer({player(QStringLiteral("p"), QLatin1String(model))}, 0, QStringLiteral("Free for All"));
        EXPECT_FALSE(w->ModelPak().isEmpty());
        EXPECT_FALSE(w->ToPicture.isNull());
        EXPECT_EQ(w->ToPicture.size(), QSize(64, 64)) << "a 128 x 128 icon is shown whole";
        // Exactly one request is expected, and it is asserted because the next lines index the
        // first element.
        ASSERT_EQ(sounds_.size(), 1u);
        EXPECT_EQ(sounds_[0].member, QStringLiteral("sound\\player\\") + QLatin1String(model) + QStringLiteral("\\taunt.wav"));
        EXPECT_EQ(sounds_[0].pak, QFileInfo(w->ModelPak()).fileName());
    }
}

TEST_F(PlayerDescriptionWindowTest, MusicFadesOutBeforeTheTauntOnlyWithBothOptionsOn)
{
    struct Case {
        bool sounds, musics, musicPlaying, fades;
    };
    // A fade needs all three conditions. Rows two to four each switch off a different one, so a
    // condition that was dropped from the check fails in its own row.
    const Case cases[] = {
        {true, true, true, true},
        {true, false, true, false},
        {false, true, true, false},
        {true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sounds << c.musics << c.musicPlaying);
        options_.PlaySounds = c.sounds;
        options_.PlayMusics = c.musics;
        // The user's volume and the actual level start out equal in each pass, so the level read
        // in the hook shows whether a fade put it back.
        UserVolume = 9000;
        SetMasterVolume(0, 9000);
        MusicPlaying = c.musicPlaying;
        int levelAtTaunt = -1;
        TPlayerDescription* w = open();
        // Takes the place of the recording hook to read the level at the very moment the taunt is
        // asked for. It refers to a local of this pass, so it is valid just for the fill below.
        w->playSound = [&](const QString&, const QString&, bool) {
            levelAtTaunt = GetMasterVolume(0);
            return true;
        };
        w->FillFromPlayer({player(QStringLiteral("p"), QStringLiteral("sarge"))}, 0, QStringLiteral("Free for All"));
        // For the first row true && !true gives false: the music has ended. In the second and
        // third it is still playing, and in the fourth it was not playing to begin with.
        EXPECT_EQ(MusicPlaying, c.musicPlaying && !c.fades) << "a fade-out ends the music";
        // A value of -1 would mean that no taunt was asked for at all.
        EXPECT_EQ(levelAtTaunt, 9000) << "the taunt plays at the user's volume";
        StopSoundTimer();
    }
}

TEST_F(PlayerDescriptionWindowTest, DescriptionApplyOkAndCancel)
{
    const QString name = QStringLiteral("^1Red^7Baron");
    // The file name is spelled out here instead of computed, which pins down that colour codes
    // stay in it as they are.
    const QString file = paths_.PlayerDescDir + QStringLiteral("/^1Red^7Baron.description");

    TPlayerDescription* w = openFor(name);
    EXPECT_EQ(w->Memo1->toPlainText(), QString());
    EXPECT_FALSE(w->Button3->isEnabled());
    QTest::keyClicks(w->Memo1, QStringLiteral("camps the rail"));
    EXPECT_TRUE(w->Button3->isEnabled());
    w->Memo1->appendPlainText(QStringLiteral("second line"));
    QTest::mouseClick(w->Button3, Qt::LeftButton);
    EXPECT_FALSE(w->Button3->isEnabled());
    // The raw bytes are read, not the decoded text, to fix the format on disk: CR LF between lines
    // and none after the last.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("camps the rail\r\nsecond line"));
    f.close();

    // Cancel (and Esc) close without writing.
    for (const bool esc : {false, true}) {
        // The typed text makes the window hold an unsaved change, so a close that wrote would show
        // up as " lost" in the stored text.
        QTest::keyClicks(w->Memo1, QStringLiteral(" lost"));
        if (esc)
            QTest::keyClick(w->Memo1, Qt::Key_Escape);
        else
            QTest::mouseClick(w->Button2, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window_.isNull()) << "the window deletes itself on close";
        EXPECT_EQ(stored(name), QStringLiteral("camps the rail\nsecond line"));
        w = openFor(name);
        EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("camps the rail\nsecond line"));
        // Loading the stored text into the memo must not count as a change by the user.
        EXPECT_FALSE(w->Button3->isEnabled());
    }

    // OK without a change writes nothing: a text written meanwhile by someone else stays.
    ASSERT_TRUE(writeFile(file, "outside"));
    // The window opened at the end of the loop still shows the old text, so a needless write would
    // put that back over "outside".
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window_.isNull());
    EXPECT_EQ(stored(name), QStringLiteral("outside"));

    // OK after a change writes, then closes.
    w = openFor(name);
    // Setting the text from code counts as a change just as typing does, so OK has something to
    // write.
    w->Memo1->setPlainText(QString());
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window_.isNull());
    // An emptied memo leaves no text behind. QFileInfo also reports 0 for a missing file, so this
    // says nothing of whether the file itself remains.
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PlayerDescriptionWindowTest, ANameNeverWritesOutsideThePlayerDirectory)
{
    const QString outside = root_.path();
    // Taken before the first window opens, so whatever appears later was made by the loop below.
    const QStringList before = tree(outside);
    // The names try parent directories with both kinds of slash, an absolute path, the two dot
    // entries, a line break and no name at all. The explicit length of 8 keeps the null character
    // inside its name; without it the string would end at "nul".
    const QString hostile[] = {
        QStringLiteral("../../x"), QStringLiteral("a/b"), QString::fromUtf16(u"nul\0here", 8),
        QStringLiteral(".."), QStringLiteral("."), QStringLiteral("..\\..\\y"), QStringLiteral("/etc/passwd"),
        QStringLiteral("line\nbreak"), QString(),
    };
    QStringList written;
    for (const QString& name : hostile) {
        SCOPED_TRACE(QString(name).replace(QChar(0), QStringLiteral("\\0")).toStdString());
        TPlayerDescription* w = openFor(name);
        // The number differs from pass to pass ("about 0", "about 1" and so on), so a text left by
        // an earlier name cannot pass for this one.
        w->Memo1->setPlainText(QStringLiteral("about ") + QString::number(written.size()));
        QTest::mouseClick(w->Button3, Qt::LeftButton);
        EXPECT_FALSE(w->Button3->isEnabled());
        EXPECT_EQ(stored(name), QStringLiteral("about ") + QString::number(written.size()));
        written << descriptions::DescriptionFileName(name);
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
    // Only new files directly in the player directory.
    QStringList expected = before;
    // Two names may share one file name, which the tree lists once, so it is added once.
    for (const QString& file : written)
        if (!expected.contains(QStringLiteral("app/description/player/") + file))
            expected << QStringLiteral("app/description/player/") + file;
    expected.sort();
    // Comparing the whole tree catches a file in the wrong place as well as a missing one:
    // "../../x" taken literally from app/description/player would turn up as app/x.
    EXPECT_EQ(tree(outside), expected);
}

TEST_F(PlayerDescriptionWindowTest, AFailedWriteKeepsTheWindowOpen)
{
    // Points to a folder that does not exist, so opening the window still works but the write has
    // to fail.
    paths_.PlayerDescDir = root_.filePath(QStringLiteral("no such folder"));
    TPlayerDescription* w = openFor(QStringLiteral("player"));
    w->Memo1->setPlainText(QStringLiteral("text"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window_.isNull());
    EXPECT_TRUE(w->isVisible());
    // The single message comes from the failed write; reading from the missing folder when the
    // window was filled raised none.
    EXPECT_EQ(messages_.size(), 1);
    EXPECT_TRUE(w->Button3->isEnabled()) << "the change is still to be applied";
    EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("text"));
    // The writer reports the missing folder and does not create it.
    EXPECT_FALSE(QFileInfo::exists(paths_.PlayerDescDir));
}

TEST_F(PlayerDescriptionWindowTest, ClosingIsRefusedWhileBusyAndStopsTheTauntWithoutMusic)
{
    for (const bool musics : {false, true}) {
        SCOPED_TRACE(musics ? "Play Map Music on" : "Play Map Music off");
        options_.PlayMusics = musics;
        stops_ = 0;
        TPlayerDescription* w = openFor(QStringLiteral("p"), QStringLiteral("sarge"));
        // Stands in for work still in progress, after the fill has brought the count back to zero.
        BusyCount = 1;
        // Four ways to close are tried in turn: close(), Esc, Cancel and OK. Deferred deletions
        // are then delivered, so that a close accepted by mistake would show as a null window_.
        w->close();
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::mouseClick(w->Button2, Qt::LeftButton);
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(window_.isNull());
        EXPECT_TRUE(w->isVisible());
        // A refused close must leave the taunt playing, so the stop belongs after the busy check.
        EXPECT_EQ(stops_, 0);
        BusyCount = 0;
        QTest::keyClick(w, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window_.isNull());
        // With the map music option off, closing stops the sound once; with it on, nothing is
        // stopped.
        EXPECT_EQ(stops_, musics ? 0 : 1);
    }
}

// A picture of the window for the documentation, on a real X display:
// REELCASTER_SCREENSHOT_DIR=<dir> with QT_QPA_PLATFORM=xcb writes player-description.png.
TEST_F(PlayerDescriptionWindowTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("REELCASTER_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set REELCASTER_SCREENSHOT_DIR to write the screenshot";
    // A model icon drawn for the occasion: a helmeted head on a dark plate.
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(QColor(24, 28, 36));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // icon is encoded for the pak.
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient helmet(0, 8, 0, 40);
        helmet.setColorAt(0, QColor(150, 160, 120));
        helmet.setColorAt(1, QColor(70, 80, 50));
        p.setBrush(QColor(200, 150, 110));
        p.setPen(QPen(QColor(60, 40, 30), 1.5));
        p.drawEllipse(QRectF(18, 18, 28, 34));
        p.setBrush(helmet);
        QPainterPath dome;
        dome.moveTo(12, 32);
        dome.cubicTo(12, 4, 52, 4, 52, 32);
        dome.lineTo(12, 32);
        p.drawPath(dome);
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(QRectF(22, 33, 8, 3));
        p.drawRect(QRectF(34, 33, 8, 3));
        p.setPen(QPen(QColor(90, 40, 30), 2));
        p.drawLine(QPointF(26, 45), QPointF(38, 45));
    }
    // Written before the window opens, since the fill looks for the icon.
    writePak(paths_.BaseDir + QStringLiteral("/zz-sergeant.pk3"),
             {{"models/players/sergeant/icon_default.tga", targaOf(icon)}});
    const QString name = QStringLiteral("^1Iron^7Sergeant^3*");
    // The file name is taken from DescriptionFileName, the rule the window itself reads by,
    // because this name contains a character that may not stand in a file name everywhere.
    ASSERT_TRUE(writeFile(paths_.PlayerDescDir + QLatin1Char('/') + descriptions::DescriptionFileName(name),
                          "Rocket launcher on the upper ledge, always.\r\nTimes the mega health "
                          "to the second.\r\nCamps the rail gun when he is ahead."));
    options_.PlaySounds = false;
    TPlayerDescription* w = open();
    // Skill 4, team 1 and score 27 fill all three texts: BOT (Hardcore), RED and 27.
    w->FillFromPlayer({player(name, QStringLiteral("sergeant"), 4, 1, 27)}, 0, QStringLiteral("Capture the Flag"));
    w->move(100, 100);
    // The fade is run to its end before show(), so the picture holds the finished icon and not a
    // blend.
    w->RunFade();
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Exposed means that the window is on screen, not that all painting has settled, hence the
    // short extra wait.
    QTest::qWait(300);
    ASSERT_TRUE(saveScreenshot(w, dir, QStringLiteral("player-description.png")));
}

} // namespace

namespace {

// The pictures of our own: their sizes, and that each tells itself apart from the others.
TEST(PropertyPictures, SizesAndDistinctPictures)
{
    // Holds the pictures already seen. Each new one is compared with all of them, so the seven
    // pictures are checked in 21 pairs.
    std::vector<QImage> small;
    for (int i = 0; i < 7; ++i) {
        const QPixmap p = properties::SkillPicture(i);
        ASSERT_EQ(p.size(), QSize(16, 16)) << i;
        const QImage img = p.toImage();
        EXPECT_TRUE(img.hasAlphaChannel());
        EXPECT_EQ(img.pixelColor(0, 15).alpha(), 0) << "the background shows at the corner of " << i;
        for (const QImage& other : small)
            EXPECT_NE(img, other) << i;
        small.push_back(img);
    }
    // Valid indexes run from 0 to 6; one step outside at either end gives a null picture.
    EXPECT_TRUE(properties::SkillPicture(-1).isNull());
    EXPECT_TRUE(properties::SkillPicture(7).isNull());
    EXPECT_EQ(properties::MissingLevelShot().size(), QSize(64, 64));
    const std::vector<QImage> frames = properties::ServerDetailFrames();
    ASSERT_EQ(frames.size(), 12u);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].size(), QSize(48, 48));
        // The modulo compares the last frame with the first, so the animation also moves where it
        // starts over: frame 11 is held against frame 0.
        EXPECT_NE(frames[i], frames[(i + 1) % frames.size()]) << "frame " << i << " moves on";
    }
}

} // namespace
