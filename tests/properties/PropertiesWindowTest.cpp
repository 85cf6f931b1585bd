// The properties dialog on a started main window over a real game folder: the fill from
// real recordings, from a demo inside a pak and from a demo whose header cannot be read; the
// level shot's search; the description's Apply, OK and Cancel; closing while busy; the
// "---> Play List" button, activation and the removal of the row shown.
#include "ui/FormFixture.h"

#include "dialogs/CrossFadePicture.h"
#include "dialogs/FadingLabel.h"
#include "dialogs/TPicForm.h"
#include "media/SoundVol.h"
#include "platform/Pump.h"
#include "properties/DescriptionFiles.h"
#include "properties/LevelShotSearch.h"
#include "properties/PropertyPictures.h"
#include "properties/TPlayerDescription.h"
#include "properties/TPropForm.h"
#include "support/Fixtures.h"
#include "support/MemoryLimit.h"
#include "support/PictureBytes.h"
#include "support/Screenshot.h"
#include "support/ZipWriter.h"

#include <QBuffer>
#include <QPainter>
#include <QScreen>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace testsupport;

namespace {

std::string targa(int width, int height, const QColor& colour)
{
    return targaOf(filledImage(width, height, colour));
}

std::string jpeg(int width, int height, const QColor& colour)
{
    return jpegOf(filledImage(width, height, colour), 95);
}

void writePak(const QString& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    ASSERT_TRUE(writeDeflatedPak(path, members));
}

bool near(QRgb a, const QColor& b)
{
    return qAbs(qRed(a) - b.red()) < 12 && qAbs(qGreen(a) - b.green()) < 12 && qAbs(qBlue(a) - b.blue()) < 12;
}

class PropertiesWindowTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        base = game + QStringLiteral("/baseq3");
        mapDesc = app + QStringLiteral("/description/map");
        platform::setMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
        properties::ForgetPakDirectories();
        MusicPlaying = FadingOut = FadingIn = false;
    }
    void TearDown() override
    {
        BusyCount = 0;
        FormFixture::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setMessagePump({});
        properties::ForgetPakDirectories();
    }

    void writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile f(demos + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // "Properties" of a Demo List row.
    TPropForm* open(const QString& caption)
    {
        selectDemos({caption});
        form->Properties1Click();
        return form->PropForm;
    }
    // Lets the dialog's deletion after a close happen.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QStringList playersRows() const
    {
        QStringList rows;
        for (int i = 0; i < form->PropForm->ListBox1->count(); ++i)
            rows << form->PropForm->ListBox1->item(i)->text();
        return rows;
    }
    QStringList playList() const
    {
        QStringList out;
        for (const DemoEntry& e : form->ListView2->model()->rows())
            out << e.Caption;
        return out;
    }
    QString description(const QString& name) const
    {
        QFile f(mapDesc + QLatin1Char('/') + name + QStringLiteral(".description"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }

    QString base, mapDesc;
};

// The labels in the order of the General and Server Detail tabs.
QStringList labels(const TPropForm* d)
{
    QStringList out;
    for (const QLabel* l : std::initializer_list<const QLabel*>{d->L_mapname, d->L_RealMapName, d->L_Version, d->L_Gametype,
                            d->L_Gamename, d->L_MapMusic, d->L_Timelimit, d->L_Fraglimit, d->L_Capturelimit,
                            d->L_sv_hostname, d->L_sv_serverid, d->L_protocol, d->L_sv_pure, d->L_sv_cheats,
                            d->L_sv_floodProtect, d->L_g_needpass, d->L_sv_privateClients, d->L_g_MaxGameClients,
                            d->L_sv_maxclients, d->L_sv_maxRate, d->L_sv_maxPing, d->L_sv_minPing})
        out << l->text();
    return out;
}

TEST_F(PropertiesWindowTest, TheDialogHasItsFixedShapeTextsAndTitles)
{
    writeDemo(QStringLiteral("alpha"));
    start();
    TPropForm* d = open(QStringLiteral("alpha"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->size(), QSize(408, 396));
    EXPECT_TRUE(d->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Properties of alpha"));
    EXPECT_EQ(d->Panel1->size(), QSize(153, 128));
    EXPECT_EQ(d->Image1->geometry(), d->Panel1->rect());
    const QStringList tabs{d->PageControl1->tabText(0), d->PageControl1->tabText(1), d->PageControl1->tabText(2)};
    EXPECT_EQ(tabs, (QStringList{"General", "Server Detail", "User"}));
    const QStringList buttons{d->Button4->text(), d->Button1->text(), d->Button2->text(), d->Button3->text()};
    EXPECT_EQ(buttons, (QStringList{"---> Play List", "&OK", "&Cancel", "&Apply"}));
    EXPECT_FALSE(d->Button3->isEnabled());
    QStringList texts;
    for (const QLabel* l : d->findChildren<QLabel*>())
        texts << l->text();
    for (const char* title :
         {"Name:", "Size:", "Length:", "Recorded:", "Map:", "Version:", "Gametype:", "Gamename:", "Map Music:",
          "Timelimit:", "Fraglimit:", "Capturelimit:", "Players", "Hostname:", "Server ID:", "Network Protocol:",
          "Pure Server:", "Cheats enabled:", "Flood Protect:", "Passwd needed:", "Private Clients:",
          "Max Game Clients:", "Max Clients:", "Max Rate:", "Max Ping:", "Min Ping:"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(title))) << title;
    EXPECT_EQ(d->L_Name->text(), QStringLiteral("alpha.dm3"));
    EXPECT_EQ(d->L_Length->text(), form->ListView1->model()->row(0).column(ColLength));
    EXPECT_EQ(BusyCount, 0);
    // A short map title stands centred under the picture.
    EXPECT_EQ(d->L_RealMapName->text(), QStringLiteral("Arena of q3dm1"));
    EXPECT_EQ(d->L_RealMapName->geometry().left(), d->Panel1->geometry().left());
    EXPECT_EQ(d->L_RealMapName->width(), 153);
    EXPECT_TRUE(d->L_RealMapName->alignment().testFlag(Qt::AlignHCenter));

    // A second "Properties" refills the one dialog; a title wider than the picture starts at
    // the tab's left edge and may take the tab's width.
    writeBytes(QStringLiteral("bravo.dm3"), demowriter::DemoWriter()
                                                .gameState()
                                                .server(demowriter::serverInfo("q3dm1", 0))
                                                .title("The Longest Yard Of All The Arenas Ever Built")
                                                .padTo(2000)
                                                .bytes());
    refresh();
    EXPECT_EQ(open(QStringLiteral("bravo")), d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Properties of bravo"));
    EXPECT_EQ(form->findChildren<TPropForm*>().size(), 1);
    EXPECT_EQ(d->L_RealMapName->geometry().left(), 0);
    EXPECT_EQ(d->L_RealMapName->width(), d->TabSheet1->width());
    EXPECT_TRUE(d->L_RealMapName->alignment().testFlag(Qt::AlignLeft));
}

TEST_F(PropertiesWindowTest, RealRecordingsShowTheirSettingsAndPlayersByScore)
{
    REELCASTER_NEED_FIXTURES("demos");
    for (const char* name : {"demo001", "udt_dm3_duel", "udt_dm3_tdm"})
        ASSERT_TRUE(QFile::copy(fixtureFolder("demos") + QString::fromLatin1(name) + QStringLiteral(".dm3"),
                                demos + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".dm3")));
    start();
    const struct {
        const char* demo;
        QStringList labels;
        QStringList players;
        QList<int> pictured; // rows with a picture (spectators here)
    } cases[] = {
        {"demo001",
         {"q3dm7.bsp", "Temple of Retribution", "Q3 1.09 win-x86 Nov 12 1999", "Free for All", "baseq3", "sonic5.wav",
          "N/S", "100", "8", "willits", "21032677", "43", "YES", "NO", "N/A", "N/A", "NO", "N/S", "16", "N/S", "N/A", "N/A"},
         // Thanatar and Ares tie at 6, TODDH and Mr Elusive at 11: record order.
         {"Willits ^1(16)", "TODDH ^1(11)", "Mr Elusive ^1(11)", "^4Stryder ^1(7)", "Thanatar ^1(6)", "Ares ^1(6)",
          "eric ^1(4)", "foob ^1(3)"},
         {}},
        {"udt_dm3_duel",
         // "version" is first found inside "gameversion": the lookup's rule.
         {"q3dm6.bsp", "The Campgrounds (TMP)", "OSP Tourney DM/CA/CTF v(0.99)", "Tournament", "osp", "fla22k_02.wav",
          "15", "N/S", "N/S", "1V1: T128", "218711048", "45", "NO", "NO", "YES", "NO", "NO", "N/S", "8", "10000", "N/S",
          "N/S"},
         {"fatal^41^7ty ^1(7)", "Blue ^1(2)", "AA1: Porjector3", "QTV", "AA1: Projector4"},
         {2, 3, 4}},
        {"udt_dm3_tdm",
         {"q3dm7.bsp", "Temple of Retribution (TMP)", "Q3 1.15c win-x86 Jan 13 2000", "Team Deathmatch", "baseq3",
          "sonic5.wav", "20", "N/S", "15", "East Teamplay.Net Teams 2", "630498015", "43", "YES", "NO", "NO", "YES",
          "NO", "N/S", "14", "25000", "N/S", "N/S"},
         // The table after the end of the match; Power3D is in none of its groups.
         {"^14^7ReVeNaNt ^1(38)", "^1nb^&^7-^1det^7hstalker ^1(33)", "^14^7Cloak ^1(31)", "^1nb^7-^1bus^7tanut ^1(28)",
          "^.^3nb^^0gustoff ^1(27)", "^14^7r00t ^1(25)", "^1nb^7-^1sir^7ex ^1(20)", "^14^7Power3D", "QTV-TEAMPLAY-NET",
          "^4QIL^3-^7trixie"},
         {8, 9}},
    };
    for (const auto& c : cases) {
        TPropForm* d = open(QString::fromLatin1(c.demo));
        ASSERT_NE(d, nullptr) << c.demo;
        EXPECT_EQ(labels(d), c.labels) << c.demo;
        EXPECT_EQ(playersRows(), c.players) << c.demo;
        for (int row = 0; row < d->ListBox1->count(); ++row) {
            EXPECT_EQ(!d->ListBox1->item(row)->data(Qt::DecorationRole).isNull(), c.pictured.contains(row))
                << c.demo << " row " << row;
            EXPECT_EQ(d->ListBox1->visualItemRect(d->ListBox1->item(row)).height(), 16);
        }
        EXPECT_EQ(d->L_Name->text(), QString::fromLatin1(c.demo) + QStringLiteral(".dm3"));
        // No pak0 here: the standard map shows the placeholder.
        EXPECT_EQ(d->Image1->picture().size(), QSize(64, 64)) << c.demo;
    }
    EXPECT_EQ(form->PropForm->Players.size(), 10u);
    open(QStringLiteral("demo001"));
    EXPECT_EQ(form->PropForm->L_Size->text(), QStringLiteral("121 KB"));
    EXPECT_EQ(BusyCount, 0);
}

TEST_F(PropertiesWindowTest, MusicNamesPakDemosAndUnreadableHeaders)
{
    using namespace demowriter;
    auto demo = [](const QByteArray& music) {
        DemoWriter w;
        w.gameState().server(serverInfo("q3dm1", 4)).system(infoString({{"sv_serverid", "77"}, {"sv_cheats", "1"}}));
        if (!music.isNull())
            w.music(music);
        w.player(0, "Visor", 1).player(1, "Sarge", 2).noise(50).scores("2 0 0 1 5 0 0 0 0 0 3 0 0 0 0");
        return w.padTo(3000).bytes();
    };
    writeBytes(QStringLiteral("looped.dm3"), demo("music/intro.wav music/loop.wav"));
    writeBytes(QStringLiteral("silent.dm3"), demo(QByteArray()));
    writeBytes(QStringLiteral("empty.dm3"), QByteArray());
    writePak(base + QStringLiteral("/zz.pk3"),
             {{"demos/inpak.dm3", typicalDemo("q3dm17", 0, {"Visor", "^1Red"}, 4000).toStdString()}});
    start();
    form->Options.PlayMusics = true;
    const struct {
        const char* demo;
        const char* music;
        const char* musicLabel;
        QStringList some; // version, gametype, hostname, server id, cheats, capture limit, title
        QStringList players;
    } cases[] = {
        {"looped", "music\\loop.wav", "loop.wav",
         {"Q3 1.17 linux-i386 Apr 27 2000", "Capture the Flag", "Reelcaster test", "77", "YES", "8", "N/A"},
         {"Sarge ^1(5)", "Visor ^1(3)"}},
        {"silent", "", "N/A",
         {"Q3 1.17 linux-i386 Apr 27 2000", "Capture the Flag", "Reelcaster test", "77", "YES", "8", "N/A"},
         {"Sarge ^1(5)", "Visor ^1(3)"}},
        {"inpak", "music\\fla22k_02.wav", "fla22k_02.wav",
         {"Q3 1.17 linux-i386 Apr 27 2000", "Free for All", "Reelcaster test", "1234", "N/A", "8", "Arena of q3dm17"},
         {"Visor ^1(10)", "^1Red ^1(9)"}},
        // Nothing could be read: the cleared values.
        {"empty", "", "N/A", {"-1", "-1", "-1", "-1", "N/A", "N/A", "N/A"}, {}},
    };
    for (const auto& c : cases) {
        TPropForm* d = open(QString::fromLatin1(c.demo));
        ASSERT_NE(d, nullptr) << c.demo;
        EXPECT_EQ(d->MusicMember, QString::fromLatin1(c.music)) << c.demo;
        EXPECT_EQ(d->L_MapMusic->text(), QString::fromLatin1(c.musicLabel)) << c.demo;
        const QStringList some{d->L_Version->text(), d->L_Gametype->text(), d->L_sv_hostname->text(),
                               d->L_sv_serverid->text(), d->L_sv_cheats->text(), d->L_Capturelimit->text(),
                               d->L_RealMapName->text()};
        EXPECT_EQ(some, c.some) << c.demo;
        EXPECT_EQ(playersRows(), c.players) << c.demo;
        EXPECT_FALSE(MusicPlaying) << "no pak holds the music";
    }
    EXPECT_EQ(form->PropForm->L_Size->text(), QString());
    EXPECT_EQ(form->PropForm->L_Time->text(), QString());
    EXPECT_EQ(BusyCount, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(PropertiesWindowTest, TheLevelShotComesFromTheMapsPakThenTheReferencedPaksElseThePlaceholder)
{
    using namespace demowriter;
    auto demo = [](const QByteArray& map, const QByteArray& referenced) {
        QByteArray info = serverInfo(map, 0);
        if (!referenced.isEmpty())
            info += "\\sv_referencedPakNames\\" + referenced;
        return DemoWriter().gameState().server(info).music("music/x.wav").padTo(2000).bytes();
    };
    writeBytes(QStringLiteral("own.dm3"), demo("xyz1", "baseq3/ref"));
    writeBytes(QStringLiteral("named.dm3"), demo("xyz2", "baseq3/nothere baseq3/ref"));
    writeBytes(QStringLiteral("nowhere.dm3"), demo("xyz3", "baseq3/ref"));
    writeBytes(QStringLiteral("standard.dm3"), demo("q3dm17", ""));
    writeBytes(QStringLiteral("standardmissing.dm3"), demo("q3dm1", ""));
    writeBytes(QStringLiteral("huge.dm3"), demo("xyz4", ""));
    const QColor red(200, 0, 0), green(0, 200, 0), blue(0, 0, 200), grey(120, 120, 120);
    // Pictures beyond the budget of 4096 x 4096 pixels: a small JPEG claiming 60000 x 60000
    // in an arithmetic-coded frame, and a valid run-length Targa of 32768 x 32768.
    writePak(base + QStringLiteral("/xyz4.pk3"),
             {{"levelshots/xyz4.jpg", jpegClaiming(jpeg(16, 16, red), 0xC9, 60000, 60000)},
              {"levelshots/xyz4.tga", runLengthTargaOf(32768, 32768, red)}});
    writePak(base + QStringLiteral("/xyz1.pk3"), {{"levelshots/XYZ1.tga", targa(160, 140, red)}});
    writePak(base + QStringLiteral("/ref.pk3"),
             {{"levelshots/xyz1.jpg", jpeg(100, 100, green)}, {"levelshots/xyz2.tga", targa(100, 100, green)}});
    writePak(base + QStringLiteral("/aaa.pk3"), {{"levelshots/xyz2.jpg", jpeg(100, 100, blue)}});
    writePak(base + QStringLiteral("/pak0.pk3"), {{"levelshots/q3dm17.jpg", jpeg(200, 150, grey)}});
    start();
    form->Options.PlayMusics = false;
    const struct {
        const char* demo;
        QColor colour; // invalid: the placeholder
        const char* pak;
        bool viewer;
    } cases[] = {
        {"own", red, "xyz1.pk3", true},
        {"named", green, "ref.pk3", false}, // before aaa.pk3, which holds a .jpg
        {"nowhere", QColor(), "pak0.pk3", false},
        {"standard", grey, "pak0.pk3", true},
        {"standardmissing", QColor(), "pak0.pk3", false},
        {"huge", QColor(), "pak0.pk3", false}, // both refused from their headers
    };
    for (const auto& c : cases) {
        // 1 GB more than the program holds: a picture decoded beyond the budget fails at once.
        AddressSpaceLimit limit(1u << 30);
        TPropForm* d = open(QString::fromLatin1(c.demo));
        ASSERT_NE(d, nullptr) << c.demo;
        const QImage shown = d->Image1->picture();
        if (c.colour.isValid())
            EXPECT_TRUE(near(shown.pixel(shown.width() / 2, shown.height() / 2), c.colour)) << c.demo;
        else
            EXPECT_EQ(shown, properties::MissingLevelShot()) << c.demo;
        EXPECT_EQ(QFileInfo(d->LevelShotPak).fileName(), QString::fromLatin1(c.pak)) << c.demo;
        EXPECT_EQ(d->PictureOpensViewer(), c.viewer) << c.demo;
        EXPECT_EQ(d->Image1->cursor().shape(), c.viewer ? Qt::PointingHandCursor : Qt::ArrowCursor) << c.demo;
        if (!c.viewer) {
            d->Image1Click(); // a small picture ignores clicks
            EXPECT_TRUE(d->PicForm.isNull()) << c.demo;
        }
    }
    // A large picture opens in the viewer, owned by the dialog and modal.
    TPropForm* d = open(QStringLiteral("own"));
    QSize viewed;
    QTimer::singleShot(0, d, [&] {
        if (d->PicForm) {
            viewed = d->PicForm->Image1->size();
            EXPECT_EQ(d->PicForm->parent(), d);
            d->PicForm->close();
        }
    });
    d->Image1Click();
    EXPECT_EQ(viewed, QSize(160, 140));
}

TEST_F(PropertiesWindowTest, MusicFromPak0ElseFromTheLevelShotsPakFadedOutWithoutMusicAndOnClose)
{
    using namespace demowriter;
    auto demo = [](const QByteArray& map, const QByteArray& music) {
        DemoWriter w;
        w.gameState().server(serverInfo(map, 0));
        if (!music.isEmpty())
            w.music(music);
        return w.padTo(2000).bytes();
    };
    writeBytes(QStringLiteral("custom.dm3"), demo("xyz", "music/intro.wav music/xyz.wav"));
    writeBytes(QStringLiteral("standard.dm3"), demo("q3dm1", "music/base.wav"));
    writeBytes(QStringLiteral("quiet.dm3"), demo("q3dm1", ""));
    // Not a playable sound: the play request fails, but the member was found and played.
    writePak(base + QStringLiteral("/xyz.pk3"),
             {{"levelshots/xyz.tga", targa(8, 8, Qt::red)}, {"music/xyz.wav", "not a wave"}});
    writePak(base + QStringLiteral("/pak0.pk3"), {{"music/base.wav", "not a wave"}});
    SetMasterVolume(0, 20000); // the user's volume, read at start-up
    start();
    form->Options.PlayMusics = true;
    ASSERT_EQ(UserVolume, 20000);
    const struct {
        const char* demo;
        bool playing;
    } cases[] = {
        {"custom", true},    // xyz.wav is not in pak0: taken from xyz.pk3, the level shot's pak
        {"quiet", false},    // no music: what plays fades out and stops
        {"standard", true},  // from pak0
    };
    for (const auto& c : cases) {
        messages.clear();
        ASSERT_NE(open(QString::fromLatin1(c.demo)), nullptr) << c.demo;
        EXPECT_EQ(MusicPlaying, c.playing) << c.demo;
        // The found member was handed to the wave output, which cannot play it.
        EXPECT_EQ(messages.size(), c.playing ? 1 : 0) << c.demo << messages.join('|').toStdString();
    }
    EXPECT_TRUE(MusicPlaying);
    form->PropForm->Button2->click();
    settle();
    EXPECT_TRUE(form->PropForm.isNull());
    EXPECT_FALSE(MusicPlaying) << "closing fades the music out";
    EXPECT_EQ(GetMasterVolume(0), 20000) << "the fades moved the master volume";
}

// Every value stands inside its tab, and a value wider than its place shows whole in its tip
// (a real recording's version, "Q3 1.17 linux-i386 Apr 27 2000", and a long host name).
TEST_F(PropertiesWindowTest, AValueCutAtItsPlaceShowsWholeInItsTip)
{
    writeBytes(QStringLiteral("long.dm3"),
               demowriter::DemoWriter()
                   .gameState()
                   .server(demowriter::serverInfo("q3dm1", 0, "The Friday Night Clan Server Of Everybody Who Plays"))
                   .padTo(2000)
                   .bytes());
    start();
    TPropForm* d = open(QStringLiteral("long"));
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    for (QWidget* page : {d->TabSheet1, d->TabSheet2}) {
        d->PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
        for (QLabel* l : page->findChildren<QLabel*>()) {
            if (l->text().isEmpty())
                continue;
            SCOPED_TRACE(l->text().toStdString());
            // Clear of the tab's edge, so only the label itself cuts a text.
            EXPECT_LE(l->geometry().right(), page->width() - 9) << "the label reaches to its tab's edge";
            const bool cut = l->fontMetrics().horizontalAdvance(l->text()) > l->contentsRect().width();
            EXPECT_EQ(l->toolTip(), cut ? l->text() : QString());
            if (cut) {
                // Cut visibly: the text ends in an ellipsis before the edge, no glyph is cut
                // off there (the two last pixel columns show only the background).
                const QImage shown = l->grab().toImage();
                const QRgb ground = shown.pixel(shown.width() - 1, 0);
                bool ink = false;
                for (int x = shown.width() - 2; x < shown.width(); ++x)
                    for (int y = 0; y < shown.height(); ++y)
                        ink = ink || shown.pixel(x, y) != ground;
                EXPECT_FALSE(ink) << "a glyph is cut at the right edge";
            }
        }
    }
    EXPECT_EQ(d->L_Version->text(), QStringLiteral("Q3 1.17 linux-i386 Apr 27 2000"));
    EXPECT_EQ(d->L_Version->toolTip(), d->L_Version->text()) << "the version is cut";
    EXPECT_EQ(d->L_sv_hostname->toolTip(), d->L_sv_hostname->text()) << "the host name is cut";
}

TEST_F(PropertiesWindowTest, TheDescriptionIsWrittenByApplyAndByOkOnlyWhenApplyIsEnabled)
{
    writeDemo(QStringLiteral("alpha"));
    writeDemo(QStringLiteral("bravo"));
    start();
    TPropForm* d = open(QStringLiteral("alpha"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Memo1->toPlainText(), QString());
    EXPECT_FALSE(d->Button3->isEnabled());
    d->PageControl1->setCurrentIndex(2);
    QTest::keyClicks(d->Memo1, QStringLiteral("first"));
    QTest::keyClick(d->Memo1, Qt::Key_Return);
    QTest::keyClicks(d->Memo1, QStringLiteral("second"));
    EXPECT_TRUE(d->Button3->isEnabled());
    d->Button3->click();
    EXPECT_EQ(description(QStringLiteral("alpha")), QStringLiteral("first\r\nsecond"));
    EXPECT_FALSE(d->Button3->isEnabled());

    // OK with Apply disabled writes nothing (the file changed meanwhile stays as it is).
    QFile f(mapDesc + QStringLiteral("/alpha.description"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("changed elsewhere");
    f.close();
    d->Button1->click();
    settle();
    EXPECT_TRUE(form->PropForm.isNull());
    EXPECT_EQ(description(QStringLiteral("alpha")), QStringLiteral("changed elsewhere"));

    // Cancel and Esc drop an edit; OK with an edit writes it and closes.
    for (const char* how : {"cancel", "esc", "ok"}) {
        d = open(QStringLiteral("alpha"));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Memo1->toPlainText(), QStringLiteral("changed elsewhere"));
        EXPECT_FALSE(d->Button3->isEnabled());
        d->Memo1->setPlainText(QStringLiteral("edited"));
        if (QByteArray(how) == "cancel")
            d->Button2->click();
        else if (QByteArray(how) == "esc")
            QTest::keyClick(d->Memo1, Qt::Key_Escape);
        else
            d->Button1->click();
        settle();
        EXPECT_TRUE(form->PropForm.isNull()) << how;
        if (QByteArray(how) != "ok") {
            EXPECT_EQ(description(QStringLiteral("alpha")), QStringLiteral("changed elsewhere")) << how;
        }
    }
    EXPECT_EQ(description(QStringLiteral("alpha")), QStringLiteral("edited"));

    // A description that cannot be read or written: the message, and the dialog stays open.
    ASSERT_TRUE(QDir().mkpath(mapDesc + QStringLiteral("/bravo.description")));
    d = open(QStringLiteral("bravo"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(messages.size(), 1);
    d->Memo1->setPlainText(QStringLiteral("kept"));
    d->Button1->click();
    settle();
    ASSERT_FALSE(form->PropForm.isNull());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(messages.size(), 2);
    EXPECT_TRUE(d->Button3->isEnabled()) << "the text can still be applied";
    EXPECT_TRUE(QFileInfo(mapDesc + QStringLiteral("/bravo.description")).isDir());
    d->Button2->click();
    settle();
    EXPECT_TRUE(form->PropForm.isNull());
}

TEST_F(PropertiesWindowTest, ClosingIsRefusedWhileBusyAndClosingTheMainWindowClosesTheDialog)
{
    writeDemo(QStringLiteral("alpha"));
    writeDemo(QStringLiteral("bravo"));
    start();
    TPropForm* d = open(QStringLiteral("alpha"));
    ASSERT_NE(d, nullptr);
    ++BusyCount; // a long operation runs
    d->close();
    QTest::keyClick(d, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(form->PropForm.isNull());
    EXPECT_TRUE(d->isVisible());
    --BusyCount;

    // During the level shot's fade of a refill: refused too.
    int tried = 0;
    bool visibleAfterClose = false;
    QObject::connect(d->Image1, &CrossFadePicture::frameShown, d, [&] {
        if (tried++ == 0) {
            d->close();
            visibleAfterClose = d->isVisible();
        }
    });
    EXPECT_EQ(open(QStringLiteral("bravo")), d);
    EXPECT_GT(tried, 0);
    EXPECT_TRUE(visibleAfterClose);
    settle();
    ASSERT_FALSE(form->PropForm.isNull());

    // Closing the main window closes the dialog, which leaves the master volume as the user
    // last set it (here elsewhere than by the slider): the fades never moved it.
    UserVolume = 30000;
    SetMasterVolume(0, 1000);
    form->close();
    settle();
    EXPECT_TRUE(form->PropForm.isNull());
    EXPECT_EQ(GetMasterVolume(0), 1000);
}

TEST_F(PropertiesWindowTest, ClickingAPlayerOpensItsDescriptionModallyBesideThePointer)
{
    writeBytes(QStringLiteral("duo.dm3"), demowriter::typicalDemo("q3dm1", 0, {"Visor", "^1Red"}, 5000));
    start();
    form->Options.PlayMusics = false;
    form->Options.PlaySounds = false;
    TPropForm* d = open(QStringLiteral("duo"));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(playersRows(), (QStringList{"Visor ^1(10)", "^1Red ^1(9)"}));
    QWidget* rows = d->ListBox1->viewport();
    const QPoint onRed = d->ListBox1->visualItemRect(d->ListBox1->item(1)).center();
    const QPoint belowRows(onRed.x(), 16 * 2 + 20);

    // The pointing hand over a row only.
    QTest::mouseMove(rows, onRed);
    EXPECT_EQ(rows->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(rows, belowRows);
    EXPECT_EQ(rows->cursor().shape(), Qt::ArrowCursor);

    // Nothing while busy, nothing below the rows.
    ++BusyCount;
    QTest::mousePress(rows, Qt::LeftButton, {}, onRed);
    --BusyCount;
    QTest::mousePress(rows, Qt::RightButton, {}, belowRows);
    EXPECT_TRUE(d->PlayerDescription.isNull());

    // Any button on a row: the window of that player, modal, left 20 pixels right of the
    // pointer and bottom 20 pixels above it.
    QString name;
    QPoint at;
    int height = 0;
    bool modal = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, d, [&] {
        TPlayerDescription* w = d->PlayerDescription;
        if (!w || !w->isVisible() || BusyCount != 0)
            return;
        poll.stop();
        name = w->NameBox->text();
        at = w->pos();
        height = w->height();
        modal = w->isModal();
        w->close();
    });
    poll.start(20);
    QTest::mousePress(rows, Qt::RightButton, {}, onRed);
    settle();
    const QPoint pointer = rows->mapToGlobal(onRed);
    EXPECT_EQ(name, QStringLiteral("^1Red"));
    EXPECT_EQ(at, QPoint(pointer.x() + 20, pointer.y() - height - 20));
    EXPECT_TRUE(modal);
    EXPECT_TRUE(d->PlayerDescription.isNull());
}

TEST_F(PropertiesWindowTest, PlayListButtonActivationAndRemovalOfTheRowShown)
{
    for (const char* name : {"alpha", "bravo", "charlie"})
        writeDemo(QString::fromLatin1(name));
    start();
    form->Options.PlayMusics = false;
    TPropForm* d = open(QStringLiteral("alpha"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Button4->isEnabled());
    EXPECT_EQ(d->CurrentList, form->ListView1);

    // Round trip: into the Play List, and back out of it.
    d->Button4->click();
    EXPECT_EQ(playList(), QStringList{"alpha"});
    EXPECT_EQ(d->CurrentList, form->ListView2);
    EXPECT_EQ(d->CurrentItem.row(), 0);
    EXPECT_EQ(d->Button4->text(), QStringLiteral("Demo List <---"));
    d->Button4->click();
    EXPECT_EQ(playList(), QStringList());
    EXPECT_EQ(d->CurrentList, form->ListView1);
    EXPECT_EQ(form->ListView1->model()->row(d->CurrentItem.row()).Caption, QStringLiteral("alpha"));
    EXPECT_EQ(d->Button4->text(), QStringLiteral("---> Play List"));
    EXPECT_TRUE(d->Button4->isEnabled());

    // Activation selects the row shown alone.
    selectDemos({"bravo", "alpha", "charlie"});
    d->FormActivate();
    EXPECT_EQ(selected(), QStringList{"alpha"});
    selectDemos({"charlie"});
    d->FormActivate();
    EXPECT_EQ(selected(), QStringList{"alpha"});
    EXPECT_TRUE(d->Button4->isEnabled());

    // The Play List's "Properties"; removing another entry keeps the row shown, removing that
    // entry leaves the dialog without a row.
    selectDemos({"bravo", "charlie"});
    form->Movetoplaylist1Click();
    form->ListView2->selectRows({0});
    form->Properties2Click();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Properties of bravo"));
    EXPECT_EQ(d->CurrentList, form->ListView2);
    EXPECT_TRUE(d->Button4->isEnabled());
    form->ListView2->selectRows({1});
    form->Remove1Click();
    EXPECT_EQ(playList(), QStringList{"bravo"});
    EXPECT_EQ(d->CurrentList, form->ListView2);
    EXPECT_TRUE(d->Button4->isEnabled());
    form->ListView2->selectRows({0});
    form->Remove1Click();
    EXPECT_EQ(d->CurrentList, nullptr);
    EXPECT_FALSE(d->Button4->isEnabled());
    d->FormActivate();
    EXPECT_FALSE(d->Button4->isEnabled());

    // Refilled from a list, the button is enabled again; deleting the demo shown from the
    // Demo List leaves the dialog without a row once more.
    open(QStringLiteral("charlie"));
    EXPECT_TRUE(d->Button4->isEnabled());
    form->Delete1Click();
    EXPECT_FALSE(shown().contains(QStringLiteral("charlie")));
    EXPECT_EQ(d->CurrentList, nullptr);
    EXPECT_FALSE(d->Button4->isEnabled());
}

} // namespace

namespace {

// A level shot drawn for the occasion: a temple hall under an evening sky.
QImage drawnLevelShot()
{
    QImage shot(640, 480, QImage::Format_RGB32);
    QPainter p(&shot);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(40, 20, 60));
    sky.setColorAt(1, QColor(210, 110, 50));
    p.fillRect(0, 0, 640, 300, sky);
    QLinearGradient floor(0, 300, 0, 480);
    floor.setColorAt(0, QColor(90, 70, 50));
    floor.setColorAt(1, QColor(30, 22, 16));
    p.fillRect(0, 300, 640, 180, floor);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        const int x = 40 + i * 110;
        QLinearGradient stone(x, 0, x + 40, 0);
        stone.setColorAt(0, QColor(150, 130, 110));
        stone.setColorAt(1, QColor(70, 60, 50));
        p.setBrush(stone);
        p.drawRect(x, 90, 40, 230);
        p.drawRect(x - 8, 80, 56, 14);
    }
    p.setBrush(QColor(60, 50, 45));
    p.drawRect(0, 60, 640, 22);
    p.setBrush(QColor(255, 200, 80, 200));
    p.drawEllipse(QPointF(320, 250), 26, 26);
    return shot;
}

// Pictures of the dialog for the documentation, on a real X display:
// REELCASTER_SCREENSHOT_DIR=<dir> with QT_QPA_PLATFORM=xcb and DISPLAY set writes
// properties-general.png and properties-server.png.
TEST_F(PropertiesWindowTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("REELCASTER_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "set REELCASTER_SCREENSHOT_DIR to write the screenshots";
    REELCASTER_NEED_FIXTURES("demos");
    ASSERT_TRUE(QFile::copy(fixtureFolder("demos") + QStringLiteral("udt_dm3_tdm.dm3"),
                            demos + QStringLiteral("/udt_dm3_tdm.dm3")));
    QByteArray shot;
    QBuffer buffer(&shot);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(drawnLevelShot().save(&buffer, "JPG", 90));
    writePak(base + QStringLiteral("/pak0.pk3"), {{"levelshots/q3dm7.jpg", shot.toStdString()}});
    start();
    form->Options.PlayMusics = false;
    TPropForm* d = open(QStringLiteral("udt_dm3_tdm"));
    ASSERT_NE(d, nullptr);
    d->move(100, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    auto save = [&](const char* name) {
        QTest::qWait(1700); // the map's name has faded in
        ASSERT_TRUE(saveScreenshot(d, dir, QString::fromLatin1(name)));
    };
    save("properties-general.png");
    d->PageControl1->setCurrentIndex(1);
    save("properties-server.png");
}

} // namespace
