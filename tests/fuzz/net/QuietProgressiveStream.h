#pragma once

// The stream side of a progressive source under a fuzz target: it takes and drops everything, and
// tells when the source has ended.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "net/stream/sources/ProgressiveStreamSource.h"
#include "tests/net/stream/sources/DroppingStream.h"

namespace fuzzing {

class QuietStream final : public net::sourcetest::DroppingStream {
public:
    bool sourceStatus(const char* code, const char*, const std::string&) override
    {
        const std::string status(code);
        ended = ended || status == "NetStream.Play.Stop" || status == "NetStream.Play.StreamNotFound" ||
                status == "NetStream.Play.FileStructureInvalid" || status == "NetStream.Play.NoSupportedTrackFound";
        return true;
    }
    bool ended = false;
};

inline void tickAwhile(net::ProgressiveStreamSource& source, QuietStream& stream)
{
    for (int i = 0; i < 40 && !stream.ended; ++i) {
        source.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The bytes arrive in pieces whose size the first byte picks; then a seek inside and one past the end.
inline void playInPieces(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    QuietStream stream;
    net::ProgressiveStreamSource source(stream, 11, std::string());
    source.open();
    for (size_t at = 0; at < size; at += piece)
        source.onData(data + at, int64_t(size - at < piece ? size - at : piece), 0);
    source.onData(nullptr, 0, 0);
    tickAwhile(source, stream);
    stream.ended = false;
    source.seek(500);
    tickAwhile(source, stream);
    source.seek(1 << 30);
    tickAwhile(source, stream);
}

} // namespace fuzzing
