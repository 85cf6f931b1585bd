#pragma once

// Whether the dialogs may play sounds and music from the paks.
struct MediaOptions {
    bool PlaySounds = true; // player sounds may be played
    bool PlayMusics = true; // map music may be played

    bool operator==(const MediaOptions&) const = default;
};
