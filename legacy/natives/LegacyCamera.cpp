// The camera objects of both script engines, and class 2102, the first-generation Camera natives.
#include "legacy/natives/LegacyCamera.h"

#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/VideoPicture.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/CaptureDeviceList.h"
#include "legacy/natives/LegacyNativeHost.h"
#include "media/sound/StreamMessage.h"
#include "media/video/sorenson/SorensonVideoEncoder.h"
#include "player/NumberUtils.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <iterator>

namespace legacy {

namespace {

enum CameraMethod : int32_t {
    kSetMode = 0,
    kSetQuality = 1,
    kSetKeyFrameInterval = 2,
    kSetMotionLevel = 3,
    kSetLoopback = 4,
    kFirstGetter = 100,
    kGet = 200,
    kNames = 201,
    kSetter = 1000,
};

constexpr const char* kGetterNames[] = {"nativeModes", "keyFrameInterval", "bandwidth", "motionLevel", "motionTimeout", "quality", "loopback",
                                        "width",       "height",           "fps",       "activityLevel", "muted",       "currentFps", "name",
                                        "index"};

// A finite number of the argument (non-finite as 0), rounded half away from zero.
double finite(LegacyNativeHost& host, const LegacyNativeCall& call, int index)
{
    const double value = host.toNumber(call.arguments[index], true);
    return std::isfinite(value) ? value : 0;
}

int32_t rounded(LegacyNativeHost& host, const LegacyNativeCall& call, int index)
{
    return int32_t(std::clamp(std::round(finite(host, call, index)), -2147483648.0, 2147483647.0));
}

ScriptAtom functionAtom(LegacyContext& context, int32_t method, CaptureDeviceList& list)
{
    ScriptObject* function = context.newObject();
    function->makeNativeFunction(&LegacyCamera::dispatchCall, method);
    function->setNativeData(&list, nullptr);
    return LegacyContext::objectAtom(function);
}

void defineGetters(CaptureDeviceList& list, ScriptObject* object)
{
    ScriptObject* holder = object->proto() ? object->proto() : object;
    if (list.gettersHolder() == holder)
        return;
    if (holder != object)
        list.gettersHolder() = holder;
    LegacyContext& context = object->context();
    const ScriptAtom setter = functionAtom(context, kSetter, list);
    for (size_t i = 0; i < std::size(kGetterNames); ++i)
        holder->addProperty(context.internUtf8Name(kGetterNames[i]), functionAtom(context, kFirstGetter + int32_t(i), list), setter);
}

void getter(LegacyNativeHost& host, LegacyNativeCall& call, LegacyCamera& camera, CaptureDeviceList& list)
{
    CameraCore& core = camera.core();
    std::lock_guard hold(core.settingsLock());
    switch (call.word - kFirstGetter) {
    case 1:
        call.result = host.number(core.keyFrameInterval());
        break;
    case 2:
        call.result = host.number(core.bandwidth());
        break;
    case 3:
        call.result = host.number(core.motionLevel());
        break;
    case 4:
        call.result = host.number(core.motionTimeout());
        break;
    case 5:
        call.result = host.number(core.quality());
        break;
    case 6:
        call.result = ScriptAtom::makeBool(core.loopback());
        break;
    case 7:
        call.result = host.number(core.width());
        break;
    case 8:
        call.result = host.number(core.height());
        break;
    case 9:
        call.result = host.number(core.requestedFps());
        break;
    case 10:
        call.result = host.number(camera.activityLevel());
        break;
    case 11:
        call.result = ScriptAtom::makeBool(list.host().cameraMuted());
        break;
    case 12:
        call.result = host.number(camera.currentFps());
        break;
    case 13:
        call.result = host.string(core.device() ? core.device()->name().c_str() : "");
        break;
    case 14:
        call.result = host.string(core.id().c_str());
        break;
    default:
        break;
    }
}

// The buffer's readers take its last row first.
const uint8_t* lastRowOf(const CameraCore::Frame& frame)
{
    return reinterpret_cast<const uint8_t*>(frame.pixels + size_t(frame.height - 1) * size_t(frame.width));
}

} // namespace

LegacyCamera::LegacyCamera(CaptureDeviceList& list, CameraCore& core, ScriptObject* object, bool isDefault)
    : list_(list), core_(core), object_(object), isDefault_(isDefault)
{
    std::lock_guard hold(core_.settingsLock());
    seenChanges_ = core_.settingsChanges();
}

LegacyCamera::~LegacyCamera()
{
    if (scriptLink_)
        *scriptLink_ = nullptr;
    displays_.clear();
    streams_.clear();
    for (const FrameConsumer& entry : frameConsumers_)
        *entry.link = nullptr;
    frameConsumers_.clear();
    // Nobody is left to hear of it.
    active_ = false;
    stop();
}

int32_t LegacyCamera::activityFromMotion(double m)
{
    const double still = 10000 - 100 * m;
    return int32_t(std::max(still < 6059 ? still / 60 : 100.0, 0.0));
}

double LegacyCamera::currentFps() const
{
    double measured = 0, values = 0;
    statistics_.rates(measured, values);
    return std::trunc(measured * 10) / 10;
}

void LegacyCamera::start()
{
    started_ = true;
    core_.addConsumers(1);
    statistics_.clear();
    encoder_ = std::make_unique<media::SorensonVideoEncoder>();
    activityLevel_ = 0;
}

void LegacyCamera::stop()
{
    if (!started_)
        return;
    started_ = false;
    core_.releaseFrame(frame_);
    frame_ = CameraCore::Frame();
    core_.addConsumers(-1);
    encoder_.reset();
    activityLevel_ = -1;
    // Whatever the clock reads, the last activity is long past: an activity ends with the camera.
    lastActivityMs_ = 0;
    if (active_) {
        active_ = false;
        activityChanged_ = !activityChanged_;
    }
}

bool LegacyCamera::activityWatched()
{
    if (core_.motionLevel() == 100)
        return false;
    return (scriptCamera_ && scriptCamera_->hasActivityListener()) || object_->getMember("onActivity") != ScriptAtom::undefined();
}

void LegacyCamera::encodeFrame(bool watched)
{
    media::CameraFrame picture;
    picture.settings.keyFrameInterval = core_.keyFrameInterval();
    picture.settings.bandwidth = core_.bandwidth();
    picture.settings.quality = core_.quality();
    picture.width = frame_.width;
    picture.height = frame_.height;
    picture.frameRate = float(core_.requestedFps());
    picture.pixels = reinterpret_cast<const uint8_t*>(frame_.pixels);
    picture.bottomUp = true;
    int32_t motion = -1;
    media::StreamMessage* message = encoder_->encode(picture, &motion);
    for (StreamConsumerList::Entry* entry = streams_.head(); entry && message; entry = entry->next) {
        if (entry->stream->sendsVideo())
            entry->stream->sendVideo(message->copy(), encoder_->codecId());
    }
    if (message)
        message->release();
    // Without a measure the level stands: no measure is no news of motion either way.
    if (motion >= 0)
        activityLevel_ = activityFromMotion(motion);
    if (watched)
        updateActivity(activityLevel_ >= core_.motionLevel());
}

void LegacyCamera::updateActivity(bool seen)
{
    const uint32_t now = player::getTickMs();
    if (seen) {
        lastActivityMs_ = now;
        if (!active_) {
            active_ = true;
            activityChanged_ = !activityChanged_;
        }
    } else if (active_ && now - lastActivityMs_ >= uint32_t(std::max(core_.motionTimeout(), 0))) {
        active_ = false;
        activityChanged_ = !activityChanged_;
    }
}

void LegacyCamera::raiseActivity(bool activating)
{
    CaptureDeviceHost& host = list_.host();
    if (host.cameraMuted())
        return;
    if (host.rootOnNewerEngine()) {
        if (scriptCamera_)
            scriptCamera_->dispatchActivity(activating);
    } else {
        host.callOnActivity(*object_, activating);
    }
}

bool LegacyCamera::process()
{
    const bool taken = takeFrame();
    if (taken)
        feedConsumers();
    // Script hears of a change only now, with no lock held and the frame work done: its handler
    // may well change this camera.
    if (activityChanged_) {
        activityChanged_ = false;
        raiseActivity(active_);
    }
    return taken;
}

bool LegacyCamera::takeFrame()
{
    bool shown = false;
    for (const DisplayConsumerList::Entry* entry = displays_.head(); entry && !shown; entry = entry->next)
        shown = DisplayConsumerList::objectOf(entry) != nullptr;
    const bool active = (shown || streams_.head() || !frameConsumers_.empty()) && !list_.host().cameraMuted();
    std::lock_guard hold(core_.settingsLock());
    if (core_.settingsChanges() != seenChanges_) {
        stop();
        seenChanges_ = core_.settingsChanges();
    }
    if (!active) {
        stop();
        return false;
    }
    if (!started_)
        start();
    CameraCore::Frame newer = core_.takeFrame(lastTaken_);
    if (!newer.pixels)
        return false;
    core_.releaseFrame(frame_);
    frame_ = newer;
    bool needed = core_.loopback() && shown;
    for (const StreamConsumerList::Entry* entry = streams_.head(); entry && !needed; entry = entry->next)
        needed = entry->stream->sendsVideo();
    const bool watched = activityWatched();
    if (needed || watched) {
        encodeFrame(watched);
    } else {
        for (StreamConsumerList::Entry* entry = streams_.head(); entry; entry = entry->next)
            entry->stream->skipFrame();
    }
    statistics_.add(core_.lastAcceptedMs(), 1, core_.requestedFps());
    const auto* lastRow = lastRowOf(frame_);
    std::erase_if(pictures_, [](const std::shared_ptr<display::VideoPicture>& picture) { return !picture->video(); });
    for (const std::shared_ptr<display::VideoPicture>& picture : pictures_)
        picture->drawRows(lastRow, frame_.width, frame_.height, -frame_.width * 4);
    return true;
}

void LegacyCamera::feedConsumers()
{
    // A consumer's script may detach consumers or take a newer frame: each is fed the frame of
    // this turn only while it is still attached.
    const CameraCore::Frame frame = frame_;
    std::vector<FrameConsumer> fed = frameConsumers_;
    for (const FrameConsumer& entry : fed) {
        if (frame_.pixels != frame.pixels)
            return;
        if (std::any_of(frameConsumers_.begin(), frameConsumers_.end(), [&entry](const FrameConsumer& other) { return other.consumer == entry.consumer; }))
            entry.consumer->cameraFrame(lastRowOf(frame), frame.width, frame.height, -ptrdiff_t(frame.width) * 4);
    }
}

void LegacyCamera::addFrameConsumer(CameraFrameConsumer* consumer, LegacyCamera** link)
{
    *link = this;
    if (std::none_of(frameConsumers_.begin(), frameConsumers_.end(), [consumer](const FrameConsumer& entry) { return entry.consumer == consumer; }))
        frameConsumers_.push_back({consumer, link});
}

void LegacyCamera::removeFrameConsumer(CameraFrameConsumer* consumer)
{
    const auto found = std::find_if(frameConsumers_.begin(), frameConsumers_.end(), [consumer](const FrameConsumer& entry) { return entry.consumer == consumer; });
    if (found == frameConsumers_.end())
        return;
    *found->link = nullptr;
    frameConsumers_.erase(found);
}

void LegacyCamera::addDisplayConsumer(display::SObject* object, intptr_t* backReference)
{
    displays_.add(object, backReference);
    if (!object || std::any_of(pictures_.begin(), pictures_.end(), [object](const auto& picture) { return picture->video() == object; }))
        return;
    pictures_.push_back(std::make_shared<display::VideoPicture>(*object));
    object->makeAuxOwn().attachedVideo = std::make_unique<display::VideoPictureAttachment>(pictures_.back());
}

void LegacyCamera::forgetPicture(display::SObject* object)
{
    const auto shown = std::find_if(pictures_.begin(), pictures_.end(), [object](const auto& picture) { return picture->video() == object; });
    if (shown == pictures_.end())
        return;
    // The object shows nothing of the camera any more.
    if (object)
        object->makeAuxOwn().attachedVideo.reset();
    pictures_.erase(shown);
}

void LegacyCamera::removeDisplayConsumer(display::SObject* object)
{
    displays_.remove(object);
    forgetPicture(object);
    process();
}

void LegacyCamera::dropDisplayConsumer(const intptr_t* backReference)
{
    forgetPicture(displays_.removeReference(backReference));
}

void LegacyCamera::clearPicture(const display::SObject* object)
{
    for (const std::shared_ptr<display::VideoPicture>& picture : pictures_) {
        if (picture->video() == object)
            picture->clear();
    }
}

void LegacyCamera::addStreamConsumer(StreamConsumer* stream, intptr_t* backReference)
{
    streams_.add(stream, backReference);
}

void LegacyCamera::removeStreamConsumer(StreamConsumer* stream)
{
    streams_.remove(stream);
    process();
}

void LegacyCamera::attachStream(StreamConsumer* stream, intptr_t& link, LegacyCamera* camera)
{
    if (auto* previous = reinterpret_cast<LegacyCamera*>(link))
        previous->removeStreamConsumer(stream);
    link = 0;
    if (camera) {
        camera->addStreamConsumer(stream, &link);
        link = reinterpret_cast<intptr_t>(camera);
    }
}

void LegacyCamera::dispatchCall(LegacyNativeCall& call)
{
    if (call.function && call.function->aux().nativeData)
        dispatch(*static_cast<CaptureDeviceList*>(call.function->aux().nativeData), call);
}

void LegacyCamera::dispatch(CaptureDeviceList& list, LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    if (call.word == kGet) {
        const bool byDefault = call.argumentCount < 1 || call.arguments[0] == ScriptAtom::undefined();
        const std::string id = byDefault ? std::string() : host.toText(call.arguments[0]);
        LegacyCamera* camera = list.getCamera(host.context(), byDefault ? nullptr : &id);
        if (camera)
            defineGetters(list, camera->legacyObject());
        call.result = camera ? LegacyContext::objectAtom(camera->legacyObject()) : ScriptAtom::null();
        return;
    }
    if (call.word == kNames) {
        ScriptObject* names = host.newArray();
        for (const auto& [index, name] : list.names())
            names->setIndexedMember(index, host.string(name.c_str()));
        call.result = LegacyContext::objectAtom(names);
        return;
    }
    LegacyCamera* camera = call.thisObject ? list.findCamera(LegacyContext::objectAtom(call.thisObject)) : nullptr;
    if (!camera || call.word == kSetter)
        return;
    if (call.word >= kFirstGetter && call.word < kFirstGetter + int32_t(std::size(kGetterNames))) {
        getter(host, call, *camera, list);
        return;
    }
    CameraCore& core = camera->core();
    switch (call.word) {
    case kSetMode:
        if (call.argumentCount >= 3)
            core.setMode(rounded(host, call, 0), rounded(host, call, 1), finite(host, call, 2),
                         call.argumentCount < 4 || host.toBooleanValue(call.arguments[3]));
        break;
    case kSetQuality:
        if (call.argumentCount >= 2)
            core.setQuality(rounded(host, call, 0), rounded(host, call, 1));
        break;
    case kSetKeyFrameInterval:
        if (call.argumentCount >= 1)
            core.setKeyFrameInterval(rounded(host, call, 0));
        break;
    case kSetMotionLevel:
        if (call.argumentCount >= 1)
            core.setMotionLevel(rounded(host, call, 0), call.argumentCount >= 2 ? rounded(host, call, 1) : -1);
        break;
    case kSetLoopback:
        if (call.argumentCount >= 1)
            core.setLoopback(host.toBooleanValue(call.arguments[0]));
        break;
    default:
        break;
    }
}

} // namespace legacy
