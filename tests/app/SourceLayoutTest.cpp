// Rules of the source tree that the compiler does not check: the layers below the program
// shell never include its headers, and the facts about the game are written in one place.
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

TEST(SourceLayout, LayersBelowTheShellNeverIncludeIt)
{
    const auto files = codeOf({"platform", "pak", "media", "catalogue", "folders"});
    ASSERT_GT(files.size(), 20u);
    for (const auto& [path, code] : files)
        EXPECT_FALSE(code.contains(QLatin1String("#include \"app/"))) << path.toStdString();
}

TEST(SourceLayout, GameFactsAreSpelledOnlyInTheGameInterface)
{
    // The base folder, the first pak, the pattern of demos in paks and the markers read
    // from demo records, as they would be written again by a caller.
    const QStringList facts = {"\"baseq3\"", "/baseq3\"", "/baseq3/", "pak0.pk3\"", "demos\\\\*.dm3", "cs 14 ",
                               "\"scores\""};
    const auto files = codeOf({"platform", "pak", "media", "catalogue", "folders", "app", "cli"});
    ASSERT_GT(files.size(), 40u);
    for (const auto& [path, code] : files)
        for (const QString& fact : facts)
            EXPECT_FALSE(code.contains(fact)) << path.toStdString() << " spells " << fact.toStdString();
}

} // namespace
