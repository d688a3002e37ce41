#pragma once

#include <cstdint>

namespace platform {

// What the platform player asks of the stage view that shows it (bounds in points, full-screen
// state, content size) and tells it (the first step ran).
class CTStageView
{
public:
    virtual ~CTStageView() = default;
    virtual double boundsWidth() const = 0;
    virtual double boundsHeight() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual void setContentSize(int32_t width, int32_t height) = 0;
    virtual void didLoad() = 0;
};

} // namespace platform
