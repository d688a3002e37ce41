#pragma once

#include "api/natives/display/DisplayObject.h"

#include <cstdint>

namespace api {

// A Video display object. This host decodes no video (no stream or camera ever shows pictures),
// so the object keeps its size and settings and draws nothing.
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
    int32_t get_deblocking() { return deblocking_; }
    void set_deblocking(int32_t value) { deblocking_ = value; }
    bool get_smoothing() { return smoothing_; }
    void set_smoothing(bool value) { smoothing_ = value; }
    int32_t get_videoWidth() { return 0; }
    int32_t get_videoHeight() { return 0; }
    void clear() {}
    void attachNetStream(vm::VMObject* netStream);
    void attachCamera(vm::VMObject* camera);

private:
    vm::VMObject* source_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t deblocking_ = 0;
    bool smoothing_ = false;
};

} // namespace api
