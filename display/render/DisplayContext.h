#pragma once

#include <cstdint>
#include <memory>

namespace display {

class VideoUploadTarget;

// The presentation side of a view: it may refuse a frame (then the whole stage stays dirty)
// and is told when a frame's drawing is done.
class DisplayContext {
public:
    virtual ~DisplayContext() = default;
    virtual bool beginFrame(int32_t pixelScale) = 0;
    virtual void finishFrame() = 0;
    // 2 for a context whose GPU renderer draws the display list; video pictures may then go to
    // its upload targets instead of bitmaps.
    virtual int32_t kind() const { return 0; }
    // A target of width x height (flags of VideoUploadTarget), or none.
    virtual std::shared_ptr<VideoUploadTarget> createVideoTarget(int32_t width, int32_t height, uint32_t flags)
    {
        (void)width, (void)height, (void)flags;
        return nullptr;
    }
};

} // namespace display
