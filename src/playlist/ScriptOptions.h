#pragma once

// The options a play-list script is written with.
struct ScriptOptions {
    bool LoopDemos = true;  // the game script repeats the play list
    bool TimeDemos = false; // the game script runs the demos as a timed benchmark

    bool operator==(const ScriptOptions&) const = default;
};
