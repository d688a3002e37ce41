#pragma once

#include <cstdint>

namespace display {

// The presentation side of a view: it may refuse a frame (then the whole stage stays dirty)
// and is told when a frame's drawing is done.
class DisplayContext {
public:
    virtual ~DisplayContext() = default;
    virtual bool beginFrame(int32_t pixelScale) = 0;
    virtual void finishFrame() = 0;
};

} // namespace display
