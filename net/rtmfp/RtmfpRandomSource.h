#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>

namespace net {

// A source of random bytes for the transport.
class RtmfpRandomInterface : public RtmfpObject {
public:
    virtual bool randomBytes(void* buffer, size_t count) = 0;
};

// Bytes from the random device: one read that must return every byte asked for.
class RtmfpDeviceRandom : public RtmfpRandomInterface {
public:
    RtmfpDeviceRandom();
    ~RtmfpDeviceRandom() override;
    bool randomBytes(void* buffer, size_t count) override;
    virtual bool isOpen() const { return fd_ >= 0; }

private:
    int32_t fd_ = -1;
};

// Used only when no random device opens: the platform's secure generator.
class RtmfpFallbackRandom : public RtmfpRandomInterface {
public:
    bool randomBytes(void* buffer, size_t count) override;
    virtual bool isOpen() const { return true; }
};

// What the rest of the library asks for random bytes; forwards to the device, or to the
// fallback when the device does not open, or to a source the application hands in.
class RtmfpRandomSource : public RtmfpObject {
public:
    RtmfpRandomSource();
    // Takes a reference to the application's source.
    explicit RtmfpRandomSource(RtmfpRandomInterface* inner);
    ~RtmfpRandomSource() override;
    virtual bool randomBytes(void* buffer, size_t count) { return inner_->randomBytes(buffer, count); }

private:
    RtmfpRandomInterface* inner_;
};

// The application's own secure random source (the script API's random bytes draw from it too).
class SystemRandomSource : public RtmfpRandomInterface {
public:
    enum Result : int {
        Filled = 0,
        NullBuffer = 1,
        SystemFailure = 2,
    };
    int fill(void* buffer, size_t count);
    bool randomBytes(void* buffer, size_t count) override { return fill(buffer, count) == Filled; }
};

SystemRandomSource* createSystemRandomSource();

} // namespace net
