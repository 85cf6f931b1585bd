#pragma once
#include "game/GameInterface.h"

#include <QString>
#include <QStringList>

// The program's directories and fixed files. Joined with one '/', never with a trailing
// separator. Set during start-up; afterwards only DemosDir changes.
struct AppPaths {
    QString AppDir;
    QString SettingsFile;
    QString GameDir;
    QString BaseDir;
    QString DemosDir;
    QString Pak0File;
    QString DescriptionDir;
    QString MapDescDir;
    QString PlayerDescDir;
    QString NodeDir;
    QString FolderTreeFile;
    // The collection index beside the node store (src/index).
    QString IndexFile;
    // The folders that hold the game's paks, in the order the engine searches them
    // (BaseDir alone for a game folder holding the program and its base folder).
    QStringList PakDirs;
    // Where the engine writes: its demos, its configuration, the play-list script and the
    // command pipe (BaseDir for a game folder holding the program and its base folder).
    QString HomeGameDir;

    // AppDir and SettingsFile for a program living in appDir: the program keeps its settings
    // and its description folder beside itself.
    void setProgramDir(const QString& appDir)
    {
        AppDir = appDir;
        while (AppDir.size() > 1 && AppDir.endsWith(QLatin1Char('/')))
            AppDir.chop(1);
        SettingsFile = AppDir + QStringLiteral("/Reelcaster.ini");
    }

    // The description folder (descriptions, node store, collection index) of a program
    // living in appDir, and the collection index in it.
    static QString descriptionDirOf(const QString& appDir) { return appDir + QStringLiteral("/description"); }
    static QString indexFileOf(const QString& appDir) { return descriptionDirOf(appDir) + QStringLiteral("/index.sqlite"); }

    // Fills BaseDir, Pak0File and the description and node directories from GameDir
    // and AppDir (the start-up step after the game check).
    void deriveFromGameDir()
    {
        BaseDir = GameDir + QLatin1Char('/') + QLatin1String(game::BaseFolder);
        Pak0File = BaseDir + QLatin1Char('/') + QLatin1String(game::Pak0);
        DescriptionDir = descriptionDirOf(AppDir);
        IndexFile = indexFileOf(AppDir);
        MapDescDir = DescriptionDir + QStringLiteral("/map");
        PlayerDescDir = DescriptionDir + QStringLiteral("/player");
        NodeDir = DescriptionDir + QStringLiteral("/vdir");
        FolderTreeFile = NodeDir + QStringLiteral("/vd");
        PakDirs = QStringList{BaseDir};
        HomeGameDir = BaseDir;
    }

    // The game's own demos folder, the default DemosDir.
    static QString defaultDemosDir(const QString& gameDir)
    {
        return gameDir + QLatin1Char('/') + QLatin1String(game::BaseFolder) + QLatin1Char('/') +
               QLatin1String(game::DemosFolder);
    }
};
