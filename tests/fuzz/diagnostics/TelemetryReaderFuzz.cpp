// Tool-side bytes in chunks of fuzzed sizes into the connection's reader, which decodes what is
// complete after each chunk, as the connection does when the socket delivers.
#include "diagnostics/telemetry/TelemetryOutput.h"
#include "diagnostics/telemetry/TelemetryReader.h"
#include "diagnostics/telemetry/TelemetryRecords.h"
#include "diagnostics/telemetry/TelemetryWriter.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Sink final : diag::TelemetryByteSink {
    void write(const uint8_t*, uint32_t) override {}
};

struct Decoder final : diag::TelemetryDataAvailable {
    diag::TelemetryCodecContext context;
    diag::TelemetryReader reader {context, this};
    Sink sink;
    diag::TelemetryWriter writer {context, sink};

    void dataAvailable() override { drain(); }
    void drain()
    {
        while (diag::TelemetrySerializable* message = reader.readMessage()) {
            // Writing back walks every decoded value, cycles included.
            writer.writeObject(message);
            message->release();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Decoder decoder;
    decoder.context.classRegistry().add(&diag::TelemetryRecordTraits::request());
    // The first byte seeds the chunk sizes.
    uint32_t seed = data[0];
    ++data;
    --size;
    while (size > 0) {
        seed = seed * 1103515245u + 12345u;
        const size_t chunk = std::min<size_t>(size, 1 + (seed >> 16) % 257);
        decoder.reader.feed(data, uint32_t(chunk));
        decoder.drain();
        data += chunk;
        size -= chunk;
    }
    return 0;
}
