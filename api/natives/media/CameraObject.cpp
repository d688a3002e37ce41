#include "api/natives/media/CameraObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/PixelWords.h"
#include "api/natives/media/CameraDirectory.h"
#include "api/natives/media/SoundScript.h"

#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/objects/UIntVectorObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace api {

namespace {

// Camera settings change under the capture record's lock, which the platform also takes.
template <typename Change>
void changeCapture(const std::shared_ptr<NativeCamera>& camera, Change change)
{
    if (!camera)
        return;
    std::lock_guard guard(camera->capture.lock);
    change(camera->capture);
}

template <typename Read>
auto readCapture(const std::shared_ptr<NativeCamera>& camera, Read read) -> decltype(read(camera->capture))
{
    return camera ? read(camera->capture) : decltype(read(camera->capture)) {};
}

} // namespace

CameraObject::CameraObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

CameraObject::~CameraObject() = default;

void CameraObject::setKeyFrameInterval(int32_t interval)
{
    changeCapture(nativeCamera(), [interval](CameraCaptureRecord& capture) { capture.keyFrameInterval = std::clamp(interval, 1, 300); });
}

void CameraObject::setLoopback(bool compress)
{
    changeCapture(nativeCamera(), [compress](CameraCaptureRecord& capture) { capture.loopback = compress; });
}

void CameraObject::setMode(int32_t width, int32_t height, double fps, bool)
{
    if (std::shared_ptr<NativeCamera> camera = nativeCamera())
        camera->requestMode(width, height, fps);
}

void CameraObject::setMotionLevel(int32_t motionLevel, int32_t timeout)
{
    changeCapture(nativeCamera(), [motionLevel, timeout](CameraCaptureRecord& capture) {
        capture.motionLevel = std::clamp(motionLevel, 0, 100);
        capture.motionTimeout = timeout < -1 ? 0 : timeout == -1 ? 2000 : timeout;
    });
}

void CameraObject::setQuality(int32_t bandwidth, int32_t quality)
{
    changeCapture(nativeCamera(), [bandwidth, quality](CameraCaptureRecord& capture) {
        const int32_t percent = std::clamp(quality, 0, 100);
        if (percent == 0 && bandwidth <= 0)
            return;
        capture.bandwidth = std::max(bandwidth, 0);
        capture.quality = percent;
    });
}

int32_t CameraObject::get_bandwidth()
{
    return readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.bandwidth; });
}

int32_t CameraObject::get_keyFrameInterval()
{
    return readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.keyFrameInterval; });
}

int32_t CameraObject::get_motionLevel()
{
    return readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.motionLevel; });
}

int32_t CameraObject::get_motionTimeout()
{
    return readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.motionTimeout; });
}

int32_t CameraObject::get_quality()
{
    return readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.quality; });
}

int32_t CameraObject::get_width()
{
    return readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.width; });
}

int32_t CameraObject::get_height()
{
    return readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.height; });
}

double CameraObject::get_fps()
{
    return readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.fps; });
}

bool CameraObject::get_loopback()
{
    return readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.loopback; });
}

double CameraObject::get_activityLevel()
{
    std::shared_ptr<NativeCamera> camera = nativeCamera();
    return camera ? camera->activityLevel : 0;
}

double CameraObject::get_currentFPS()
{
    std::shared_ptr<NativeCamera> camera = nativeCamera();
    return camera ? std::trunc(camera->measuredFps * 10) / 10 : 0;
}

int32_t CameraObject::get_index()
{
    const std::string name = readCapture(nativeCamera(), [](const CameraCaptureRecord& capture) { return capture.name; });
    return int32_t(std::strtol(name.c_str(), nullptr, 10));
}

vm::String* CameraObject::string(const std::string& text)
{
    return SoundScript::string(static_cast<player::PlayerToplevel*>(toplevel()), text);
}

vm::String* CameraObject::get_name()
{
    std::shared_ptr<NativeCamera> camera = nativeCamera();
    return camera && camera->device ? string(camera->device->name()) : nullptr;
}

vm::String* CameraObject::get_position()
{
    std::shared_ptr<NativeCamera> camera = nativeCamera();
    return camera && camera->device ? string(camera->device->position()) : nullptr;
}

std::shared_ptr<NativeCamera> CameraObject::framedCamera()
{
    std::shared_ptr<NativeCamera> camera = nativeCamera();
    return camera && camera->device && camera->device->hasFrame() ? camera : nullptr;
}

display::SRECT CameraObject::frameRect(NativeCamera& camera, vm::VMObject* rect)
{
    display::SRECT area = BitmapDataObject::pixelRect(this, rect);
    area.xmin = std::max(area.xmin, 0);
    area.ymin = std::max(area.ymin, 0);
    area.xmax = std::min(area.xmax, camera.capture.width);
    area.ymax = std::min(area.ymax, camera.capture.height);
    if (area.xmax <= area.xmin || area.ymax <= area.ymin)
        area.xmax = area.xmin, area.ymax = area.ymin;
    return area;
}

void CameraObject::drawToBitmapData(vm::VMObject* destination)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(destination, "destination");
    std::shared_ptr<NativeCamera> camera = framedCamera();
    if (!camera)
        return;
    auto* bitmapData = static_cast<BitmapDataObject*>(destination);
    render::PlayerBitmapData& bitmap = bitmapData->validBitmap(true);
    const int32_t width = camera->capture.width, height = camera->capture.height;
    const display::SRECT frame = bitmap.clipToBounds(display::SRECT {std::min(0, width), std::max(0, width), std::min(0, height), std::max(0, height)});
    if (frame.isEmpty() || frame.xmax <= frame.xmin || frame.ymax <= frame.ymin)
        return;
    const int64_t count = int64_t(frame.xmax - frame.xmin) * (frame.ymax - frame.ymin);
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    camera->device->copyPixels(frame, pixels.data());
    bitmap.writePixels(frame, pixels.data(), count);
    bitmapData->announce(frame);
}

void CameraObject::copyToByteArray(vm::VMObject* rect, vm::VMObject* destination)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(rect, "rect");
    toplevel->checkNullArgument(destination, "destination");
    std::shared_ptr<NativeCamera> camera = framedCamera();
    if (!camera)
        return;
    const display::SRECT area = frameRect(*camera, rect);
    const uint64_t count = uint64_t(area.xmax - area.xmin) * uint64_t(area.ymax - area.ymin);
    vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(destination)->bytes();
    if (count == 0 || bytes.position() + count * 4 > 0xFFFFFFFFull)
        return;
    std::vector<uint32_t> pixels(count);
    camera->device->copyPixels(area, pixels.data());
    writePixelWords(bytes, pixels.data(), count);
}

void CameraObject::copyToVector(vm::VMObject* rect, vm::VMObject* destination)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(rect, "rect");
    toplevel->checkNullArgument(destination, "destination");
    std::shared_ptr<NativeCamera> camera = framedCamera();
    if (!camera)
        return;
    const display::SRECT area = frameRect(*camera, rect);
    const uint32_t count = uint32_t(area.xmax - area.xmin) * uint32_t(area.ymax - area.ymin);
    if (count == 0)
        return;
    auto* vector = static_cast<vm::UIntVectorObject*>(destination);
    if (vector->getLength() < count)
        vector->resize(count);
    std::vector<uint32_t> pixels(count);
    camera->device->copyPixels(area, pixels.data());
    for (uint32_t i = 0; i < count; ++i)
        vector->set(i, pixels[i]);
}

} // namespace api
