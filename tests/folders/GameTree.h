#pragma once
// A small game folder made by code: a demos directory, a base directory with paks and a
// node directory, all inside one temporary directory.
#include "support/DemoWriter.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class GameTree {
public:
    GameTree()
        : base(tmp.path() + "/baseq3"), demos(base + "/demos"), nodes(tmp.path() + "/vdir")
    {
        QDir().mkpath(demos);
        QDir().mkpath(nodes);
    }

    // A demo of size bytes whose server information names map.
    static QByteArray demo(const QByteArray& map, qsizetype size = 3000)
    {
        return demowriter::typicalDemo(map, 0, {"Alpha", "Beta"}, size);
    }

    // Writes a file below the demos directory (relative path with '/'), making directories.
    void writeDemo(const QString& relative, const QByteArray& bytes = demo("q3dm1"))
    {
        write(demos + "/" + relative, bytes);
    }

    // Writes a pak into the base directory; members are (name, bytes), deflated.
    void writePak(const QString& name, const std::vector<std::pair<std::string, QByteArray>>& members,
                  int method = 8)
    {
        ZipWriter zip;
        for (const auto& [member, bytes] : members) {
            ZipMember m;
            m.name = member;
            m.data = bytes.toStdString();
            m.method = method;
            zip.add(m);
        }
        zip.write(base + "/" + name);
    }

    void writeNode(const QString& name, const QByteArray& bytes) { write(nodes + "/" + name, bytes); }

    QByteArray readNode(const QString& name) const
    {
        QFile f(nodes + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every file of the node directory with its bytes.
    std::map<QString, QByteArray> nodeFiles() const
    {
        std::map<QString, QByteArray> files;
        for (const QFileInfo& info : QDir(nodes).entryInfoList(QDir::Files | QDir::Hidden))
            files[info.fileName()] = readNode(info.fileName());
        return files;
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

    QTemporaryDir tmp;
    QString base;
    QString demos;
    QString nodes;
};

// Node file bytes from lines: CR LF after each.
inline QByteArray nodeBytes(const QStringList& lines)
{
    QByteArray b;
    for (const QString& l : lines)
        b += l.toUtf8() + "\r\n";
    return b;
}

} // namespace testsupport
