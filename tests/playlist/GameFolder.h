#pragma once
// A small game installation on disk for the play-list tests: baseq3, its demos folder, demo
// files written with the game's layout and paks holding demo members.
#include "support/DemoWriter.h"
#include "support/ZipWriter.h"

#include "catalogue/DemoEntry.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace testsupport {

inline QByteArray smallDemo(const QByteArray& map, qsizetype size = 4000)
{
    return demowriter::typicalDemo(map, 1, {"Visor", "Sarge"}, size);
}

class GameFolder {
public:
    GameFolder()
    {
        QDir().mkpath(demos());
    }
    QString root() const { return m_dir.path(); }
    QString base() const { return m_dir.path() + QStringLiteral("/baseq3"); }
    QString demos() const { return base() + QStringLiteral("/demos"); }
    QString links() const { return demos() + QStringLiteral("/.reelcaster"); }

    // Writes a demo file at the path below root (directories made); returns its path.
    QString demo(const QString& relative, const QByteArray& bytes = smallDemo("q3dm6"))
    {
        const QString path = root() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return path;
    }

    // Writes a pak into baseq3 holding the members (name with '/' or '\', bytes).
    QString pak(const QString& name, const std::vector<std::pair<std::string, QByteArray>>& members)
    {
        ZipWriter zip;
        for (const auto& [member, bytes] : members) {
            ZipMember m;
            m.name = member;
            m.data = bytes.toStdString();
            m.method = 8;
            zip.add(m);
        }
        const QString path = base() + QLatin1Char('/') + name;
        EXPECT_TRUE(zip.write(path));
        return path;
    }

private:
    QTemporaryDir m_dir;
};

// A catalogue row as the builder makes it, with what the script reads from it.
inline DemoEntry row(const QString& caption, const QString& location, const QString& length = QStringLiteral("00:00:10"))
{
    DemoEntry e;
    e.Caption = caption;
    e.Columns[ColLocation] = location;
    e.Columns[ColLength] = length;
    e.ImageIndex = location.endsWith(QLatin1String(".pk3")) ? IconPakDemo : IconDiskDemo;
    return e;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a script (CR LF ends each line; the text after the last CR LF is not a line).
inline QStringList scriptLines(const QString& path)
{
    QStringList lines = QString::fromUtf8(readAll(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace testsupport
