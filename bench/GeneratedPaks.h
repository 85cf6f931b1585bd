#pragma once
// A game folder of many generated custom-map paks for the level-shot benchmarks, and the
// reference they are compared with: a walk of every pak's central directory.
#include "game/AppPaths.h"
#include "pak/ZipRead.h"
#include "platform/DirectoryListing.h"
#include "support/PictureBytes.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace generatedpaks {

constexpr int PakCount = 2000;

// A custom map's pak: its map, a shader script and four textures; with the level shot
// levelshots/custom.jpg when withShot.
inline std::string pakBytes(int i, bool withShot)
{
    testsupport::ZipWriter zip;
    auto add = [&zip](std::string name, std::string data, int method) {
        testsupport::ZipMember m;
        m.name = std::move(name);
        m.data = std::move(data);
        m.method = method;
        zip.add(m);
    };
    const std::string map = "map" + std::to_string(i);
    add("maps/" + map + ".bsp", std::string(2000 + i % 500, 'b'), 8);
    add("scripts/" + map + ".shader", map + "/floor\n{\n\tsurfaceparm nomarks\n}\n", 8);
    for (int t = 0; t < 4; ++t)
        add("textures/" + map + "/wall" + std::to_string(t) + ".tga", std::string(600, char('a' + t)), 0);
    if (withShot)
        add("levelshots/custom.jpg", testsupport::jpegOf(testsupport::filledImage(128, 96, Qt::darkGreen)), 0);
    return zip.bytes();
}

inline void writeBytes(const QString& path, const std::string& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A game folder whose base folder holds PakCount paks; the last one listed holds
// levelshots/custom.jpg. Made once per process.
inline const AppPaths& installation()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static AppPaths paths;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        paths.GameDir = dir->filePath(QStringLiteral("game"));
        paths.AppDir = dir->filePath(QStringLiteral("app"));
        paths.deriveFromGameDir();
        QDir().mkpath(paths.BaseDir);
        QDir().mkpath(paths.MapDescDir);
        for (int i = 0; i < PakCount; ++i)
            writeBytes(paths.BaseDir + QStringLiteral("/map%1.pk3").arg(i), pakBytes(i, false));
        QString last;
        platform::listDirectory(paths.BaseDir, [&last](const platform::DirEntry& e) { last = e.name; });
        writeBytes(paths.BaseDir + QLatin1Char('/') + last, pakBytes(last.mid(3).chopped(4).toInt(), true));
        // Let the files' times age past the step in which a change could hide, as an
        // installation's paks have.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return paths;
}

// The reference: list the folder, walk every pak's central directory with our reader, close.
inline int walkEveryPak(const QString& folder)
{
    QStringList paks;
    platform::listDirectory(folder, [&paks](const platform::DirEntry& e) {
        if (!e.isDirectory && e.name.endsWith(QLatin1String(".pk3")))
            paks << e.name;
    });
    int members = 0;
    for (const QString& name : paks) {
        PakCursor cursor;
        for (int code = GetFirstInPak(folder + QLatin1Char('/') + name, cursor); code == 0; code = GetNextInPak(cursor))
            ++members;
        ClosePakCursor(cursor);
    }
    return members;
}

inline double msOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace generatedpaks
