#pragma once
#include "game/GameInterface.h"

#include <QString>
#include <QStringList>

// Where the program keeps its own files: its settings file and its description folder
// (descriptions, node store, collection index).
struct FilePlaces {
    // True for a program that keeps them beside itself.
    bool portable = false;
    QString settingsFile;
    QString descriptionDir;
};

// The one decision on where the program's files live, for the program (or reelcaster-cli)
// whose program folder is appDir. Portable (beside the program, as a program unpacked into a
// folder of its own has always kept them) when Reelcaster.ini exists there, or when the
// folder is writable and is no "bin" folder; otherwise, installed: the settings in
// $XDG_CONFIG_HOME/reelcaster/Reelcaster.ini and the description folder
// $XDG_DATA_HOME/reelcaster (defaults ~/.config and ~/.local/share).
FilePlaces filePlacesFor(const QString& appDir);

// The folder of the program (reelcaster) for a helper program (reelcaster-cli,
// reelcaster-thumbnailer) living in ownDir: ownDir when the program lies there (as
// installed), else the folder above it (the build keeps each helper in a folder below the
// program's), else ownDir.
QString programDirOf(const QString& ownDir);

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

    // AppDir, SettingsFile and DescriptionDir for a program living in appDir (filePlacesFor).
    void setProgramDir(const QString& appDir)
    {
        AppDir = appDir;
        while (AppDir.size() > 1 && AppDir.endsWith(QLatin1Char('/')))
            AppDir.chop(1);
        const FilePlaces places = filePlacesFor(AppDir);
        SettingsFile = places.settingsFile;
        DescriptionDir = places.descriptionDir;
    }

    // The description folder (descriptions, node store, collection index) of a program
    // living in appDir, and the collection index in it.
    static QString descriptionDirOf(const QString& appDir) { return filePlacesFor(appDir).descriptionDir; }
    static QString indexFileOf(const QString& appDir) { return descriptionDirOf(appDir) + QStringLiteral("/index.sqlite"); }

    // Fills BaseDir, Pak0File and the folders below the description folder from GameDir
    // and DescriptionDir (the start-up step after the game check).
    void deriveFromGameDir()
    {
        BaseDir = GameDir + QLatin1Char('/') + QLatin1String(game::BaseFolder);
        Pak0File = BaseDir + QLatin1Char('/') + QLatin1String(game::Pak0);
        if (DescriptionDir.isEmpty()) // AppDir set without setProgramDir: beside the program
            DescriptionDir = AppDir + QStringLiteral("/description");
        IndexFile = DescriptionDir + QStringLiteral("/index.sqlite");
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
