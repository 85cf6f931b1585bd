#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

namespace platform {

struct DirEntry {
    QString name;        // the entry's name, no path
    bool isDirectory = false;
    std::int64_t size = 0;        // files only, and only when details were asked for
    QDateTime lastWrite;          // local time, in two-second steps like a DOS listing
};

// Lists the entries of dir in the file system's own order, hidden entries included,
// "." and ".." left out. wantDetails(name) decides, per file, whether size and date are
// read (a stat call); directories never carry them. Returns false when dir cannot be read.
bool listDirectory(const QString& dir,
                   const std::function<bool(const QString& name)>& wantDetails,
                   const std::function<void(const DirEntry&)>& visit);

// A file time truncated to the two-second steps of a DOS directory listing.
QDateTime dosListingTime(std::int64_t secondsSinceEpoch);

} // namespace platform
