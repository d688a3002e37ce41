#pragma once

#include "display/VideoPicture.h"
#include "net/stream/MediaComponent.h"

#include <cstdint>
#include <memory>

namespace net::stream {

// A frame's planes as 32-bit premultiplied pixels (the player's bitmap format) into rows of the
// given length, through the frame's colour conversion; false for a frame without planes.
bool convertFrame(const FrameRecord& frame, uint8_t* pixels, int32_t rowBytes);

// The colour space of a frame as an index of the video texture's names: 0-3 with 16 added for
// full range from planes, 6 ("RGB") for a frame of 32-bit pixels.
int32_t frameColourSpaceIndex(const FrameRecord& frame);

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
