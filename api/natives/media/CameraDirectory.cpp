#include "api/natives/media/CameraDirectory.h"

#include <algorithm>
#include <cmath>

namespace api {

namespace {

constexpr int32_t kLargestSide = 1920;

} // namespace

NativeCamera::NativeCamera(std::unique_ptr<CameraDevice> captureDevice) : device(std::move(captureDevice))
{
    capture.name = device->name();
}

void NativeCamera::requestMode(int32_t width, int32_t height, double fps)
{
    double w = std::max(width, 1);
    double h = std::max(height, 1);
    if (w > kLargestSide) {
        h = h * kLargestSide / w;
        w = kLargestSide;
    }
    if (h > kLargestSide) {
        w = w * kLargestSide / h;
        h = kLargestSide;
    }
    const double rate = std::isnan(fps) ? 0 : std::clamp(fps, 0.0, 60.0);
    int32_t modeWidth = int32_t(w);
    int32_t modeHeight = int32_t(h);
    double modeFps = std::trunc(rate + 0.5);
    device->chooseMode(modeWidth, modeHeight, modeFps);
    std::lock_guard guard(capture.lock);
    capture.width = modeWidth;
    capture.height = modeHeight;
    capture.fps = modeFps;
}

CameraDirectory::CameraDirectory(std::unique_ptr<CameraSource> source) : source_(std::move(source)) {}

bool CameraDirectory::isSupported()
{
    return source_ && source_->isSupported();
}

void CameraDirectory::scanOnce()
{
    if (!scanned_)
        rescan();
}

std::shared_ptr<NativeCamera> CameraDirectory::camera(const std::string* name)
{
    scanOnce();
    if (cameras_.empty())
        return nullptr;
    if (!name)
        return cameras_.front();
    const auto found = std::find_if(cameras_.begin(), cameras_.end(), [name](const auto& camera) { return camera->capture.name == *name; });
    return found == cameras_.end() ? nullptr : *found;
}

std::vector<std::string> CameraDirectory::names()
{
    scanOnce();
    std::vector<std::string> list;
    for (const auto& camera : cameras_)
        list.push_back(camera->capture.name);
    return list;
}

void CameraDirectory::rescan()
{
    scanned_ = true;
    if (!source_)
        return;
    std::vector<std::shared_ptr<NativeCamera>> next;
    for (std::unique_ptr<CameraDevice>& device : source_->scan()) {
        const std::string name = device->name();
        const auto kept = std::find_if(cameras_.begin(), cameras_.end(), [&name](const auto& camera) { return camera->capture.name == name; });
        next.push_back(kept != cameras_.end() ? *kept : std::make_shared<NativeCamera>(std::move(device)));
    }
    cameras_ = std::move(next);
}

} // namespace api
