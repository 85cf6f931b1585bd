#pragma once
// The decoder against the catalogue's own message read of the same bytes (an independent
// reader of the commands and snapshot times): the same snapshot count and times, the same
// commands with the same server times, the same game-state configuration strings.
#include "catalogue/ModernDemo.h"
#include "demo/Demo.h"

#include <gtest/gtest.h>

namespace demotest {

inline void expectCatalogueAgrees(QByteArrayView bytes, int protocol, const demo::Demo& d)
{
    modern::DemoStream stream;
    ASSERT_TRUE(modern::ReadDemoStream(bytes, protocol, stream));
    ASSERT_EQ(std::size_t(stream.times.snapshots), d.snapshots.size());
    ASSERT_FALSE(d.snapshots.empty());
    EXPECT_EQ(stream.times.firstServerTime, d.snapshots.front().serverTime);
    EXPECT_EQ(stream.times.lastServerTime, d.snapshots.back().serverTime);
    ASSERT_EQ(stream.commands.size(), d.commands.size());
    for (std::size_t i = 0; i < d.commands.size(); ++i) {
        EXPECT_EQ(stream.commands[i].text, d.commands[i].text);
        EXPECT_EQ(stream.commands[i].serverTime, d.commands[i].serverTime);
    }
    for (const auto& [index, text] : stream.configStrings)
        if (index >= 0 && index < demo::MaxConfigStrings)
            EXPECT_EQ(d.configStrings[std::size_t(index)], text) << index;
}

} // namespace demotest
