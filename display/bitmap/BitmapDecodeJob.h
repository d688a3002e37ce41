#pragma once

#include <atomic>
#include <cstdint>

namespace display {

class BitmapServices;
class SBitmapCore;

// The decode of one bitmap tag: begun and finished on the player thread, run on either thread.
class BitmapDecodeJob {
public:
    enum DecoderKind : int32_t { NoDecoder = 0, Gif = 1, Png = 2, Jpeg = 3, JpegXr = 4, CompressedTexture = 5, Lossless = 6 };

    BitmapDecodeJob(SBitmapCore& bitmap, BitmapServices& services);

    // Reads the tag's header and fields, and decodes a tables-sharing JPEG at once.
    void begin(bool headerOnly);
    void run();
    // Player thread: settles what the bitmap deferred, reports bad data, registers the pixels.
    void finish();

    bool badData() const { return badData_; }
    bool failed() const { return failed_; }
    int32_t decoderKind() const { return decoderKind_; }
    int32_t tagCode() const { return tagCode_; }

private:
    void runLossless();
    void runJpeg();
    void runImageCodec();
    // Loaded texture containers, drawn by the layer the services name.
    void runTextureImage();
    void readHeaderOnly();
    void decodeWithTables();
    void applyAlphaPlane();
    bool sizeAllowed(int32_t width, int32_t height) const;

    SBitmapCore& bitmap_;
    BitmapServices& services_;
    const uint8_t* body_ = nullptr;
    int32_t bodyLength_ = 0;
    const uint8_t* image_ = nullptr;
    int32_t imageLength_ = 0;
    const uint8_t* alpha_ = nullptr;
    int32_t alphaLength_ = 0;
    int32_t tagCode_ = -1;
    int32_t decoderKind_ = NoDecoder;
    uint16_t deblocking_ = 0;
    bool headerOnly_ = false;
    bool badData_ = false;
    bool failed_ = false;
};

// Decodes a reduced level (scale 2, 4 or 8) straight from the top bitmap's tag.
bool decodeReduced(SBitmapCore& level, SBitmapCore& top, int32_t scale);

// Told on the player thread when a background decode has finished.
class DecodeListener {
public:
    virtual ~DecodeListener() = default;
    virtual void contentReady(SBitmapCore& bitmap) = 0;
};

// A bitmap decode run on the player's background worker.
class BackgroundDecodeJob {
public:
    BackgroundDecodeJob(SBitmapCore& bitmap, BitmapServices& services, DecodeListener* listener);

    // Player thread, before the job is queued.
    void prepare();
    // Worker thread.
    void run();
    // Player thread, after run.
    void complete();
    // The worker shuts down: waits for a running decode and settles the bitmap.
    void cancel();
    // The job will never run.
    void abandon();
    // The loader was closed or reused: the decode and the completion are skipped.
    void markCancelled() { cancelled_.store(1); }
    bool cancelled() const { return cancelled_.load() != 0; }
    SBitmapCore& bitmap() const { return bitmap_; }

private:
    void endDecode();

    SBitmapCore& bitmap_;
    BitmapDecodeJob decode_;
    DecodeListener* listener_;
    std::atomic<int32_t> cancelled_{0};
};

// The player's background worker: owns the jobs it is given and calls run, then complete (or cancel
// or abandon), then deletes them.
class BackgroundDecodeQueue {
public:
    virtual ~BackgroundDecodeQueue() = default;
    virtual void enqueue(BackgroundDecodeJob* job) = 0;
};

// Starts decoding a loaded image in the background; null when the content type is not an image the
// loader decodes at load time, the bitmap has no tag, a decode is already pending or there is no worker.
BackgroundDecodeJob* startBackgroundDecode(BitmapServices& services, SBitmapCore& bitmap, int32_t contentTypeCode,
                                           DecodeListener* listener);

} // namespace display
