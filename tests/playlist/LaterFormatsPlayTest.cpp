// Play lists of the later demo formats (.dm_68 ...): the game is given the demo's name with
// its extension, which it needs to pick the format; play links keep the extension; a saved
// list loads back onto the same rows.
#include "EngineConsole.h"
#include "GameFolder.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "playlist/PlayLinks.h"
#include "playlist/PlayListFile.h"
#include "playlist/PlayListScript.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using testsupport::EngineConsole;
using testsupport::GameFolder;
using testsupport::row;

namespace {

// The file the engine opens for "demo <arg>": a word whose last '.' starts "dm_" and a
// protocol number (any letter case) names that very file below the demos folder; any other
// word is a .dm3's name without extension. (ioquake3 tries its own protocols' extensions
// for such a word; the game's first releases add ".dm3".)
QString fileTheEngineOpens(const QString& demosDir, const QString& arg)
{
    static const QRegularExpression later(QStringLiteral("\\.[dD][mM]_[0-9]+$"));
    return demosDir + QLatin1Char('/') + arg + (later.match(arg).hasMatch() ? QString() : QStringLiteral(".dm3"));
}

TEST(LaterFormatPlayPath, NamesTheDemoWithItsExtension)
{
    const QString demos = QStringLiteral("/q3/baseq3/demos");
    const QString pak = QStringLiteral("/q3/baseq3/pak0.pk3");
    struct Case {
        const char* caption;
        QString location;
        const char* expected; // a plain path, or the extension of a play link
    } cases[] = {
        {"final.dm_68", demos, "final.dm_68"},
        {"final.DM_68", demos + QStringLiteral("/ctf/2000"), "ctf/2000/final.DM_68"},
        {"demo001.dm_71", pak, "demo001.dm_71"},
        {"a.b.dm_48", demos, "a.b.dm_48"},
        {"final duel.dm_68", demos, ".dm_68"},
        {"Final.DM_71", demos + QStringLiteral("/my demos"), ".dm_71"},
        {"x;quit.dm_70", pak, ".dm_70"},
        {"late.dm_66", QStringLiteral("/elsewhere"), ".dm_66"},
        {"final", demos, "final"}, // a .dm3 as ever
    };
    const QRegularExpression link(QStringLiteral("^\\.reelcaster/[A-Za-z0-9_-]+-[0-9a-f]{8}(\\.dm_[0-9]+)$"));
    for (const Case& c : cases) {
        const DemoEntry entry = row(QString::fromLatin1(c.caption), c.location);
        const QString path = DemoPlayPath(entry, demos);
        SCOPED_TRACE(path.toStdString());
        if (QLatin1String(c.expected).startsWith('.')) {
            const auto m = link.match(path);
            ASSERT_TRUE(m.hasMatch());
            EXPECT_EQ(m.captured(1), QLatin1String(c.expected));
            EXPECT_EQ(playlinks::LinkFileNameOfPlayPath(path), path.mid(12));
        } else {
            EXPECT_EQ(path, QLatin1String(c.expected));
        }
    }
}

// A list of both formats, on disk and in a pak, plain and in need of links: the game opens
// each demo's own bytes, and the saved list loads back onto the same rows.
TEST(LaterFormatPlayList, PlaysLoadsAndCleansUp)
{
    GameFolder game;
    const std::map<QString, QByteArray> bytes = {
        {QStringLiteral("final"), testsupport::smallDemo("q3dm1", 3000)},
        {QStringLiteral("final.dm_68"), QByteArray(5000, 'a')},
        {QStringLiteral("final duel.dm_68"), QByteArray(5100, 'b')},
        {QStringLiteral("odd one.dm_71"), QByteArray(5200, 'c')},
        {QStringLiteral("plain.dm_70"), QByteArray(5300, 'd')},
    };
    game.demo(QStringLiteral("baseq3/demos/final.dm3"), bytes.at("final"));
    game.demo(QStringLiteral("baseq3/demos/final.dm_68"), bytes.at("final.dm_68"));
    game.demo(QStringLiteral("baseq3/demos/my demos/final duel.dm_68"), bytes.at("final duel.dm_68"));
    game.pak(QStringLiteral("zz-demos.pk3"), {{"demos/odd one.dm_71", bytes.at("odd one.dm_71")},
                                             {"demos/plain.dm_70", bytes.at("plain.dm_70")}});
    Catalogue catalogue;
    BuildCatalogue(catalogue, game.demos(), game.base());
    ASSERT_EQ(catalogue.size(), 5);
    std::vector<DemoEntry> list;
    for (int i = 0; i < catalogue.size(); ++i)
        list.push_back(catalogue.at(i));

    const QString script = game.base() + QStringLiteral("/vrk_demolist.cfg");
    WritePlayList(script, list, ScriptOptions{}, game.demos());
    EngineConsole console;
    console.execute(testsupport::readAll(script));
    for (int i = 0; i < 4; ++i)
        console.demoEnds();
    ASSERT_EQ(console.demos.size(), 5u);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString played = QString::fromStdString(console.demos[i]);
        SCOPED_TRACE(list[i].Caption.toStdString() + " as " + played.toStdString());
        if (list[i].Caption == QLatin1String("plain.dm_70")) {
            EXPECT_EQ(played, "plain.dm_70") << "the game finds it in its pak by this name";
            continue;
        }
        EXPECT_EQ(testsupport::readAll(fileTheEngineOpens(game.demos(), played)), bytes.at(list[i].Caption));
        if (list[i].Caption == QLatin1String("final.dm_68") || list[i].Caption == QLatin1String("final")) {
            EXPECT_EQ(played, list[i].Caption) << "a plain name needs no link";
        }
    }
    const QStringList links = QDir(game.links()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    ASSERT_EQ(links.size(), 2);
    for (const QString& name : links)
        EXPECT_TRUE(name.endsWith(".dm_68") || name.endsWith(".dm_71")) << name.toStdString();

    // Loading the list finds every row again, in the list's order.
    const auto loaded = ReadPlayList(script, catalogue, game.demos());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ((*loaded)[i].Caption, list[i].Caption);
        EXPECT_EQ((*loaded)[i].column(ColLocation), list[i].column(ColLocation));
    }

    // A new list without them: their links go, as a .dm3's would.
    const auto dm3 = std::find_if(list.begin(), list.end(), [](const DemoEntry& e) { return e.Caption == "final"; });
    ASSERT_NE(dm3, list.end());
    WritePlayList(script, {*dm3}, ScriptOptions{}, game.demos());
    EXPECT_TRUE(QDir(game.links()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(testsupport::readAll(game.demos() + QStringLiteral("/my demos/final duel.dm_68")), bytes.at("final duel.dm_68"));
}

} // namespace
