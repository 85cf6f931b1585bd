#pragma once

// The option flags, each mirrored by the check mark of its menu item. The initial values
// are the defaults used when the settings file holds none.
struct AppOptions {
    bool LoopDemos = true;     // the game script repeats the play list
    bool TimeDemos = false;    // the game script runs the demos as a timed benchmark
    bool NoHints = false;      // tool tips off for the whole program
    bool NoSplash = true;      // no splash screen at the next start
    bool PlaySounds = true;    // player sounds may be played
    bool PlayMusics = true;    // map music may be played
    bool TreeBigIcons = false; // big folder icons in the Virtual Folders

    bool operator==(const AppOptions&) const = default;
};
