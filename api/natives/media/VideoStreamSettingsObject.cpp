#include "api/natives/media/VideoStreamSettingsObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace api {

namespace {

constexpr int32_t kMaxDimension = 1920;
constexpr double kMaxFps = 60;
constexpr int32_t kMaxQuality = 100;
constexpr int32_t kMaxKeyFrameInterval = 300;

// A value that is neither positive nor -1 becomes 1.
int32_t positiveOrUnset(int32_t value)
{
    return value > 0 || value == -1 ? value : 1;
}

std::string lowerUtf8(vm::String* text)
{
    vm::Utf8Buffer buffer(text);
    std::string lowered(buffer.c_str(), size_t(buffer.length()));
    for (char& c : lowered)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

} // namespace

VideoStreamSettingsObject::VideoStreamSettingsObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

VideoStreamSettingsObject::~VideoStreamSettingsObject()
{
    gc::RCObject::clearSlot(&profile_);
    gc::RCObject::clearSlot(&level_);
}

void VideoStreamSettingsObject::setMode(int32_t width, int32_t height, double fps)
{
    height_ = std::min(positiveOrUnset(height), kMaxDimension);
    width_ = std::min(positiveOrUnset(width), kMaxDimension);
    if (std::isnan(fps) || (fps < 0 && fps != -1))
        fps = 0;
    fps_ = std::min(fps, kMaxFps);
}

void VideoStreamSettingsObject::setQuality(int32_t bandwidth, int32_t quality)
{
    bandwidth_ = bandwidth < -1 ? 0 : bandwidth;
    quality_ = std::min(quality < -1 ? 0 : quality, kMaxQuality);
}

void VideoStreamSettingsObject::setKeyFrameInterval(int32_t interval)
{
    keyFrameInterval_ = std::min(positiveOrUnset(interval), kMaxKeyFrameInterval);
}

vm::String* VideoStreamSettingsObject::get_codec()
{
    return core()->internStringLatin1("Sorenson");
}

void VideoStreamSettingsObject::setProfileLevel(vm::String* profile, vm::String* level)
{
    vm::Toplevel* toplevel = this->toplevel();
    if (!profile)
        toplevel->throwTypeError(1009);
    const std::string profileName = lowerUtf8(profile);
    if (profileName != "baseline" && profileName != "main")
        toplevel->throwArgumentError(2008, core()->internStringLatin1("profile"));
    static const char* const kLevels[] = {"1.1", "1.2", "1.3", "2", "2.1", "2.2", "3", "3.1", "3.2", "4", "4.1", "4.2", "5", "5.1"};
    bool accepted = level && level->equalsLatin1("1");
    if (!accepted) {
        if (!level)
            toplevel->throwTypeError(1009);
        accepted = lowerUtf8(level) == "1b"
            || std::any_of(std::begin(kLevels), std::end(kLevels), [&](const char* name) { return level->equalsLatin1(name); });
    }
    if (!accepted)
        toplevel->throwArgumentError(2008, core()->internStringLatin1("level"));
    gc::GC::writeBarrierRC(collector(), this, &profile_, profile);
    gc::GC::writeBarrierRC(collector(), this, &level_, level);
}

vm::String* VideoStreamSettingsObject::h264Codec()
{
    return core()->internStringLatin1("H264Avc");
}

vm::String* VideoStreamSettingsObject::get_profile()
{
    return profile_ ? profile_ : core()->internStringLatin1("baseline");
}

vm::String* VideoStreamSettingsObject::get_level()
{
    return level_ ? level_ : core()->internStringLatin1("2.1");
}

} // namespace api
