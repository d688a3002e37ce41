#pragma once

#include "api/natives/display/DisplayObject.h"

#include <cstdint>

namespace net {
class StreamPeer;
}

namespace api {

// A Video display object: a rectangle that shows the pictures of the net stream attached to it. An
// attached camera counts it among its display consumers and takes frames for it, whose size the
// video reports.
class VideoObject : public DisplayObject {
public:
    static constexpr int32_t kDefaultWidth = 320;
    static constexpr int32_t kDefaultHeight = 240;

    VideoObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~VideoObject() override;

    // A non-zero pair is the size, else 320 x 240; InvalidSWFError 2136 when the object was placed
    // from a definition that is no video.
    void ctor(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // --- natives ---
    // Deblocking and smoothing live in the flags byte of the node's video character.
    int32_t get_deblocking();
    void set_deblocking(int32_t value);
    bool get_smoothing();
    void set_smoothing(bool value);
    // The decoded picture of the attached net stream, or the camera's frame; 0 before its first
    // picture or without one.
    int32_t get_videoWidth();
    int32_t get_videoHeight();
    void clear();
    void attachNetStream(vm::VMObject* netStream);
    void attachCamera(vm::VMObject* camera);

private:
    // The character of kind 10 this object's node shows; null without one.
    uint8_t* videoFlags();
    net::StreamPeer* streamPeer() const;
    void detachCamera();

    vm::VMObject* source_ = nullptr;
    bool sourceIsStream_ = false;
    // The camera showing on the video; its consumer list clears the word when the camera goes.
    intptr_t cameraLink_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

} // namespace api
