#pragma once

#include "platform/ios/shell/CTTransform.h"

#include <cstdint>

namespace platform {

// The running two-finger gesture: the last two samples and the gestures recognised so far. Pan
// excludes zoom and rotate for the rest of the gesture, and zoom or rotate exclude pan.
class CTGestureState
{
public:
    enum Gesture : int32_t { kNone = 0, kZoom = 1, kRotate = 2, kPan = 4 };
    static constexpr float kRotateDegrees = 6;
    static constexpr float kZoomPoints = 16;
    static constexpr float kPanPoints = 20;

    void begin();
    void end() { ended_ = true; }
    void addTransform(const CTTransform& transform);

    // The change between the last two samples (the scale as a factor).
    float rotation() const { return current_.rotation() - previous_.rotation(); }
    float scale() const { return current_.scale() - previous_.scale() + 1; }
    cg::Point translation() const;

    // Each answers whether the gesture has a report now, with its value and stage (2 begin,
    // 1 update, 4 end); false while the gesture is not recognised.
    bool hasZoom(float& value, uint8_t& stage) const;
    bool hasRotation(float& value, uint8_t& stage) const;
    bool hasPan(cg::Point& value, uint8_t& stage) const;

    int32_t currentGesture() const { return currentGesture_; }
    bool ended() const { return ended_; }

private:
    uint8_t stageOf(int32_t gesture) const;

    CTTransform current_;
    CTTransform previous_;
    int32_t currentGesture_ = kNone;
    int32_t previousGesture_ = kNone;
    bool ended_ = false;
};

} // namespace platform
