#pragma once

#include <cstdint>

namespace player {

// The player's table of constant texts (event names, property values, state words), interned
// once per core and named by index.
constexpr int32_t kPlayerConstantStringCount = 555;

// The indices the player core names itself.
enum PlayerString : int32_t {
    kStrEmpty = 0,
    kStrActivate = 1,
    kStrAdded = 7,
    kStrAddedToStage = 8,
    kStrDeactivate = 20,
    kStrEnterFrame = 22,
    kStrExitFrame = 23,
    kStrFrameConstructed = 27,
    kStrFrameLabel = 28,
    kStrInit = 32,
    kStrUncaughtError = 34,
    kStrRender = 95,
    kStrTimer = 114,
    kStrSelect = 106,
    kStrResize = 100,
    kStrFullScreen = 144,
    // The sixteen blend-mode names, "opaque" to "shader", by blend-mode index.
    kStrFirstBlendMode = 243,
    kStrAllComplete = 347,
    kStrThrottle = 500,
    kStrPause = 501,
    kStrResume = 502,
};

// The text of an index, or null outside the table.
const char* playerConstantText(int32_t index);

} // namespace player
