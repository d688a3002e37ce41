#pragma once

#include "diagnostics/telemetry/TelemetryOutput.h"
#include "diagnostics/telemetry/TelemetryReader.h"
#include "diagnostics/telemetry/TelemetryValue.h"
#include "diagnostics/telemetry/TelemetryWriter.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace diag::testing {

// Collects what a writer hands on, write by write.
class CollectingSink final : public TelemetryByteSink
{
public:
    void write(const uint8_t* bytes, uint32_t length) override
    {
        writes.emplace_back(bytes, bytes + length);
        all.insert(all.end(), bytes, bytes + length);
    }
    std::vector<std::vector<uint8_t>> writes;
    std::vector<uint8_t> all;
};

// A writer whose bytes reach the sink at once.
struct EncodedStream {
    TelemetryCodecContext context;
    CollectingSink sink;
    TelemetryWriter writer {context, sink, TelemetryWriter::kMaximumLength};

    std::vector<uint8_t> take()
    {
        std::vector<uint8_t> bytes(writer.bufferedBytes(), writer.bufferedBytes() + writer.buffered());
        writer.discardBuffered();
        return bytes;
    }
};

std::vector<uint8_t> hexBytes(const std::string& hex);

// A random tree of every value kind, sharing some children and some strings.
TelemetryValue randomTree(std::mt19937& random, int depth);
// A typed object of one anonymous class holding the value, so that it travels as a message.
TelemetryValue wrapInObject(TelemetryValue value);
// A canonical text of the tree: equal trees give equal texts. Shared objects and cycles are
// printed by their first path.
std::string describe(const TelemetryValue& value);

} // namespace diag::testing
