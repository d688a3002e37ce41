#pragma once

#include "legacy/CameraCore.h"
#include "legacy/DisplayConsumerList.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/StreamConsumerList.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace display {
class SObject;
class VideoPicture;
}

namespace legacy {

class CaptureDeviceList;
class ScriptObject;

// A camera as script sees it: one core, the display objects and streams it feeds, its measured
// rate and its activity. Class 2102 is its first-generation face; the newer engine's cameras
// hold one as well.
class LegacyCamera {
public:
    static constexpr int kScriptObjectKind = 12;

    LegacyCamera(CaptureDeviceList& list, CameraCore& core, ScriptObject* object, bool isDefault);
    ~LegacyCamera();
    LegacyCamera(const LegacyCamera&) = delete;
    LegacyCamera& operator=(const LegacyCamera&) = delete;

    // Class 2102, by method number.
    static void dispatch(CaptureDeviceList& list, LegacyNativeCall& call);
    // The getters' and setter's functions, which carry their list.
    static void dispatchCall(LegacyNativeCall& call);

    // Once per player frame: starts or stops with its consumers and takes the newest frame;
    // whether a frame was taken.
    bool process();

    void addDisplayConsumer(display::SObject* object, intptr_t* backReference);
    void removeDisplayConsumer(display::SObject* object);
    void addStreamConsumer(StreamConsumer* stream, intptr_t* backReference);
    void removeStreamConsumer(StreamConsumer* stream);
    const DisplayConsumerList& displayConsumers() const { return displays_; }

    // Activity level for an encoder motion measure m (100: a still picture).
    static int32_t activityFromMotion(double m);
    // Frames per second taken lately, cut to one decimal.
    double currentFps() const;
    // -1 while stopped.
    int32_t activityLevel() const { return activityLevel_; }
    bool started() const { return started_; }
    // The frame taken last, held for reading until a newer one is taken or the camera stops.
    const CameraCore::Frame& frame() const { return frame_; }

    CameraCore& core() const { return core_; }
    ScriptObject* legacyObject() const { return object_; }
    bool isDefault() const { return isDefault_; }
    // The newer engine's camera object, or null. The camera clears the object's link to it when
    // it goes; the object detaches itself (null, null) when it goes first.
    void attachScriptCamera(void* object, LegacyCamera** link)
    {
        scriptCamera_ = object;
        scriptLink_ = link;
    }
    void* scriptCamera() const { return scriptCamera_; }
    LegacyCamera*& next() { return next_; }

private:
    void start();
    void stop();

    CaptureDeviceList& list_;
    CameraCore& core_;
    ScriptObject* object_;
    void* scriptCamera_ = nullptr;
    LegacyCamera** scriptLink_ = nullptr;
    DisplayConsumerList displays_;
    // What each display consumer shows: the frame upright.
    std::vector<std::shared_ptr<display::VideoPicture>> pictures_;
    StreamConsumerList streams_;
    CameraCore::Frame frame_;
    uint64_t lastTaken_ = 0;
    CameraFrameStatistics statistics_;
    int32_t seenChanges_ = 0;
    int32_t activityLevel_ = -1;
    bool started_ = false;
    bool isDefault_;
    LegacyCamera* next_ = nullptr;
};

} // namespace legacy
