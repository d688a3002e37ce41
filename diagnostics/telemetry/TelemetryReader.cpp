#include "diagnostics/telemetry/TelemetryReader.h"

#include "diagnostics/telemetry/TelemetryOutput.h"
#include "diagnostics/telemetry/TelemetrySerializable.h"

#include <algorithm>
#include <cstring>

namespace diag {

TelemetryReader::TelemetryReader(TelemetryCodecContext& context, TelemetryDataAvailable* dataAvailable, uint32_t capacity)
    : TelemetryInput(context), ring_(capacity), dataAvailable_(dataAvailable)
{
}

uint32_t TelemetryReader::read(uint8_t* destination, uint32_t length)
{
    if (length > available())
        return 0;
    const uint32_t size = capacity();
    uint32_t position = (readPosition_ + consumed_) % size;
    const uint32_t first = std::min(length, size - position);
    std::memcpy(destination, ring_.data() + position, first);
    std::memcpy(destination + first, ring_.data(), length - first);
    consumed_ += length;
    return length;
}

void TelemetryReader::feed(const uint8_t* bytes, uint32_t length)
{
    while (length > 0 && !fatal_) {
        const uint32_t size = capacity();
        const uint32_t taken = std::min(length, size - bytesAvailable_);
        for (uint32_t i = 0; i < taken;) {
            const uint32_t chunk = std::min(taken - i, size - writePosition_);
            std::memcpy(ring_.data() + writePosition_, bytes + i, chunk);
            writePosition_ = (writePosition_ + chunk) % size;
            i += chunk;
        }
        bytesAvailable_ += taken;
        bytes += taken;
        length -= taken;
        if (length == 0)
            return;
        if (dataAvailable_)
            dataAvailable_->dataAvailable();
        if (bytesAvailable_ == capacity())
            fatal_ = true;
    }
}

void TelemetryReader::grow()
{
    if (capacity() >= kMaximumCapacity) {
        fatal_ = true;
        return;
    }
    std::vector<uint8_t> grown(size_t(capacity()) * 2);
    consumed_ = 0;
    read(grown.data(), bytesAvailable_);
    ring_.swap(grown);
    readPosition_ = 0;
    writePosition_ = bytesAvailable_;
    consumed_ = 0;
}

TelemetrySerializable* TelemetryReader::readMessage()
{
    TelemetryReadTables& tables = context().readTables();
    tables.checkpoint();
    TelemetrySerializable* message = nullptr;
    bool succeeded = false;
    while (!fatal_ && !message && available() > 0) {
        consumed_ = 0;
        uint8_t marker;
        TelemetryValue value;
        bool read = peekMarker(&marker);
        if (read && marker == TelemetryValue::kObject) {
            read = readValue(&value);
            if (read) {
                message = static_cast<TelemetrySerializable*>(value.asObject());
                message->addRef();
            }
        } else if (read) {
            read = skipValue();
        }
        if (error() == kMalformed || error() == kAllocation)
            fatal_ = true;
        forgetPeekedMarker();
        if (read) {
            succeeded = true;
            readPosition_ = (readPosition_ + consumed_) % capacity();
            bytesAvailable_ -= consumed_;
            tables.checkpoint();
        } else {
            tables.rollBack();
        }
        consumed_ = 0;
        tables.clearObjects();
        value = TelemetryValue();
        if (!read)
            break;
    }
    if (!succeeded && !fatal_ && bytesAvailable_ == capacity())
        grow();
    if (!fatal_)
        resetError();
    return message;
}

} // namespace diag
