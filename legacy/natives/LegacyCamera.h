#pragma once

#include "legacy/HeldValue.h"
#include "legacy/CameraCore.h"
#include "legacy/DisplayConsumerList.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/StreamConsumerList.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace media {
class SorensonVideoEncoder;
}

namespace display {
class SObject;
class VideoPicture;
}

namespace legacy {

class CaptureDeviceList;
class ScriptObject;

// The newer engine's face of a camera, as far as its activity event goes.
class ScriptCameraEvents {
public:
    virtual bool hasActivityListener() = 0;
    virtual void dispatchActivity(bool activating) = 0;

protected:
    ~ScriptCameraEvents() = default;
};

// What takes each frame a camera takes as it is taken: a video texture.
class CameraFrameConsumer {
public:
    // On the player thread with no camera lock held: rows as `VideoPicture::drawRows` takes them.
    virtual void cameraFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes) = 0;

protected:
    ~CameraFrameConsumer() = default;
};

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
    // The consumer holding the word leaves without the camera processing now (no script runs; its
    // object may be gone, or going with the collector).
    void dropDisplayConsumer(const intptr_t* backReference);
    // The object shows nothing of the camera until its next frame.
    void clearPicture(const display::SObject* object);
    void addStreamConsumer(StreamConsumer* stream, intptr_t* backReference);
    void removeStreamConsumer(StreamConsumer* stream);
    // Moves a stream from the camera its link word names to `camera` (none: to no camera); the
    // word then names that camera, and a camera that goes first clears it.
    static void attachStream(StreamConsumer* stream, intptr_t& link, LegacyCamera* camera);
    // A stream that goes leaves without the camera processing now (no script runs); the camera
    // stops at its next processing when nothing else consumes it.
    void dropStreamConsumer(StreamConsumer* stream) { streams_.remove(stream); }
    const DisplayConsumerList& displayConsumers() const { return displays_; }
    // Each consumer at most once; the camera clears its link when it goes first. A consumer that
    // leaves runs nothing (it may be going with the collector): the camera stops at its next
    // processing when nothing else consumes it.
    void addFrameConsumer(CameraFrameConsumer* consumer, LegacyCamera** link);
    void removeFrameConsumer(CameraFrameConsumer* consumer);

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
    void attachScriptCamera(ScriptCameraEvents* object, LegacyCamera** link)
    {
        scriptCamera_ = object;
        scriptLink_ = link;
    }
    ScriptCameraEvents* scriptCamera() const { return scriptCamera_; }
    LegacyCamera*& next() { return next_; }

private:
    // Under the core's lock: starts or stops, takes the newest frame and measures its activity.
    bool takeFrame();
    // Hands the frame taken last to each frame consumer, which may run script.
    void feedConsumers();
    void start();
    void stop();
    // The object's picture goes, and the object's attachment with it; null: a picture whose object died.
    void forgetPicture(display::SObject* object);
    // Whether anyone hears of activity: "onActivity" or the newer camera's listeners.
    bool activityWatched();
    // Encodes the frame taken last for the streams that send video, and measures its activity.
    void encodeFrame(bool watched);
    // The flag follows what the frame showed; it falls once the motion timeout has passed since
    // the last activity.
    void updateActivity(bool seen);
    void raiseActivity(bool activating);

    CaptureDeviceList& list_;
    CameraCore& core_;
    HeldScriptObject object_;
    ScriptCameraEvents* scriptCamera_ = nullptr;
    LegacyCamera** scriptLink_ = nullptr;
    DisplayConsumerList displays_;
    // What each display consumer shows: the frame upright.
    std::vector<std::shared_ptr<display::VideoPicture>> pictures_;
    StreamConsumerList streams_;
    struct FrameConsumer {
        CameraFrameConsumer* consumer;
        LegacyCamera** link;
    };
    std::vector<FrameConsumer> frameConsumers_;
    CameraCore::Frame frame_;
    uint64_t lastTaken_ = 0;
    CameraFrameStatistics statistics_;
    int32_t seenChanges_ = 0;
    std::unique_ptr<media::SorensonVideoEncoder> encoder_;
    int32_t activityLevel_ = -1;
    bool active_ = false;
    // The flag changed since script last heard of it.
    bool activityChanged_ = false;
    uint32_t lastActivityMs_ = 0;
    bool started_ = false;
    bool isDefault_;
    LegacyCamera* next_ = nullptr;
};

} // namespace legacy
