#include "api/natives/media/MicrophoneInstance.h"

#include "api/natives/media/MicrophoneObject.h"
#include "api/natives/system/PlatformFactory.h"

#include "diagnostics/SettingsManager.h"
#include "display/DisplayObjectHandle.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "gc/HeldObject.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "media/microphone/MicrophoneCapture.h"
#include "media/sound/StreamAudioPlayer.h"
#include "media/sound/StreamMessage.h"
#include "player/ScriptPlayerHandle.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace api {

namespace {

// Packets waiting for the main thread: about 10 s of Nellymoser at 8 kHz.
constexpr size_t kMaxPendingPackets = 256;

// 0, 1 or 2: none, one, more.
int32_t countOf(size_t size)
{
    return int32_t(std::min<size_t>(size, 2));
}

} // namespace

MicrophoneInstance::MicrophoneInstance(player::CorePlayer& player, media::MicrophoneDevice& device, bool isDefault)
    : player_(player), device_(device), isDefault_(isDefault), object_(std::make_unique<gc::HeldObject>())
{
    device_.attach(this);
}

MicrophoneInstance::~MicrophoneInstance()
{
    device_.detach(this);
    device_.updateCapture(false);
    if (MicrophoneObject* object = this->object())
        object->detachInstance();
    object_->release();
    hasObject_ = false;
    // The capture thread has let go: nothing delivers to these any more.
    loopbacks_.clear();
    for (MicrophonePublisher* stream : std::exchange(streams_, {}))
        stream->microphoneGone();
}

MicrophoneObject* MicrophoneInstance::object() const
{
    return static_cast<MicrophoneObject*>(object_->get());
}

void MicrophoneInstance::setObject(MicrophoneObject* object)
{
    object_->hold(object);
    hasObject_ = object != nullptr;
}

media::SoundXform MicrophoneInstance::soundTransform()
{
    std::lock_guard hold(lock_);
    return soundTransform_;
}

void MicrophoneInstance::setSoundTransform(const media::SoundXform& transform)
{
    std::lock_guard hold(lock_);
    soundTransform_ = transform;
}

bool MicrophoneInstance::accessDenied()
{
    return player_.settings().deviceAccessDenied() != 0;
}

void MicrophoneInstance::addStream(MicrophonePublisher* stream)
{
    {
        std::lock_guard hold(lock_);
        if (std::find(streams_.begin(), streams_.end(), stream) != streams_.end())
            return;
        streams_.push_back(stream);
    }
    device_.updateCapture(false);
}

void MicrophoneInstance::removeStream(MicrophonePublisher* stream)
{
    {
        std::lock_guard hold(lock_);
        streams_.remove(stream);
    }
    device_.updateCapture(false);
}

MicrophoneInstance::Loopback::Loopback(display::ScriptPlayer* movie, media::SoundPlayer* sounds)
    : handle(movie->handle()), player(std::make_unique<media::StreamAudioPlayer>(sounds))
{
    ++handle->referenceCount;
}

MicrophoneInstance::Loopback::Loopback(display::SObject* clip, media::SoundPlayer* sounds)
    : clipHandle(display::DisplayObjectHandle::of(*clip)), player(std::make_unique<media::StreamAudioPlayer>(sounds))
{
    clipHandle->addReference();
}

MicrophoneInstance::Loopback::~Loopback()
{
    for (media::StreamMessage* message : pending)
        message->release();
    player.reset();
    if (handle)
        display::ScriptPlayer::releaseHandle(handle);
    if (clipHandle)
        clipHandle->release();
}

display::ScriptPlayer* MicrophoneInstance::Loopback::movie() const
{
    return handle ? handle->movie : nullptr;
}

display::SObject* MicrophoneInstance::Loopback::clip() const
{
    return clipHandle ? clipHandle->object : nullptr;
}

const display::ScriptThread* MicrophoneInstance::Loopback::timeline() const
{
    if (handle)
        return handle->movie;
    display::SObject* shown = clip();
    return shown ? shown->timeline : nullptr;
}

template <typename Match>
std::list<std::unique_ptr<MicrophoneInstance::Loopback>> MicrophoneInstance::takeWhere(Match match)
{
    std::list<std::unique_ptr<Loopback>> taken;
    for (auto it = loopbacks_.begin(); it != loopbacks_.end();) {
        auto next = std::next(it);
        if (match(**it))
            taken.splice(taken.end(), loopbacks_, it);
        it = next;
    }
    return taken;
}

template <typename Match>
void MicrophoneInstance::removeWhere(Match match)
{
    std::list<std::unique_ptr<Loopback>> removed;
    {
        std::lock_guard hold(lock_);
        removed = takeWhere(match);
    }
    if (removed.empty())
        return;
    device_.updateCapture(false);
    // The stream audio stops with its player, outside the lock the capture thread takes.
    removed.clear();
}

void MicrophoneInstance::addLoopback(display::ScriptPlayer* movie, media::SoundPlayer* sounds)
{
    if (!movie || hasLoopback(movie))
        return;
    auto added = std::make_unique<Loopback>(movie, sounds);
    std::list<std::unique_ptr<Loopback>> dropped;
    {
        std::lock_guard hold(lock_);
        dropped = takeWhere([](const Loopback& loopback) { return loopback.handle != nullptr; });
        loopbacks_.push_back(std::move(added));
    }
    device_.updateCapture(false);
}

void MicrophoneInstance::removeLoopback(display::ScriptPlayer* movie)
{
    removeWhere([movie](const Loopback& loopback) { return loopback.handle && loopback.movie() == movie; });
}

bool MicrophoneInstance::hasLoopback(display::ScriptPlayer* movie)
{
    std::lock_guard hold(lock_);
    return std::any_of(loopbacks_.begin(), loopbacks_.end(), [movie](const auto& loopback) { return loopback->handle && loopback->movie() == movie; });
}

void MicrophoneInstance::addClip(display::SObject* clip, media::SoundPlayer* sounds, bool hadSource, uint32_t startTime)
{
    if (!clip || hasClip(clip))
        return;
    auto added = std::make_unique<Loopback>(clip, sounds);
    if (!hadSource) {
        if (media::StreamMessage* start = media::StreamMessage::create(0)) {
            start->type = media::StreamMessage::kAudio;
            start->setTimestamp(startTime);
            added->player->push(start, clip->timeline, nullptr);
        }
    }
    {
        std::lock_guard hold(lock_);
        loopbacks_.push_back(std::move(added));
    }
    device_.updateCapture(false);
}

void MicrophoneInstance::removeClip(const display::SObject* clip)
{
    removeWhere([clip](const Loopback& loopback) { return loopback.clipHandle && loopback.clip() == clip; });
}

bool MicrophoneInstance::hasClip(const display::SObject* clip)
{
    std::lock_guard hold(lock_);
    return clip && std::any_of(loopbacks_.begin(), loopbacks_.end(), [clip](const auto& loopback) { return loopback->clip() == clip; });
}

void MicrophoneInstance::playLoopback()
{
    std::vector<std::pair<Loopback*, std::vector<media::StreamMessage*>>> due;
    {
        std::lock_guard hold(lock_);
        for (const std::unique_ptr<Loopback>& loopback : loopbacks_) {
            if (!loopback->pending.empty())
                due.emplace_back(loopback.get(), std::move(loopback->pending));
            loopback->pending.clear();
        }
    }
    // Only this thread removes loopbacks, so those taken stay while they play.
    for (auto& [loopback, messages] : due) {
        const display::ScriptThread* timeline = loopback->timeline();
        for (media::StreamMessage* message : messages) {
            if (timeline)
                loopback->player->push(message, timeline, nullptr);
            else
                message->release();
        }
    }
    // A movie that went away without unloading its content, or a clip removed, hears nothing more.
    removeWhere([](const Loopback& loopback) { return !loopback.timeline(); });
}

void MicrophoneInstance::sampleListenersChanged()
{
    MicrophoneObject* object = this->object();
    wantsSampleData_ = object && object->hasSampleDataListener() && !accessDenied();
    device_.updateCapture(false);
}

int32_t MicrophoneInstance::targetCount()
{
    if (accessDenied())
        return 0;
    std::lock_guard hold(lock_);
    return countOf(streams_.size()) + countOf(loopbacks_.size());
}

void MicrophoneInstance::deliver(media::StreamMessage* message, uint32_t timestamp)
{
    std::lock_guard hold(lock_);
    message->setTimestamp(timestamp);
    message->type = media::StreamMessage::kAudio;
    const bool empty = message->payloadSize() == 0;
    std::vector<MicrophonePublisher*> publishing;
    for (MicrophonePublisher* stream : streams_)
        if (stream->publishing())
            publishing.push_back(stream);
    // Publishing streams get the packet as coded; only the loopback copies carry the transform
    // for the player that plays them.
    for (size_t i = 0; i < publishing.size(); ++i) {
        const bool last = i + 1 == publishing.size() && loopbacks_.empty();
        media::StreamMessage* copy = last ? message : message->copy();
        if (!copy)
            continue;
        copy->setStreamId(publishing[i]->streamId());
        publishing[i]->publish(copy, empty ? -1 : int32_t(timestamp));
        if (last)
            return;
    }
    if (loopbacks_.empty()) {
        message->release();
        return;
    }
    if (hasObject_ && !empty) {
        const int32_t size = message->payloadSize();
        if (message->resizePayload(size + media::StreamAudioPlayer::kLoopbackTransformBytes)) {
            const int32_t values[5] = {soundTransform_.volume, soundTransform_.leftToLeft, soundTransform_.rightToLeft,
                                       soundTransform_.leftToRight, soundTransform_.rightToRight};
            std::memcpy(message->payload() + size, values, sizeof values);
            message->setStreamId(media::StreamAudioPlayer::kLoopbackStreamId);
        }
    }
    for (auto it = loopbacks_.begin(); it != loopbacks_.end(); ++it) {
        const bool last = std::next(it) == loopbacks_.end();
        media::StreamMessage* copy = last ? message : message->copy();
        if (!copy)
            continue;
        std::vector<media::StreamMessage*>& pending = (*it)->pending;
        // While the main thread does not come by (a paused player), the oldest packets go.
        if (pending.size() >= kMaxPendingPackets) {
            pending.front()->release();
            pending.erase(pending.begin());
        }
        pending.push_back(copy);
    }
}

void MicrophoneInstance::dispatchActivity()
{
    if (!activityPending_.exchange(false) || accessDenied())
        return;
    if (MicrophoneObject* object = this->object())
        object->dispatchActivityEvent(!device_.silent());
    else if (legacyObject_)
        player_.movieContent().legacyRuntime().callAsOwner(*legacyObject_, "onActivity", {legacy::ScriptAtom::makeBool(!device_.silent())});
}

void MicrophoneInstance::flushSampleData()
{
    MicrophoneObject* object = this->object();
    if (!wantsSampleData_ || !object || !object->hasSampleDataListener())
        return;
    int64_t total = 0;
    device_.takeSampleData(samples_, total);
    if (samples_.empty())
        return;
    vm::ByteArrayObject* data = object->sampleDataArray();
    data->bytes().clear();
    for (const int16_t sample : samples_)
        data->writeFloat(double(sample) / 32768.0);
    data->bytes().setPosition(0);
    const double position = double(total - int64_t(samples_.size()));
    samples_.clear();
    object->dispatchSampleDataEvent(position, data);
}

MicrophoneInstanceManager::MicrophoneInstanceManager(player::CorePlayer& player, media::MicrophoneManager& devices)
    : player_(player), devices_(devices)
{
}

MicrophoneInstanceManager::~MicrophoneInstanceManager()
{
    instances_.clear();
    deviceCount_ = -1;
}

MicrophoneInstanceManager& MicrophoneInstanceManager::of(player::CorePlayer& player)
{
    if (!player.microphones)
        player.microphones = std::make_unique<MicrophoneInstanceManager>(player, PlatformFactory::of(player).microphones());
    return static_cast<MicrophoneInstanceManager&>(*player.microphones);
}

double MicrophoneInstanceManager::defaultGain()
{
    return player_.settings().getInt("gain");
}

bool MicrophoneInstanceManager::defaultEchoSuppression()
{
    return player_.settings().getBool("echosuppression");
}

int32_t MicrophoneInstanceManager::deviceCount()
{
    if (deviceCount_ < 0)
        deviceCount_ = devices_.platform().count();
    return deviceCount_;
}

int32_t MicrophoneInstanceManager::defaultIndex()
{
    if (defaultIndex_ >= 0)
        return defaultIndex_;
    const std::u16string wanted = player_.settings().getString("defaultmicrophone");
    if (!wanted.empty()) {
        const std::string name = legacy::StringRep16::toUtf8(wanted);
        const int32_t count = deviceCount();
        for (int32_t index = 0; index < count; ++index) {
            if (devices_.platform().name(index) == name)
                return defaultIndex_ = index;
        }
    }
    return defaultIndex_ = devices_.platform().defaultIndex();
}

MicrophoneInstance* MicrophoneInstanceManager::get(int32_t index, const MicrophoneClass* owner)
{
    const bool isDefault = index == -1;
    if (isDefault)
        index = defaultIndex();
    for (Entry& entry : instances_) {
        MicrophoneInstance& instance = *entry.instance;
        if (entry.owner == owner && !instance.legacyObject() && instance.isDefault() == isDefault && instance.device().index() == index)
            return &instance;
    }
    return make(index, isDefault, owner);
}

MicrophoneInstance* MicrophoneInstanceManager::make(int32_t index, bool isDefault, const MicrophoneClass* owner)
{
    if (index < 0 || index >= deviceCount())
        return nullptr;
    media::MicrophoneDevice* device = devices_.findOrCreate(index, defaultGain(), defaultEchoSuppression());
    if (!device)
        return nullptr;
    instances_.push_front({std::make_unique<MicrophoneInstance>(player_, *device, isDefault), owner});
    return instances_.front().instance.get();
}

const MicrophoneClass* MicrophoneInstanceManager::ownerOf(const MicrophoneInstance* instance) const
{
    for (const Entry& entry : instances_) {
        if (entry.instance.get() == instance)
            return entry.owner;
    }
    return nullptr;
}

std::vector<std::string> MicrophoneInstanceManager::names()
{
    refresh();
    std::vector<std::string> list;
    for (int32_t index = 0; index < deviceCount(); ++index)
        list.push_back(nameForIndex(index));
    return list;
}

std::string MicrophoneInstanceManager::nameForIndex(int32_t index)
{
    return devices_.platform().name(index == -1 ? defaultIndex() : index);
}

void MicrophoneInstanceManager::refresh()
{
    for (std::unique_ptr<media::MicrophoneDevice>& gone : devices_.refresh(defaultGain(), defaultEchoSuppression())) {
        const bool used = std::any_of(instances_.begin(), instances_.end(),
                                      [&](const Entry& entry) { return &entry.instance->device() == gone.get(); });
        if (used)
            devices_.keep(std::move(gone));
    }
    deviceCount_ = devices_.platform().count();
    defaultIndex_ = -1;
}

void MicrophoneInstanceManager::releaseLoopback(display::ScriptPlayer* movie)
{
    for (Entry& entry : instances_)
        entry.instance->removeLoopback(movie);
}

void MicrophoneInstanceManager::poll()
{
    for (Entry& entry : instances_) {
        entry.instance->playLoopback();
        entry.instance->dispatchActivity();
        entry.instance->flushSampleData();
    }
}

} // namespace api
