#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace testfiles {

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file name whose temporary sibling (the name plus ".XXXXXX") exceeds the
// file system's 255-byte name limit: the file itself can exist, yet no atomic
// replacement of it can be made, even by root.
inline QString unreplaceableFileName(const QDir& dir)
{
    return dir.filePath(QString(250, QLatin1Char('s')) + QStringLiteral(".ini"));
}

} // namespace testfiles
