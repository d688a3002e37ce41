#include "platform/ios/devices/PlatformCameraManager.h"

#include "platform/host/uikit/Device.h"

#include <algorithm>

namespace platform {

PlatformCameraManager::PlatformCameraManager(host::CaptureModel& model) : model_(model) {}

PlatformCameraManager::~PlatformCameraManager()
{
    std::vector<std::unique_ptr<PlatformCamera>> leaving;
    {
        std::lock_guard hold(lock_);
        leaving = std::move(cameras_);
        cameras_.clear();
    }
    // Each core stops its camera on the way out, with the list empty so that none resumes.
    while (!leaving.empty())
        leaving.pop_back();
}

PlatformCameraManager& PlatformCameraManager::shared()
{
    static PlatformCameraManager manager(host::CaptureModel::shared());
    return manager;
}

bool PlatformCameraManager::isCameraHardwarePresent()
{
    return ui::Device::current().machine() != "iPad1,1";
}

std::vector<std::unique_ptr<PlatformCamera>> PlatformCameraManager::makeCameras(const host::CaptureModel::Devices& devices)
{
    std::vector<std::unique_ptr<PlatformCamera>> made;
    for (const std::shared_ptr<host::CaptureDevice>& device : devices)
        made.push_back(std::make_unique<PlatformCamera>(*this, device, std::to_string(made.size())));
    return made;
}

void PlatformCameraManager::enumerate()
{
    host::CaptureModel::Devices devices;
    {
        std::lock_guard hold(lock_);
        if (enumerated_)
            return;
        devices = model_.devices();
    }
    // Declared before the lock, cameras that another call listed first go once it is released.
    std::vector<std::unique_ptr<PlatformCamera>> made = makeCameras(devices);
    std::lock_guard hold(lock_);
    if (enumerated_)
        return;
    enumerated_ = true;
    cameras_ = std::move(made);
}

legacy::CameraCore* PlatformCameraManager::findCamera(const std::string& id)
{
    enumerate();
    std::lock_guard hold(lock_);
    for (const std::unique_ptr<PlatformCamera>& camera : cameras_) {
        if (camera->core().id() == id)
            return &camera->core();
    }
    return nullptr;
}

std::vector<PlatformCamera*> PlatformCameraManager::cameras()
{
    enumerate();
    std::lock_guard hold(lock_);
    std::vector<PlatformCamera*> cameras;
    for (const std::unique_ptr<PlatformCamera>& camera : cameras_)
        cameras.push_back(camera.get());
    return cameras;
}

std::vector<std::unique_ptr<PlatformCamera>> PlatformCameraManager::rescan()
{
    enumerate();
    host::CaptureModel::Devices devices;
    {
        std::lock_guard hold(lock_);
        model_.rescan();
        devices = model_.devices();
    }
    // Declared before the lock, the duplicates go once it is released.
    std::vector<std::unique_ptr<PlatformCamera>> listed = makeCameras(devices), duplicates;
    std::lock_guard hold(lock_);
    std::vector<std::unique_ptr<PlatformCamera>> old = std::move(cameras_);
    cameras_ = std::move(listed);
    enumerated_ = true;
    for (std::unique_ptr<PlatformCamera>& fresh : cameras_) {
        const std::string name = fresh->name();
        const auto same = std::find_if(old.begin(), old.end(), [&name](const std::unique_ptr<PlatformCamera>& camera) {
            return camera->core().id() != "-1" && camera->name() == name;
        });
        if (same == old.end())
            continue;
        (*same)->core().setId(fresh->core().id());
        duplicates.push_back(std::move(fresh));
        fresh = std::move(*same);
        old.erase(same);
    }
    return old;
}

void PlatformCameraManager::park(std::unique_ptr<PlatformCamera> camera)
{
    std::lock_guard hold(lock_);
    camera->core().setId("-1");
    cameras_.push_back(std::move(camera));
}

bool PlatformCameraManager::start(PlatformCamera& camera)
{
    std::lock_guard hold(lock_);
    return camera.startSession();
}

void PlatformCameraManager::stop(PlatformCamera& camera)
{
    std::lock_guard hold(lock_);
    bool wasRunning;
    {
        std::lock_guard own(camera.lock_);
        camera.preempted_ = false;
        wasRunning = camera.running_;
        if (wasRunning)
            camera.closeCapture();
    }
    if (!wasRunning)
        return;
    camera.device_->stop();
    camera.device_->setDelegate(nullptr);
    resumeOne(camera);
}

void PlatformCameraManager::preemptOthers(PlatformCamera& camera)
{
    std::lock_guard hold(lock_);
    for (const std::unique_ptr<PlatformCamera>& other : cameras_) {
        if (other.get() == &camera)
            continue;
        {
            std::lock_guard own(other->lock_);
            if (!other->running_ || other->preempted_)
                continue;
            other->closeCapture();
            other->preempted_ = true;
        }
        other->device_->stop();
        other->device_->setDelegate(nullptr);
    }
}

void PlatformCameraManager::resumeOne(PlatformCamera& camera)
{
    std::lock_guard hold(lock_);
    for (const std::unique_ptr<PlatformCamera>& other : cameras_) {
        if (other.get() == &camera)
            continue;
        {
            std::lock_guard own(other->lock_);
            if (!other->preempted_)
                continue;
            other->preempted_ = false;
        }
        other->startSession();
        return;
    }
}

} // namespace platform
