#pragma once

#include "platform/host/av/CaptureModel.h"
#include "platform/ios/devices/PlatformCamera.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// The process's cameras: one per video capture device of the host, named "0", "1", ... in the
// host's order, each with its core. Starting one camera stops (preempts) the one capturing, and
// stopping it lets the first preempted camera capture again. A core starts and stops its camera
// under its own lock, and so takes this manager's: the manager never takes a core's lock under
// its own, and makes and destroys cameras outside it.
class PlatformCameraManager {
public:
    explicit PlatformCameraManager(host::CaptureModel& model);
    ~PlatformCameraManager();
    PlatformCameraManager(const PlatformCameraManager&) = delete;
    PlatformCameraManager& operator=(const PlatformCameraManager&) = delete;

    // The manager of the host's capture model, made on first use.
    static PlatformCameraManager& shared();
    // Whether the device has camera hardware at all: every device but the first iPad.
    static bool isCameraHardwarePresent();

    // Makes the cameras, once.
    void enumerate();
    // The core of the camera with that id, or null.
    legacy::CameraCore* findCamera(const std::string& id);
    std::vector<PlatformCamera*> cameras();
    // Lists the host's devices again. A camera whose device is listed again by its name keeps its
    // core under the new place's id; the cameras whose device is gone (the parked ones among them)
    // leave the list and are handed back.
    std::vector<std::unique_ptr<PlatformCamera>> rescan();
    // Takes back a camera whose device is gone while a camera object still uses its core: the core
    // is named "-1" and the camera listed last.
    void park(std::unique_ptr<PlatformCamera> camera);

private:
    friend class PlatformCamera;

    // With no lock held.
    std::vector<std::unique_ptr<PlatformCamera>> makeCameras(const host::CaptureModel::Devices& devices);
    bool start(PlatformCamera& camera);
    void stop(PlatformCamera& camera);
    void preemptOthers(PlatformCamera& camera);
    void resumeOne(PlatformCamera& camera);

    std::recursive_mutex lock_;
    host::CaptureModel& model_;
    std::vector<std::unique_ptr<PlatformCamera>> cameras_;
    bool enumerated_ = false;
};

} // namespace platform
