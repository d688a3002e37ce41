#pragma once

#include "net/stream/MediaComponent.h"
#include "net/stream/PlanarFrame.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace net::stream {

// Where a stream's decoders get the images they hand to presentation, and where the images go
// back: a pool, so that a playing stream allocates its pictures once. Decoding threads take and
// give back; the player thread gives back the frames it showed.
class StreamVideoSink
{
public:
    StreamVideoSink() = default;
    virtual ~StreamVideoSink();
    StreamVideoSink(const StreamVideoSink&) = delete;
    StreamVideoSink& operator=(const StreamVideoSink&) = delete;

    // The newest pooled planes, or new ones; null when memory runs out.
    PlanarFrame* takePlanarFrame();
    // A 32-bit picture of the size, top row first; null when memory runs out.
    FrameBitmap* takeBitmap(int32_t width, int32_t height);
    // Pools the record's images and zeroes it.
    void releaseFrameImages(FrameRecord& frame);

    // The platform's decoder for the codecs (codec2 kNoMedia for none); null where the platform
    // decodes none of them, as on Linux.
    virtual MediaComponent* createHardwareDecoder(int32_t codec, int32_t codec2);

    // Images handed out and not given back, for tests and statistics.
    int32_t outstanding() const;

private:

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<PlanarFrame>> planarPool_;
    std::vector<FrameBitmap*> bitmapPool_;
    int32_t outstanding_ = 0;
};

} // namespace net::stream
