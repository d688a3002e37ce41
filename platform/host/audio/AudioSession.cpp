#include "platform/host/audio/AudioSession.h"

#include "platform/host/core/DeviceProfile.h"

#include <mutex>

namespace platform::at {

namespace {

std::mutex& sessionMutex()
{
    static std::mutex mutex;
    return mutex;
}

constexpr const char* kHeadphoneRoute = "Headphone";

} // namespace

std::string fourCharText(uint32_t value)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((value >> shift) & 0xff);
        if (c < 0x20 || c > 0x7e)
            return std::to_string(value);
        text += c;
    }
    return text;
}

bool AudioRouteChange::number(const std::string& key, int32_t& value) const
{
    const auto found = numbers.find(key);
    if (found == numbers.end())
        return false;
    value = found->second;
    return true;
}

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

void AudioSession::record(const std::string& name, uint32_t value)
{
    calls_.push_back(name + " " + fourCharText(value));
}

OSStatus AudioSession::injectedFailure(const std::string& call)
{
    const auto found = failures_.find(call);
    if (found == failures_.end())
        return 0;
    const OSStatus status = found->second;
    failures_.erase(found);
    return status;
}

OSStatus AudioSession::initialize(AudioSessionInterruptionListener listener, void* clientData)
{
    std::lock_guard hold(sessionMutex());
    if (initialized_)
        return kAudioSessionAlreadyInitialized;
    calls_.push_back("initialize");
    if (const OSStatus failed = injectedFailure("initialize"))
        return failed;
    initialized_ = true;
    interruptionListener_ = listener;
    interruptionData_ = clientData;
    return 0;
}

OSStatus AudioSession::setActive(bool active)
{
    std::lock_guard hold(sessionMutex());
    record("active", active);
    active_ = active;
    return 0;
}

OSStatus AudioSession::setProperty(uint32_t property, uint32_t value)
{
    std::lock_guard hold(sessionMutex());
    const bool known = property == kAudioSessionProperty_AudioCategory
                    || property == kAudioSessionProperty_OverrideCategoryMixWithOthers
                    || property == kAudioSessionProperty_OverrideCategoryEnableBluetoothInput
                    || property == kAudioSessionProperty_OverrideAudioRoute;
    if (!known)
        return kAudioSessionUnsupportedPropertyError;
    record(fourCharText(property), value);
    if (const OSStatus failed = injectedFailure(fourCharText(property)))
        return failed;
    properties_[property] = value;
    return 0;
}

OSStatus AudioSession::getProperty(uint32_t property, uint32_t& value)
{
    std::lock_guard hold(sessionMutex());
    const auto found = properties_.find(property);
    value = found == properties_.end() ? 0 : found->second;
    return property == kAudioSessionProperty_AudioRoute ? kAudioSessionUnsupportedPropertyError : 0;
}

OSStatus AudioSession::getRoute(std::string& route)
{
    std::lock_guard hold(sessionMutex());
    route = routeFromProfile_ ? host::DeviceProfile::current().audioRoute : route_;
    return 0;
}

bool AudioSession::routeHasInputsOrOutputs()
{
    std::string route;
    getRoute(route);
    return !route.empty();
}

OSStatus AudioSession::addPropertyListener(uint32_t property, AudioSessionPropertyListener listener, void* clientData)
{
    std::lock_guard hold(sessionMutex());
    if (property != kAudioSessionProperty_AudioRouteChange)
        return kAudioSessionUnsupportedPropertyError;
    record("listen", property);
    if (const OSStatus failed = injectedFailure("listen"))
        return failed;
    routeListeners_.emplace_back(listener, clientData);
    return 0;
}

uint32_t AudioSession::category()
{
    std::lock_guard hold(sessionMutex());
    return properties_[kAudioSessionProperty_AudioCategory];
}

bool AudioSession::active()
{
    std::lock_guard hold(sessionMutex());
    return active_;
}

std::vector<std::string> AudioSession::calls()
{
    std::lock_guard hold(sessionMutex());
    return calls_;
}

void AudioSession::reset()
{
    std::lock_guard hold(sessionMutex());
    calls_.clear();
    failures_.clear();
    properties_.clear();
    interruptionListener_ = nullptr;
    interruptionData_ = nullptr;
    routeListeners_.clear();
    route_.clear();
    routeFromProfile_ = true;
    initialized_ = false;
    active_ = false;
}

void AudioSession::failNext(const std::string& call, OSStatus status)
{
    std::lock_guard hold(sessionMutex());
    failures_[call] = status;
}

void AudioSession::interrupt(uint32_t state)
{
    AudioSessionInterruptionListener listener;
    void* clientData;
    {
        std::lock_guard hold(sessionMutex());
        listener = interruptionListener_;
        clientData = interruptionData_;
    }
    if (listener)
        listener(clientData, state);
}

void AudioSession::plugHeadphones(bool plugged)
{
    std::vector<std::pair<AudioSessionPropertyListener, void*>> listeners;
    {
        std::lock_guard hold(sessionMutex());
        routeFromProfile_ = !plugged;
        route_ = plugged ? kHeadphoneRoute : "";
        listeners = routeListeners_;
    }
    AudioRouteChange change;
    change.numbers[kAudioSession_AudioRouteChangeKey_Reason] =
        plugged ? kAudioSessionRouteChangeReason_NewDeviceAvailable : kAudioSessionRouteChangeReason_OldDeviceUnavailable;
    for (const auto& [listener, clientData] : listeners)
        listener(clientData, kAudioSessionProperty_AudioRouteChange, &change);
}

} // namespace platform::at
