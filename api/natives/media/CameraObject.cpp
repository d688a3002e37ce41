#include "api/natives/media/CameraObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/PixelWords.h"
#include "api/natives/media/SoundScript.h"

#include "legacy/CameraCore.h"
#include "legacy/natives/LegacyCamera.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/UIntVectorObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace api {

namespace {

// A value of the camera's core read under its lock; the type's zero without a camera.
template <typename Read>
auto readCore(legacy::LegacyCamera* camera, Read read) -> decltype(read(camera->core()))
{
    if (!camera)
        return {};
    std::lock_guard hold(camera->core().settingsLock());
    return read(camera->core());
}

} // namespace

CameraObject::CameraObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

CameraObject::~CameraObject()
{
    if (camera_)
        camera_->attachScriptCamera(nullptr, nullptr);
}

void CameraObject::attach(legacy::LegacyCamera* camera)
{
    camera_ = camera;
    camera->attachScriptCamera(this, &camera_);
}

bool CameraObject::hasActivityListener()
{
    return hasEventListener(core()->internConstantString("activity"));
}

void CameraObject::setKeyFrameInterval(int32_t interval)
{
    if (camera_)
        camera_->core().setKeyFrameInterval(interval);
}

void CameraObject::setLoopback(bool compress)
{
    if (camera_)
        camera_->core().setLoopback(compress);
}

void CameraObject::setMode(int32_t width, int32_t height, double fps, bool favorArea)
{
    if (camera_)
        camera_->core().setMode(width, height, fps, favorArea);
}

void CameraObject::setMotionLevel(int32_t motionLevel, int32_t timeout)
{
    if (camera_)
        camera_->core().setMotionLevel(motionLevel, timeout);
}

void CameraObject::setQuality(int32_t bandwidth, int32_t quality)
{
    if (camera_)
        camera_->core().setQuality(bandwidth, quality);
}

int32_t CameraObject::get_bandwidth()
{
    return readCore(camera_, [](legacy::CameraCore& core) { return core.bandwidth(); });
}

int32_t CameraObject::get_keyFrameInterval()
{
    return readCore(camera_, [](legacy::CameraCore& core) { return core.keyFrameInterval(); });
}

int32_t CameraObject::get_motionLevel()
{
    return readCore(camera_, [](legacy::CameraCore& core) { return core.motionLevel(); });
}

int32_t CameraObject::get_motionTimeout()
{
    return readCore(camera_, [](legacy::CameraCore& core) { return core.motionTimeout(); });
}

int32_t CameraObject::get_quality()
{
    return readCore(camera_, [](legacy::CameraCore& core) { return core.quality(); });
}

int32_t CameraObject::get_width()
{
    return readCore(camera_, [](legacy::CameraCore& core) { return core.width(); });
}

int32_t CameraObject::get_height()
{
    return readCore(camera_, [](legacy::CameraCore& core) { return core.height(); });
}

double CameraObject::get_fps()
{
    return readCore(camera_, [](legacy::CameraCore& core) { return core.requestedFps(); });
}

bool CameraObject::get_loopback()
{
    return readCore(camera_, [](legacy::CameraCore& core) { return core.loopback(); });
}

double CameraObject::get_activityLevel()
{
    return camera_ ? camera_->activityLevel() : 0;
}

double CameraObject::get_currentFPS()
{
    return camera_ ? camera_->currentFps() : 0;
}

int32_t CameraObject::get_index()
{
    return camera_ ? int32_t(std::strtol(camera_->core().id().c_str(), nullptr, 10)) : 0;
}

vm::String* CameraObject::string(const std::string& text)
{
    return SoundScript::string(static_cast<player::PlayerToplevel*>(toplevel()), text);
}

vm::String* CameraObject::get_name()
{
    legacy::CameraDevice* device = camera_ ? camera_->core().device() : nullptr;
    return device ? string(device->name()) : nullptr;
}

vm::String* CameraObject::get_position()
{
    legacy::CameraDevice* device = camera_ ? camera_->core().device() : nullptr;
    return device ? string(device->position()) : nullptr;
}

bool CameraObject::framePixels(const display::SRECT& area, uint32_t* argb)
{
    const legacy::CameraCore::Frame& frame = camera_ ? camera_->frame() : legacy::CameraCore::Frame();
    if (!frame.pixels)
        return false;
    // The frame's BGRA bytes read as native words are ARGB values.
    if (argb)
        legacy::copyFrameRect(frame.pixels, frame.width, frame.height, area.xmin, area.ymin, area.xmax, area.ymax, argb);
    return true;
}

display::SRECT CameraObject::frameRect(vm::VMObject* rect)
{
    const legacy::CameraCore::Frame& frame = camera_->frame();
    display::SRECT area = BitmapDataObject::pixelRect(this, rect);
    area.xmin = std::max(area.xmin, 0);
    area.ymin = std::max(area.ymin, 0);
    area.xmax = std::min(area.xmax, frame.width);
    area.ymax = std::min(area.ymax, frame.height);
    if (area.xmax <= area.xmin || area.ymax <= area.ymin)
        area.xmax = area.xmin, area.ymax = area.ymin;
    return area;
}

void CameraObject::drawToBitmapData(vm::VMObject* destination)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(destination, "destination");
    if (!framePixels({}, nullptr))
        return;
    auto* bitmapData = static_cast<BitmapDataObject*>(destination);
    render::PlayerBitmapData& bitmap = bitmapData->validBitmap(true);
    const int32_t width = camera_->frame().width, height = camera_->frame().height;
    const display::SRECT frame = bitmap.clipToBounds(display::SRECT {std::min(0, width), std::max(0, width), std::min(0, height), std::max(0, height)});
    if (frame.isEmpty() || frame.xmax <= frame.xmin || frame.ymax <= frame.ymin)
        return;
    const int64_t count = int64_t(frame.xmax - frame.xmin) * (frame.ymax - frame.ymin);
    std::vector<uint32_t> pixels(static_cast<size_t>(count));
    framePixels(frame, pixels.data());
    bitmap.writePixels(frame, pixels.data(), count);
    bitmapData->announce(frame);
}

void CameraObject::copyToByteArray(vm::VMObject* rect, vm::VMObject* destination)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(rect, "rect");
    toplevel->checkNullArgument(destination, "destination");
    if (!framePixels({}, nullptr))
        return;
    const display::SRECT area = frameRect(rect);
    const uint64_t count = uint64_t(area.xmax - area.xmin) * uint64_t(area.ymax - area.ymin);
    vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(destination)->bytes();
    if (count == 0 || bytes.position() + count * 4 > 0xFFFFFFFFull)
        return;
    std::vector<uint32_t> pixels(count);
    framePixels(area, pixels.data());
    writePixelWords(bytes, pixels.data(), count);
}

void CameraObject::copyToVector(vm::VMObject* rect, vm::VMObject* destination)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(rect, "rect");
    toplevel->checkNullArgument(destination, "destination");
    if (!framePixels({}, nullptr))
        return;
    const display::SRECT area = frameRect(rect);
    const uint32_t count = uint32_t(area.xmax - area.xmin) * uint32_t(area.ymax - area.ymin);
    if (count == 0)
        return;
    auto* vector = static_cast<vm::UIntVectorObject*>(destination);
    if (vector->getLength() < count)
        vector->resize(count);
    std::vector<uint32_t> pixels(count);
    framePixels(area, pixels.data());
    for (uint32_t i = 0; i < count; ++i)
        vector->set(i, pixels[i]);
}

} // namespace api
