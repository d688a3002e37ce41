#pragma once

#include <cstdint>
#include <string>

namespace platform {

// One finger as the player's touch events see it; field names as the system declares them.
struct TouchEventData
{
    // Milliseconds since 1970.
    uint64_t timestamp = 0;
    int32_t id = 0;
    bool primaryPoint = false;
    const float* samples = nullptr;
    uint32_t samplesLength = 0;
    // Player coordinates.
    float x = 0;
    float y = 0;
    float contactX = 0;
    float contactY = 0;
    float pressure = 0;
    // 3 begin, 1 move, 4 end, 0 a finger that kept still.
    uint8_t stage = 0;
    uint8_t buttonsDown = 0;
    uint8_t auxFlags = 0;
};

// One gesture report of the stage view.
struct GestureEventData
{
    enum Phase : uint8_t { kUpdate = 1, kBegin = 2, kEnd = 4, kAll = 8 };

    // "gestureZoom", "gestureRotate", "gesturePan", "gestureTwoFingerTap" or "gestureSwipe".
    std::string type;
    uint8_t phase = kUpdate;
    int32_t localX = 0;
    int32_t localY = 0;
    bool transform = false;
    float scaleX = 1;
    float scaleY = 1;
    float offsetX = 0;
    float offsetY = 0;
    // Degrees.
    float rotation = 0;
    bool reuseTarget = false;
};

// Where the stage view's three input streams go: the player, or a test's recorder.
class StageInputTarget
{
public:
    enum MouseKind : int32_t { kMouseDown = 0, kMouseUp = 1, kMouseMove = 2 };

    virtual ~StageInputTarget() = default;
    // Points in player coordinates.
    virtual void mouseEvent(int32_t kind, int32_t x, int32_t y) = 0;
    virtual void doubleClick(int32_t x, int32_t y) = 0;
    virtual void touchEvent(const TouchEventData& data) = 0;
    virtual void gestureEvent(const GestureEventData& data) = 0;
};

} // namespace platform
