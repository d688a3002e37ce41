#pragma once

#include "media/microphone/MicrophoneCapture.h"
#include "platform/ios/devices/IOSMicrophone.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform::devicetest {

// Named inputs that all capture through the device's microphone, the first the default; inputs
// plugged in or out show in the next enumeration.
class NamedMicrophones final : public media::MicrophonePlatform
{
public:
    explicit NamedMicrophones(std::vector<std::string> names = {IOSMicrophoneManager::kName}) : names_(std::move(names)) {}
    void setNames(std::vector<std::string> names)
    {
        std::lock_guard hold(lock_);
        names_ = std::move(names);
    }

    int32_t defaultIndex() override
    {
        std::lock_guard hold(lock_);
        return names_.empty() ? -1 : 0;
    }
    std::string name(int32_t index) override
    {
        std::lock_guard hold(lock_);
        return index >= 0 && size_t(index) < names_.size() ? names_[size_t(index)] : std::string();
    }
    int32_t count() override
    {
        std::lock_guard hold(lock_);
        return int32_t(names_.size());
    }
    media::MicrophoneCapture* makeCapture(media::MicrophoneDevice& device) override { return new IOSMicrophone(device); }

private:
    std::mutex lock_;
    std::vector<std::string> names_;
};

} // namespace platform::devicetest
