#pragma once

#include <cstdint>

namespace display {

class ScriptPlayer;
class ScriptThread;
class SecurityContext;

// One queued run of first-generation action bytes, or of a clip event (no bytes).
struct ActionRecord {
    enum Queue : int { InitActions = 0, Actions = 1 };
    // A record without byte code at this priority asks for a placed object's class constructor.
    static constexpr int32_t kConstructionPriority = 0x7fffffff;

    ScriptPlayer* movie = nullptr;
    ScriptThread* timeline = nullptr;
    int32_t position = 0;
    int32_t length = 0;
    int32_t fileOffset = 0;
    int32_t eventIndex = -1;
    SecurityContext* securityContext = nullptr;
    // A second timeline the actions refer to.
    ScriptThread* other = nullptr;
    int32_t priority = 0;
    bool ownDomain = false;
};

} // namespace display
