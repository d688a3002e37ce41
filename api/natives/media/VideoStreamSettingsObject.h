#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace api {

// The encoder settings of a camera stream (VideoStreamSettings and H264VideoStreamSettings): -1
// marks a setting never given, the setters clamp instead of refusing.
class VideoStreamSettingsObject : public vm::VMObject {
public:
    VideoStreamSettingsObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~VideoStreamSettingsObject() override;

    void setMode(int32_t width, int32_t height, double fps);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setKeyFrameInterval(int32_t interval);
    int32_t get_width() { return width_; }
    int32_t get_height() { return height_; }
    double get_fps() { return fps_; }
    int32_t get_bandwidth() { return bandwidth_; }
    int32_t get_quality() { return quality_; }
    int32_t get_keyFrameInterval() { return keyFrameInterval_; }
    vm::String* get_codec();

    // --- H264VideoStreamSettings ---
    // TypeError 1009 for a null profile or level, ArgumentError 2008 naming the one refused; the
    // texts are kept as passed.
    void setProfileLevel(vm::String* profile, vm::String* level);
    vm::String* h264Codec();
    vm::String* get_profile();
    vm::String* get_level();

private:
    int32_t width_ = -1;
    int32_t height_ = -1;
    double fps_ = -1;
    int32_t bandwidth_ = -1;
    int32_t quality_ = -1;
    int32_t keyFrameInterval_ = -1;
    vm::String* profile_ = nullptr;
    vm::String* level_ = nullptr;
};

} // namespace api
