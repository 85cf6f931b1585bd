// Rules of the source tree that the compiler does not check: no include climbs the layers,
// and the facts about the game are written in one place.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString SourceDir = QStringLiteral(REELCASTER_SOURCE_DIR "/src/");

// The code of every C++ file below src/<folder>, comments taken out, by path below src/.
std::vector<std::pair<QString, QString>> codeOf(const QStringList& folders)
{
    static const QRegularExpression comments(QStringLiteral("//[^\n]*|/\\*.*?\\*/"),
                                             QRegularExpression::DotMatchesEverythingOption);
    std::vector<std::pair<QString, QString>> files;
    for (const QString& folder : folders) {
        QDirIterator it(SourceDir + folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (!f.open(QIODevice::ReadOnly))
                continue;
            files.emplace_back(f.fileName().mid(SourceDir.size()), QString::fromUtf8(f.readAll()).remove(comments));
        }
    }
    return files;
}

TEST(SourceLayout, IncludesNeverClimbTheLayers)
{
    // From the bottom up: a folder includes its own headers and those of the folders below
    // it. The program shell (app) is on top; the command line stands beside it and never
    // includes it.
    const QStringList layers = {"platform", "game", "pak", "media", "catalogue", "demo", "folders",
                                "index", "search", "highlights", "playlist", "dialogs", "properties", "app"};
    static const QRegularExpression include(QStringLiteral("#include \"([a-z]+)/"));
    const auto files = codeOf(layers + QStringList{"cli"});
    ASSERT_GT(files.size(), 40u);
    for (const auto& [path, code] : files) {
        const QString folder = path.section(QLatin1Char('/'), 0, 0);
        const qsizetype level = folder == QLatin1String("cli") ? layers.indexOf("app") - 1 : layers.indexOf(folder);
        for (auto it = include.globalMatch(code); it.hasNext();) {
            const QString included = it.next().captured(1);
            const qsizetype includedLevel = layers.indexOf(included);
            if (included == folder || includedLevel < 0)
                continue;
            EXPECT_LE(includedLevel, level) << path.toStdString() << " includes " << included.toStdString();
        }
    }
}

TEST(SourceLayout, GameFactsAreSpelledOnlyInTheGameInterface)
{
    // The base folder, the first pak, the pattern of demos in paks and the markers read
    // from demo records, as they would be written again by a caller.
    const QStringList facts = {"\"baseq3\"", "/baseq3\"", "/baseq3/", "pak0.pk3\"", "demos\\\\*.dm3", "cs 14 ",
                               "\"scores\""};
    const auto files = codeOf({"platform", "pak", "media", "catalogue", "demo", "folders", "index", "highlights", "app", "cli"});
    ASSERT_GT(files.size(), 40u);
    for (const auto& [path, code] : files)
        for (const QString& fact : facts)
            EXPECT_FALSE(code.contains(fact)) << path.toStdString() << " spells " << fact.toStdString();
}

} // namespace
