#pragma once

// The stream side of a progressive source as its tests, benchmarks and fuzz targets need it: a
// stream with room for everything, which drops every message and ignores every status. Each
// overrides what it watches.
#include "media/sound/StreamMessage.h"
#include "net/stream/sources/ProgressiveStreamSource.h"

#include <cstdint>
#include <string>

namespace net::sourcetest {

class DroppingStream : public ProgressiveSourceEngine {
public:
    bool sourceStatus(const char*, const char*, const std::string&) override { return true; }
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
};

} // namespace net::sourcetest
