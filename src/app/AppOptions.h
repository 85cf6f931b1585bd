#pragma once
#include "media/MediaOptions.h"
#include "playlist/ScriptOptions.h"

// The option flags, each mirrored by the check mark of its menu item. The initial values
// are the defaults used when the settings file holds none. The script and media options
// are handed down as their own parts, so the layers below the shell never see the rest.
struct AppOptions : ScriptOptions, MediaOptions {
    bool NoHints = false;      // tool tips off for the whole program
    bool NoSplash = true;      // no splash screen at the next start
    bool TreeBigIcons = false; // big folder icons in the Virtual Folders

    bool operator==(const AppOptions&) const = default;
};
