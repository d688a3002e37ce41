#include "diagnostics/telemetry/TelemetryWriter.h"

#include <algorithm>
#include <cstring>

namespace diag {

TelemetryWriter::TelemetryWriter(TelemetryCodecContext& context, TelemetryByteSink& sink, uint32_t capacity)
    : TelemetryOutput(context), sink_(sink), buffer_(capacity)
{
}

void TelemetryWriter::write(const uint8_t* bytes, uint32_t length)
{
    if (capacity() - buffered_ >= length) {
        std::memcpy(buffer_.data() + buffered_, bytes, length);
        buffered_ += length;
        return;
    }
    if (buffered_ > 0) {
        sink_.write(buffer_.data(), buffered_);
        buffered_ = 0;
    }
    if (length > capacity()) {
        sink_.write(bytes, length);
        return;
    }
    std::memcpy(buffer_.data(), bytes, length);
    buffered_ = length;
}

void TelemetryWriter::setRequestedLength(uint32_t length)
{
    requestedLength_ = length;
    const uint32_t effective = std::clamp(length, kMinimumLength, kMaximumLength);
    if (effective == capacity())
        return;
    if (buffered_ != 0 && buffered_ >= effective) {
        sink_.write(buffer_.data(), buffered_);
        buffered_ = 0;
    }
    std::vector<uint8_t> resized(effective);
    std::memcpy(resized.data(), buffer_.data(), buffered_);
    buffer_.swap(resized);
}

void TelemetryWriter::endTopLevelValue() { context().writeTables().clearObjects(); }

} // namespace diag
