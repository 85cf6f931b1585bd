#pragma once
#include <QFileInfo>
#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

// The shared fixture set: real recordings, real paks and archives made by many ZIP programs
// (each folder has a README). It lives in the folder "fixtures" of the shared folder beside
// the project (../shared/fixtures); the environment variable REELCASTER_FIXTURES_DIR names
// another place. A clone of the project alone has no such folder: the tests that need it skip.
namespace testsupport {

inline QString fixturesDir()
{
    const QByteArray overridden = qgetenv("REELCASTER_FIXTURES_DIR");
    return overridden.isEmpty() ? QStringLiteral(REELCASTER_FIXTURES_DIR) : QString::fromLocal8Bit(overridden);
}

// A folder of the fixture set ("demos", "pk3", "zip-methods"), with a trailing '/'.
inline QString fixtureFolder(const char* name)
{
    return fixturesDir() + QLatin1Char('/') + QLatin1String(name) + QLatin1Char('/');
}

} // namespace testsupport

// Skips the running test when the fixture folder `name` is missing, naming the folder.
#define REELCASTER_NEED_FIXTURES(name)                                                                  \
    do {                                                                                                \
        const QString folder_ = ::testsupport::fixtureFolder(name);                                     \
        if (!QFileInfo(folder_).isDir())                                                                \
            GTEST_SKIP() << "the fixture folder " << folder_.toStdString()                              \
                         << " is missing (the shared fixture set beside the project, see README)";     \
    } while (false)
