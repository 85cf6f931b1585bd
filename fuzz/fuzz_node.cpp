// The node file reader over arbitrary bytes, and a sync over a node directory whose node
// files hold them: afterwards every line of every node file names a demo that exists,
// and after a second sync each demo is listed.
#include "FuzzFile.h"

#include "folders/NodeUtil.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

// A game folder with two demos on disk (one in a sub folder) and no paks, made once.
struct Game {
    QString root = fuzzPath("fuzz_node", "");
    QString demos = root + QStringLiteral("/baseq3/demos");
    QString base = root + QStringLiteral("/baseq3");
    QString nodes = root + QStringLiteral("/nodes");
    QStringList keys{QStringLiteral("duel"), QStringLiteral("sub\\ctf")};

    Game()
    {
        QDir().mkpath(demos + QStringLiteral("/sub"));
        QDir().mkpath(nodes);
        for (const QString& f : {QStringLiteral("/duel.dm3"), QStringLiteral("/sub/ctf.dm3")}) {
            QFile file(demos + f);
            file.open(QIODevice::WriteOnly);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Game game;
    const QString root = game.nodes + QStringLiteral("/ROOT.node");
    const QString other = game.nodes + QStringLiteral("/other.node");
    if (!writeFuzzFile(root, data, size) || !writeFuzzFile(other, data + size / 2, size - size / 2))
        return 0;

    const QStringList lines = ReadNodeFile(root);
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')))
            __builtin_trap();
    WriteNodeFile(other, lines);
    if (ReadNodeFile(other) != lines)
        __builtin_trap();

    // A line naming a demo in another letter case counts as listing it, then goes as a line
    // that names no demo: the demo joins ROOT.node at the second sync.
    QSet<QString> listed;
    for (int sync = 0; sync < 2; ++sync) {
        const int total = SyncNodes(game.demos, game.base, game.nodes);
        const QStringList after = ReadNodeFile(root) + ReadNodeFile(other);
        if (total != after.size())
            __builtin_trap();
        for (const QString& line : after) {
            if (!game.keys.contains(line))
                __builtin_trap();
            listed.insert(line.toCaseFolded());
        }
    }
    for (const QString& key : game.keys)
        if (!listed.contains(key.toCaseFolded()))
            __builtin_trap();
    return 0;
}
