// A progressive stream's reader on arbitrary bytes: the container test, the FLV header and every
// tag, then a seek inside the index and one past it, with the bytes arriving in pieces whose
// sizes the first byte picks. Nothing may be read past the data.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "media/sound/StreamMessage.h"
#include "net/stream/sources/ProgressiveStreamSource.h"

namespace {

class QuietStream final : public net::ProgressiveSourceEngine {
public:
    bool sourceStatus(const char* code, const char*, const std::string&) override
    {
        ended = ended || std::string(code) == "NetStream.Play.Stop" || std::string(code) == "NetStream.Play.StreamNotFound";
        return true;
    }
    void closeForCacheFailure() override {}
    uint32_t bufferTimeMs() override { return 100; }
    bool queueFull() override { return false; }
    void queueMedia(media::StreamMessage* message) override { message->release(); }
    void queueData(media::StreamMessage* message) override { message->release(); }
    bool preloadData(media::StreamMessage* message) override
    {
        message->release();
        return true;
    }
    bool endInput() override { return true; }
    void startPlayingOut() override {}
    bool ended = false;
};

void tickAwhile(net::ProgressiveStreamSource& source, QuietStream& stream)
{
    for (int i = 0; i < 40 && !stream.ended; ++i) {
        source.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    QuietStream stream;
    net::ProgressiveStreamSource source(stream, 11, std::string());
    source.open();
    for (size_t at = 0; at < size; at += piece)
        source.onData(data + at, int64_t(std::min(piece, size - at)), 0);
    source.onData(nullptr, 0, 0);
    tickAwhile(source, stream);
    stream.ended = false;
    source.seek(500);
    tickAwhile(source, stream);
    source.seek(1 << 30);
    tickAwhile(source, stream);
    return 0;
}
