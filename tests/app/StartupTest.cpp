#include "app/Startup.h"

#include <gtest/gtest.h>

namespace {

TEST(Startup, SplashWantedLooksForNosplashInTheFirstArgumentOnly)
{
    const struct {
        bool noSplashSetting;
        QStringList arguments;
        bool wanted;
    } cases[] = {
        {false, {"reelcaster"}, true},
        {false, {}, true},
        {true, {"reelcaster"}, false},
        {false, {"reelcaster", "-nosplash"}, false},
        {false, {"reelcaster", "/nosplash"}, false},
        {false, {"reelcaster", "nosplash"}, false},
        {false, {"reelcaster", "--nosplashplease"}, false},
        {false, {"reelcaster", "NOSPLASH"}, true},
        {false, {"reelcaster", "-NoSplash"}, true},
        {false, {"reelcaster", "-fast", "nosplash"}, true},
        {false, {"reelcaster", ""}, true},
        {true, {"reelcaster", "NOSPLASH"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString() + (c.noSplashSetting ? " (setting on)" : ""));
        EXPECT_EQ(startup::splashWanted(c.noSplashSetting, c.arguments), c.wanted);
    }
}

TEST(Startup, DefaultGameDirIsQuakeIIIArenaBelowTheProgramsFolder)
{
    const QString dir = startup::defaultGameDir();
    EXPECT_EQ(dir, QStringLiteral("/usr/local/games/Quake III Arena"));
    EXPECT_FALSE(dir.endsWith(QLatin1Char('/')));
}

} // namespace
