#pragma once

#include "display/VideoAttachment.h"
#include "net/stream/MediaComponent.h"

#include <cstdint>
#include <memory>

namespace display {
class SCharacter;
class SObject;
}

namespace net::stream {

// What a stream shows in the video display object it is attached to: the frame last presented,
// as a 32-bit bitmap the renderers draw. The engine writes it and the object's attachment draws
// it; either may go first, so both hold it. Player thread only.
class StreamPicture
{
public:
    explicit StreamPicture(display::SObject& video);
    ~StreamPicture();
    StreamPicture(const StreamPicture&) = delete;
    StreamPicture& operator=(const StreamPicture&) = delete;

    // Turns the frame into the bitmap and marks the object for redrawing; false when the frame has
    // no picture this host can draw.
    bool draw(const FrameRecord& frame);
    // The object shows nothing until the next frame.
    void clear();
    // The bitmap character drawn, or null while there is no picture.
    display::SCharacter* frameBitmap();

    // Null once the object has gone.
    display::SObject* video() const { return video_; }
    void forgetVideo() { video_ = nullptr; }
    // The video character's flags byte (bit 0 smoothing, bits 1-3 deblocking) as last drawn.
    uint8_t displayFlags() const;

private:
    void markChanged();

    display::SObject* video_;
    std::unique_ptr<display::SCharacter> frame_;
    bool shown_ = false;
};

// The attachment a stream puts on the video display object it plays into.
class StreamVideoAttachment final : public display::VideoAttachment
{
public:
    explicit StreamVideoAttachment(std::shared_ptr<StreamPicture> picture) : picture_(std::move(picture)) {}
    ~StreamVideoAttachment() override { picture_->forgetVideo(); }

    display::SCharacter* frameBitmap(display::SObject&) override { return picture_->frameBitmap(); }

private:
    std::shared_ptr<StreamPicture> picture_;
};

} // namespace net::stream
