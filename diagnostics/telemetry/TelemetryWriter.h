#pragma once

#include "diagnostics/telemetry/TelemetryOutput.h"

#include <cstdint>
#include <vector>

namespace diag {

// Where the writer's bytes go once its buffer overflows or is flushed.
class TelemetryByteSink
{
public:
    virtual void write(const uint8_t* bytes, uint32_t length) = 0;

protected:
    ~TelemetryByteSink() = default;
};

// The connection's output: a buffer in front of the byte sink.
class TelemetryWriter final : public TelemetryOutput
{
public:
    static constexpr uint32_t kInitialLength = 1024;
    static constexpr uint32_t kMinimumLength = 256;
    static constexpr uint32_t kMaximumLength = 1048576;

    TelemetryWriter(TelemetryCodecContext& context, TelemetryByteSink& sink, uint32_t capacity = kInitialLength);

    void write(const uint8_t* bytes, uint32_t length) override;
    // The effective capacity is the length kept within 256..1048576 bytes.
    void setRequestedLength(uint32_t length);

    uint32_t capacity() const { return uint32_t(buffer_.size()); }
    // The values fill the free space of the buffer directly (the output's window).
    uint32_t buffered() const { return uint32_t(cursor_ - buffer_.data()); }
    uint32_t requestedLength() const { return requestedLength_; }
    const uint8_t* bufferedBytes() const { return buffer_.data(); }
    void discardBuffered() { cursor_ = buffer_.data(); }

private:
    void setBuffered(uint32_t count);

    TelemetryByteSink& sink_;
    std::vector<uint8_t> buffer_;
    uint32_t requestedLength_ = kInitialLength;
};

} // namespace diag
