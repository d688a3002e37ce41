#pragma once

#include <cstdint>
#include <string>

namespace net::stream {

// Messages decoded (or frames presented) between two player-clock readings.
struct DecodeWindow
{
    uint32_t count = 0;
    double bytes = 0;
    uint32_t first = 0;
    uint32_t last = 0;

    void add(uint32_t clock, uint32_t size)
    {
        first = count++ == 0 ? clock : first;
        bytes += size;
        last = clock;
    }

    // Per second with two decimals; 0 for a window of a second or less.
    double rate() const;
    // Kilobits per second; 0 (no field) for a window of a second or less or no bytes.
    uint32_t kilobits() const;
};

// How a stream played, as its engine kept count.
struct StreamQualityFigures
{
    bool decodedVideo = false;
    int32_t videoStartTime = -1;
    DecodeWindow video;
    DecodeWindow audio;
    DecodeWindow rendered;
    double cpuSum = 0;
    double memorySum = 0;
    int32_t usageSamples = 0;
    double fpsSum = 0;
    int32_t fpsSamples = 0;
    uint32_t droppedFrames = 0;
    int32_t videoCodec = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t renderPath = 1;
    bool renderThroughGpu = false;
    std::string url;
};

// The line a closing stream writes to the player's log; empty when no frame rate was sampled.
std::string streamQualityLine(const StreamQualityFigures& figures);

} // namespace net::stream
