#include "diagnostics/telemetry/TelemetryWriter.h"

#include <algorithm>
#include <cstring>

namespace diag {

TelemetryWriter::TelemetryWriter(TelemetryCodecContext& context, TelemetryByteSink& sink, uint32_t capacity)
    : TelemetryOutput(context), sink_(sink), buffer_(capacity)
{
    setBuffered(0);
}

void TelemetryWriter::setBuffered(uint32_t count)
{
    cursor_ = buffer_.data() + count;
    limit_ = buffer_.data() + buffer_.size();
}

void TelemetryWriter::write(const uint8_t* bytes, uint32_t length)
{
    if (capacity() - buffered() >= length) {
        if (length != 0)
            std::memcpy(cursor_, bytes, length);
        cursor_ += length;
        return;
    }
    if (buffered() > 0) {
        sink_.write(buffer_.data(), buffered());
        discardBuffered();
    }
    if (length > capacity()) {
        sink_.write(bytes, length);
        return;
    }
    std::memcpy(buffer_.data(), bytes, length);
    setBuffered(length);
}

void TelemetryWriter::setRequestedLength(uint32_t length)
{
    requestedLength_ = length;
    const uint32_t effective = std::clamp(length, kMinimumLength, kMaximumLength);
    if (effective == capacity())
        return;
    uint32_t kept = buffered();
    if (kept != 0 && kept >= effective) {
        sink_.write(buffer_.data(), kept);
        kept = 0;
    }
    std::vector<uint8_t> resized(effective);
    std::memcpy(resized.data(), buffer_.data(), kept);
    buffer_.swap(resized);
    setBuffered(kept);
}

} // namespace diag
