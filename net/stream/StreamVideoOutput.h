#pragma once

#include "display/VideoPicture.h"
#include "net/stream/MediaComponent.h"

#include <cstdint>
#include <memory>

namespace net::stream {

// What a stream shows in the video display object it is attached to: the frame last presented.
class StreamPicture final : public display::VideoPicture
{
public:
    using VideoPicture::VideoPicture;

    // Turns the frame into the bitmap and marks the object for redrawing; false when the frame has
    // no picture this host can draw.
    bool draw(const FrameRecord& frame);
};

} // namespace net::stream
