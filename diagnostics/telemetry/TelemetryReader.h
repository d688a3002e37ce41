#pragma once

#include "diagnostics/telemetry/TelemetryInput.h"

#include <cstdint>
#include <vector>

namespace diag {

class TelemetrySerializable;

// Called when a feed fills the ring: the owner reads what is complete.
class TelemetryDataAvailable
{
public:
    virtual void dataAvailable() = 0;

protected:
    ~TelemetryDataAvailable() = default;
};

// The connection's input: received bytes wait in a ring until a whole message is there. An
// incomplete message rolls the tables and the position back; a message that does not fit grows
// the ring, up to a limit past which, like a corrupt stream, the reader turns fatal for good.
class TelemetryReader final : public TelemetryInput
{
public:
    static constexpr uint32_t kInitialCapacity = 1024;
    static constexpr uint32_t kMaximumCapacity = 1048576;

    TelemetryReader(TelemetryCodecContext& context, TelemetryDataAvailable* dataAvailable,
                    uint32_t capacity = kInitialCapacity);

    uint32_t read(uint8_t* destination, uint32_t length) override;
    uint32_t available() const override { return bytesAvailable_ - consumed_; }

    void feed(const uint8_t* bytes, uint32_t length);
    // The next complete top-level object (one reference for the caller), or null.
    TelemetrySerializable* readMessage();

    uint32_t capacity() const { return uint32_t(ring_.size()); }
    uint32_t bytesAvailable() const { return bytesAvailable_; }
    bool fatal() const { return fatal_; }

private:
    void grow();

    std::vector<uint8_t> ring_;
    uint32_t readPosition_ = 0;
    uint32_t writePosition_ = 0;
    uint32_t bytesAvailable_ = 0;
    // Bytes read by the message attempt under way, given back when it turns out incomplete.
    uint32_t consumed_ = 0;
    TelemetryDataAvailable* dataAvailable_;
    bool fatal_ = false;
};

} // namespace diag
