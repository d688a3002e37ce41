#include "platform/host/audio/AudioSession.h"

#include <mutex>

namespace platform::at {

namespace {

std::mutex& sessionMutex()
{
    static std::mutex mutex;
    return mutex;
}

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

} // namespace

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

void AudioSession::record(const char* name, uint32_t value)
{
    calls_.push_back(std::string(name) + " " + fourCharText(value));
}

void AudioSession::initialize()
{
    std::lock_guard hold(sessionMutex());
    calls_.push_back("initialize");
}

void AudioSession::setInterruptionListener(AudioSessionInterruptionListener listener, void* clientData)
{
    std::lock_guard hold(sessionMutex());
    listener_ = listener;
    clientData_ = clientData;
}

void AudioSession::setActive(bool active)
{
    std::lock_guard hold(sessionMutex());
    active_ = active;
    record("active", active);
}

void AudioSession::setCategory(uint32_t category)
{
    std::lock_guard hold(sessionMutex());
    category_ = category;
    record("category", category);
}

void AudioSession::overrideRoute(uint32_t route)
{
    std::lock_guard hold(sessionMutex());
    record("route", route);
}

std::vector<std::string> AudioSession::calls() const
{
    std::lock_guard hold(sessionMutex());
    return calls_;
}

void AudioSession::reset()
{
    std::lock_guard hold(sessionMutex());
    calls_.clear();
    listener_ = nullptr;
    clientData_ = nullptr;
    category_ = 0;
    active_ = false;
}

void AudioSession::interrupt(uint32_t state)
{
    AudioSessionInterruptionListener listener;
    void* clientData;
    {
        std::lock_guard hold(sessionMutex());
        listener = listener_;
        clientData = clientData_;
    }
    if (listener)
        listener(clientData, state);
}

} // namespace platform::at
