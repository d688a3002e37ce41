#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "legacy/natives/LegacyCamera.h"

#include <cstdint>

namespace api {

// A script Camera: the newer engine's face of a camera object of the player's camera list, over
// the core the first-generation Camera shares. Once the list is gone every getter answers 0, false
// or null and every setter does nothing; missing frames are never errors.
class CameraObject : public EventDispatcherObject, public legacy::ScriptCameraEvents {
public:
    CameraObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~CameraObject() override;

    void attach(legacy::LegacyCamera* camera);
    legacy::LegacyCamera* camera() const { return camera_; }
    bool hasActivityListener() override;
    void dispatchActivity(bool activating) override { dispatchActivityEvent(activating); }

    // --- natives ---
    void setKeyFrameInterval(int32_t interval);
    void setLoopback(bool compress);
    void setMode(int32_t width, int32_t height, double fps, bool favorArea);
    void setMotionLevel(int32_t motionLevel, int32_t timeout);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setCursor(bool) {}
    int32_t get_bandwidth();
    int32_t get_keyFrameInterval();
    int32_t get_motionLevel();
    int32_t get_motionTimeout();
    int32_t get_quality();
    int32_t get_width();
    int32_t get_height();
    double get_fps();
    bool get_loopback();
    double get_activityLevel();
    double get_currentFPS();
    bool get_muted() { return false; }
    int32_t get_index();
    vm::String* get_name();
    vm::String* get_position();
    // TypeError 2007 for null; ArgumentError 2015 for a BitmapData without bitmap.
    void drawToBitmapData(vm::VMObject* destination);
    // TypeError 2007 for a null rect, then a null destination; the rectangle is cut to the frame.
    void copyToByteArray(vm::VMObject* rect, vm::VMObject* destination);
    void copyToVector(vm::VMObject* rect, vm::VMObject* destination);

private:
    // Whether the camera holds a frame; then its pixels inside the rectangle, rows top to bottom.
    bool framePixels(const display::SRECT& area, uint32_t* argb);
    // The rectangle in whole pixels inside the frame.
    display::SRECT frameRect(vm::VMObject* rect);
    vm::String* string(const std::string& text);

    legacy::LegacyCamera* camera_ = nullptr;
};

} // namespace api
