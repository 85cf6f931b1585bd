// The settings reader over arbitrary bytes: every value read survives a write and a
// second read, both into the same file and into a new one.
#include "FuzzFile.h"

#include "app/IniFile.h"
#include "app/Settings.h"

#include <QFile>

namespace {
const QString GameDir = QStringLiteral("/usr/local/games/Quake III Arena");

SettingsValues readFrom(const IniFile& ini)
{
    return settings::ReadSettings(ini, GameDir, 703, 484);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = fuzzPath("fuzz_settings", ".ini");
    static const QString fresh = fuzzPath("fuzz_settings_new", ".ini");
    if (!writeFuzzFile(path, data, size))
        return 0;

    IniFile ini(path);
    const SettingsValues values = readFrom(ini);
    settings::WriteSettings(ini, values);
    if (readFrom(IniFile(path)) != values)
        __builtin_trap();

    QFile::remove(fresh);
    IniFile empty(fresh);
    settings::WriteSettings(empty, values);
    if (readFrom(IniFile(fresh)) != values)
        __builtin_trap();
    return 0;
}
