#pragma once

#include "media/microphone/MicrophoneCapture.h"
#include "platform/ios/devices/IOSMicrophone.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace platform::devicetest {

class NamedMicrophones;

// The device's microphone, telling whether its capture thread has dealt with every chunk gathered
// so far: the engine gathers the input inside a step of the clock, the thread works in real time.
class PacedMicrophone final : public media::MicrophoneCapture
{
public:
    PacedMicrophone(media::MicrophoneDevice& device, NamedMicrophones& owner);
    ~PacedMicrophone() override;

    bool read(int16_t* samples, bool& gotData, bool& flag) override
    {
        // The chunk the last read gave was dealt with before the loop came back for another.
        dealtWith_ = taken_;
        const bool going = capture_.read(samples, gotData, flag);
        if (gotData)
            ++taken_;
        return going;
    }
    bool start(int32_t bufferBytes) override { return started_ = capture_.start(bufferBytes); }
    void stop() override
    {
        started_ = false;
        capture_.stop();
    }
    float referenceLevel() const override { return capture_.referenceLevel(); }

    const media::MicrophoneDevice& device() const { return device_; }
    bool caughtUp() { return started_ && dealtWith_ == capture_.chunksGathered(); }

private:
    NamedMicrophones& owner_;
    IOSMicrophone capture_;
    uint64_t taken_ = 0;
    std::atomic<uint64_t> dealtWith_ {0};
    std::atomic<bool> started_ {false};
};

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
    media::MicrophoneCapture* makeCapture(media::MicrophoneDevice& device) override { return new PacedMicrophone(device, *this); }

    // Whether the device's capture runs and its thread has dealt with all its input so far.
    bool caughtUp(const media::MicrophoneDevice& device)
    {
        std::lock_guard hold(lock_);
        for (PacedMicrophone* capture : captures_) {
            if (&capture->device() == &device)
                return capture->caughtUp();
        }
        return false;
    }

private:
    friend class PacedMicrophone;

    std::mutex lock_;
    std::vector<std::string> names_;
    std::vector<PacedMicrophone*> captures_;
};

inline PacedMicrophone::PacedMicrophone(media::MicrophoneDevice& device, NamedMicrophones& owner)
    : MicrophoneCapture(device), owner_(owner), capture_(device)
{
    std::lock_guard hold(owner_.lock_);
    owner_.captures_.push_back(this);
}

inline PacedMicrophone::~PacedMicrophone()
{
    std::lock_guard hold(owner_.lock_);
    std::erase(owner_.captures_, this);
}

} // namespace platform::devicetest
