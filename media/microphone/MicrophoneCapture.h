#pragma once

#include <cstdint>
#include <string>

namespace media {

class MicrophoneDevice;

// The platform's capture of one microphone: packets of 16-bit samples of the size start asked for.
class MicrophoneCapture
{
public:
    explicit MicrophoneCapture(MicrophoneDevice& device) : device_(device) {}
    virtual ~MicrophoneCapture() = default;

    // The next packet when one is ready (gotData), else after a short wait that a packet coming
    // ends (gotData false either way); false once the capture thread is to end.
    virtual bool read(int16_t* samples, bool& gotData, bool& flag) = 0;
    virtual bool start(int32_t bufferBytes) = 0;
    virtual void stop() = 0;
    // The mean amplitude that counts as full activity.
    virtual float referenceLevel() const = 0;

protected:
    MicrophoneDevice& device_;
};

// What the platform tells of its microphones.
class MicrophonePlatform
{
public:
    virtual ~MicrophonePlatform() = default;
    virtual int32_t defaultIndex() = 0;
    virtual std::string name(int32_t index) = 0;
    virtual int32_t count() = 0;
    virtual MicrophoneCapture* makeCapture(MicrophoneDevice& device) = 0;
};

} // namespace media
