#pragma once

#include "display/VideoAttachment.h"

#include <cstdint>
#include <memory>

namespace display {

class SBitmapCore;
class SCharacter;
class SObject;

// What a source (a stream, a camera) shows in the video display object it is attached to: the
// frame last presented, as a 32-bit bitmap the renderers draw. The source writes it and the
// object's attachment draws it; either may go first, so both hold it. Player thread only.
class VideoPicture
{
public:
    explicit VideoPicture(SObject& video);
    ~VideoPicture();
    VideoPicture(const VideoPicture&) = delete;
    VideoPicture& operator=(const VideoPicture&) = delete;

    // The bitmap of width x height pixels with the pixels locked for writing; null when they
    // cannot be made. endFrame follows either way.
    SBitmapCore* beginFrame(int32_t width, int32_t height, bool alpha);
    // Unlocks the pixels; a drawn frame shows and the object is marked for redrawing.
    bool endFrame(bool drawn);
    // 32-bit rows into the bitmap; a negative row length reads them from the last upwards when
    // the pointer is the last row's.
    bool drawRows(const uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes);
    // The object shows nothing until the next frame.
    void clear();
    // The bitmap character drawn, or null while there is no picture.
    SCharacter* frameBitmap();

    // Null once the object has gone.
    SObject* video() const { return video_; }
    void forgetVideo() { video_ = nullptr; }
    // The video character's flags byte (bit 0 smoothing, bits 1-3 deblocking) as last drawn.
    uint8_t displayFlags() const;

private:
    void markChanged();

    SObject* video_;
    std::unique_ptr<SCharacter> frame_;
    bool shown_ = false;
};

// The attachment a source puts on the video display object it shows in.
class VideoPictureAttachment final : public VideoAttachment
{
public:
    explicit VideoPictureAttachment(std::shared_ptr<VideoPicture> picture) : picture_(std::move(picture)) {}
    ~VideoPictureAttachment() override { picture_->forgetVideo(); }

    SCharacter* frameBitmap(SObject&) override { return picture_->frameBitmap(); }

private:
    std::shared_ptr<VideoPicture> picture_;
};

} // namespace display
