// reelcaster-thumbnailer -s SIZE INPUT OUTPUT: writes the PNG a file manager shows for the
// demo file INPUT (a path or a file:// URI): the level shot of its map from the paks of the
// game the program's settings name (or, without settings, the game installed), else the
// properties dialog's map pin picture, scaled to fit SIZE x SIZE.
#include "app/IniFile.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "game/GameInstallation.h"
#include "properties/DemoThumbnail.h"

#include <QGuiApplication>
#include <QImage>
#include <QUrl>

#include <cstdio>

namespace {

int usage()
{
    std::fputs("usage: reelcaster-thumbnailer -s SIZE INPUT OUTPUT\n", stderr);
    return 2;
}

// The folders of the game the program runs on, as its start-up finds them.
AppPaths gamePaths()
{
    AppPaths paths;
    paths.setProgramDir(programDirOf(QCoreApplication::applicationDirPath()));
    const IniFile ini(paths.SettingsFile);
    const SettingsValues values = settings::ReadSettings(ini, startup::defaultGameDir(), 0, 0);
    const std::optional<installation::GameInstallation> found = installation::fromSettings(
        values.gameDir, settings::GameDirStored(ini), values.installation, installation::Roots::real());
    if (found) {
        installation::applyTo(paths, *found);
    } else {
        paths.GameDir = values.gameDir;
        paths.deriveFromGameDir();
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    // File managers start thumbnailers without a display; the picture is drawn off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool sizeOk = false;
    if (args.size() != 5 || args.at(1) != QLatin1String("-s"))
        return usage();
    const int size = args.at(2).toInt(&sizeOk);
    if (!sizeOk || size < 1 || size > 4096)
        return usage();
    QString input = args.at(3);
    if (input.startsWith(QLatin1String("file:")))
        input = QUrl(input).toLocalFile();

    const QImage picture = properties::DemoThumbnail(gamePaths(), input, size);
    if (picture.isNull()) {
        std::fprintf(stderr, "reelcaster-thumbnailer: cannot read %s\n", qPrintable(input));
        return 3;
    }
    if (!picture.save(args.at(4), "PNG")) {
        std::fprintf(stderr, "reelcaster-thumbnailer: cannot write %s\n", qPrintable(args.at(4)));
        return 3;
    }
    return 0;
}
