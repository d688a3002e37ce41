// A server's bytes in any packet sizes through the chunk reader, its notices answered by a chunk
// writer as on a connection: handshake, headers of every form, protocol control. Whatever arrives,
// the reader ends stopped or waiting, and every message it returns is whole.

#include "media/sound/StreamMessage.h"
#include "net/rtmp/ChunkReader.h"
#include "net/rtmp/ChunkWriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t packetSize = size_t(data[0]) * 16 + 1;
    ++data;
    --size;
    uint32_t now = 0;
    net::rtmp::ChunkReader reader([&now] { return now; });
    net::rtmp::ChunkWriter writer([&now] { return now; });
    reader.setSink(&writer);
    writer.setOutput([](const uint8_t*, size_t count) { return count; });
    size_t at = 0;
    size_t available = 0;
    reader.setInput([&](uint8_t* destination, size_t count, bool& more) {
        const size_t taken = std::min(count, available - at);
        std::memcpy(destination, data + at, taken);
        at += taken;
        more = at < available;
        return taken;
    });
    while (!reader.stopped()) {
        available = std::min(size, available + packetSize);
        bool more = false;
        while (media::StreamMessage* message = reader.nextMessage(more)) {
            if (message->payloadSize() < 0 || message->payloadSize() > 10485760)
                abort();
            message->release();
        }
        reader.acknowledge();
        now += 10;
        for (int i = 0; i < 4; ++i) {
            bool wrote = false;
            if (media::StreamMessage* sent = writer.writeNext(wrote))
                sent->release();
        }
        if (available == size && at == size)
            break;
    }
    return 0;
}
