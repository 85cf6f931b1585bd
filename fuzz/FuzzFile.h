#pragma once
// Shared by the file-reader fuzz targets: the input written to a file of this process's own
// in the temporary directory, so that the readers are run over a real file.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// A path for this process in TMPDIR (or /tmp): "<TMPDIR>/<stem>_<pid><suffix>".
inline QString fuzzPath(const char* stem, const char* suffix)
{
    const char* dir = std::getenv("TMPDIR");
    return QString::fromStdString(std::string(dir ? dir : "/tmp") + "/" + stem + "_" + std::to_string(getpid()) + suffix);
}

// Replaces the file at path with the bytes; false when it cannot be written.
inline bool writeFuzzFile(const QString& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
