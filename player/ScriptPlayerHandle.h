#pragma once

#include <cstdint>

namespace display {
class ScriptPlayer;
}

namespace player {

// How long-lived records refer to a movie without keeping it alive: the movie clears `movie`
// when it goes away, and holders test it. The movie makes it on first request with count 1.
struct ScriptPlayerHandle {
    display::ScriptPlayer* movie = nullptr;
    std::int32_t referenceCount = 1;
};

}  // namespace player
