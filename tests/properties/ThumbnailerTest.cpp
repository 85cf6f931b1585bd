// reelcaster-thumbnailer run as the file manager runs it, installed (a "bin" folder without
// settings beside it), on the settings the installed program keeps in the XDG folders.
#include "properties/PropertyPictures.h"
#include "media/PictureFromPak.h"
#include "support/DemoWriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the thumbnailer as a separate process against a temporary installation and checks its exit
// code and the picture it writes. The test first lays out the bin folder, the settings and the
// input demos, then makes the expected pictures in its own process. Each table row is one run,
// with its output scaled, sized and compared pixel by pixel with the expected picture. Rows that
// need OpenArena's own demo are skipped where the game is not installed.
const QString OpenArenaBase = QStringLiteral("/usr/share/games/openarena/baseoa");

// The mean difference of the colour channels of two pictures of the same size, 0..255.
double meanDifference(const QImage& a, const QImage& b)
{
    // One common pixel format lets a JPEG's picture and a PNG's be compared channel by channel.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // Two pixels that differ only by 30 in one red channel give 30 / (3 * 2 * 1) = 5.
    return sum / (3.0 * x.width() * x.height());
}

TEST(Thumbnailer, GivesTheLevelShotOfTheDemosMapOrTheMapPinAtTheSizeAsked)
{
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "test_properties";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv); // the pin picture is drawn with a font

    QTemporaryDir tmp;
    const QString bin = tmp.filePath("usr/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // The copy keeps the file's permissions, so it can be executed; its folder has to exist first.
    ASSERT_TRUE(QFile::copy(QStringLiteral(REELCASTER_BINARY_DIR "/src/thumbnailer/reelcaster-thumbnailer"),
                            bin + "/reelcaster-thumbnailer"));
    QFile program(bin + "/reelcaster");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    ASSERT_TRUE(QDir().mkpath(tmp.filePath("config/reelcaster")));
    // Found by the program through XDG_CONFIG_HOME, which each run below points at this config
    // folder.
    QFile ini(tmp.filePath("config/reelcaster/Reelcaster.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Installation]\r\nkind=openarena\r\n");
    ini.close();
    ASSERT_TRUE(demowriter::DemoWriter()
                    .raw(demowriter::typicalDemo("no_such_map", 0, {"Sarge"}, 20000))
                    .writeTo(tmp.filePath("unknown.dm3")));

    // Only this pak decides whether the OpenArena rows run; with it present, a missing
    // pak1-maps.pk3 fails the test.
    const bool openArena = QFile::exists(OpenArenaBase + "/pak6-patch088.pk3");
    QImage levelShot;
    if (openArena) {
        QProcess unzip;
        // Must be set before start(): unzip -p writes the demo's bytes to standard output, which
        // goes straight into the file.
        unzip.setStandardOutputFile(tmp.filePath("demo088-test1.dm_71"));
        unzip.start("unzip", {"-p", OpenArenaBase + "/pak6-patch088.pk3", "demos/demo088-test1.dm_71"});
        ASSERT_TRUE(unzip.waitForFinished(60000) && unzip.exitCode() == 0);
        ASSERT_TRUE(GetPictureFromPak(OpenArenaBase + "/pak1-maps.pk3", "levelshots\\oa_shouse.jpg", levelShot));
    }
    const QImage pin = properties::MissingLevelShot();

    const struct {
        QString input;
        int size;
        bool needsOpenArena;
        // Points at levelShot or pin above, so both must outlive the table; levelShot stays null
        // without OpenArena, where its rows are skipped.
        const QImage* expected; // null: nothing is written
        int exitCode;
    } cases[] = {
        {tmp.filePath("demo088-test1.dm_71"), 128, true, &levelShot, 0},
        {"file://" + tmp.filePath("demo088-test1.dm_71"), 256, true, &levelShot, 0},
        {tmp.filePath("unknown.dm3"), 96, false, &pin, 0},
        {tmp.filePath("missing.dm_68"), 128, false, nullptr, 3},
        {tmp.filePath("unknown.dm3"), 0, false, nullptr, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.toStdString() + " at " + std::to_string(c.size));
        if (c.needsOpenArena && !openArena) {
            std::puts("OpenArena is not installed: its demo's case skipped");
            continue;
        }
        const QString out = tmp.filePath("out.png");
        // All rows share one output name; a picture left by the row before would pass for this
        // one's.
        QFile::remove(out);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", tmp.filePath("home"));
        env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
        env.insert("XDG_DATA_HOME", tmp.filePath("data"));
        env.remove("QT_QPA_PLATFORM"); // as a file manager starts it
        p.setProcessEnvironment(env);
        p.start(bin + "/reelcaster-thumbnailer", {"-s", QString::number(c.size), c.input, out});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), c.exitCode) << p.readAllStandardError().toStdString();
        if (!c.expected) {
            EXPECT_FALSE(QFile::exists(out));
            continue;
        }
        const QImage got(out, "PNG");
        ASSERT_FALSE(got.isNull());
        // The longer side becomes the size asked: a 640x480 picture at 128 gives 128x96.
        const QImage want = c.expected->scaled(c.size, c.size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(std::max(got.width(), got.height()), c.size);
        EXPECT_LT(meanDifference(got, want), 2.0);
        // Without OpenArena levelShot is null and there is nothing to compare with. The other
        // picture is stretched to the full square, so every pixel of got has a counterpart.
        if (openArena) // the two pictures differ: the comparison tells them apart
            EXPECT_GT(meanDifference(got, (c.expected == &pin ? levelShot : pin)
                                              .scaled(c.size, c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                      20.0);
    }
}

} // namespace
