#pragma once

#include "media/video/VideoDecoder.h"

#include <cstddef>
#include <cstdint>

namespace media {

// A buffer from the codecs' system allocator that only grows.
struct ScreenBuffer
{
    uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;

    ScreenBuffer() = default;
    ScreenBuffer(const ScreenBuffer&) = delete;
    ScreenBuffer& operator=(const ScreenBuffer&) = delete;
    ~ScreenBuffer();
    bool reserve(int32_t size);
    bool assign(const uint8_t* bytes, int32_t count);
    void release();
};

struct ScreenBlock
{
    ScreenBuffer pixels;
    // The last fully decoded 24-bit pixels and the last raw palette-coded data: what primed data
    // continues from.
    ScreenBuffer storedPixels;
    ScreenBuffer storedRaw;
    int32_t height = 0;
    int32_t width = 0;
    // Of the block in a packed bottom-up 24-bit picture.
    int32_t offset = 0;
    int32_t rowSize = 0;
    uint8_t flags = 0;
    uint8_t rowStart = 0;
    uint8_t rowCount = 0;
    // Its pixels changed since it was last drawn.
    bool changed = true;
};

// The picture of a screen-video stream as a grid of blocks, rows of blocks from the bottom up; each
// block keeps its pixels (B, G, R, bottom row first) until a frame brings new ones.
class ScreenBlockGrid
{
public:
    ScreenBlockGrid();
    virtual int decompress(uint8_t* out, unsigned long* outLength, const uint8_t* in, unsigned long inLength);
    virtual ~ScreenBlockGrid();
    ScreenBlockGrid(const ScreenBlockGrid&) = delete;
    ScreenBlockGrid& operator=(const ScreenBlockGrid&) = delete;

    bool configure(int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight);
    // Bytes consumed, or -1; blocks decoded before a failure keep their new pixels.
    int32_t decodeBlocks(const uint8_t* data, int32_t length, int32_t codecId);
    ScreenBlock* blockAt(int32_t row, int32_t column) const;

    int32_t imageWidth() const { return width_; }
    int32_t imageHeight() const { return height_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    int32_t blockWidth() const { return blockWidth_; }
    int32_t blockHeight() const { return blockHeight_; }
    const uint32_t* palette() const { return palette_; }

    // The whole picture into 32-bit rows, top row first; blocks without data are opaque black.
    void draw(uint8_t* pixels, int32_t rowBytes);
    // Only the blocks that changed since they were last drawn, into the rows the last draw filled.
    void drawChanged(uint8_t* pixels, int32_t rowBytes);

private:
    int32_t decodeList(const uint8_t* data, int32_t length, int32_t at, bool version2);
    bool decodeBlock(ScreenBlock& block, const uint8_t* data, int32_t size, bool version2);
    bool decodeStreamed(ScreenBlock& block, const uint8_t* data, int32_t size);
    int32_t convertPalette(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t capacity);
    int32_t blockCapacity(int32_t minimum) const;
    bool ensureVersion2State();
    void freeBlocks();
    void drawBlocks(uint8_t* pixels, int32_t rowBytes, bool all);

    uint32_t* colour15_ = nullptr;
    uint32_t* palette_ = nullptr;
    ScreenBuffer scratch_;
    int32_t scratchSize_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t blockWidth_ = 64;
    int32_t blockHeight_ = 64;
    ScreenBlock** blocks_ = nullptr;
};

// a / b rounded up; the remainder of the division goes to *remainder when given.
int32_t ceilDiv(int32_t a, int32_t b, int32_t* remainder);

// Screen video, codec 3 (version 1) and 6 (version 2): lossless zlib blocks, drawn through the video
// object's bitmap only.
class ScreenVideoDecoder final : public VideoDecoder
{
public:
    explicit ScreenVideoDecoder(VideoPlayerHost* player);

    int32_t codecIdAt(int32_t index) const override;
    int32_t decodeMessage(VideoOutput* video, const uint8_t* payload, int32_t length, int32_t flags) override;
    int32_t decodeFrame(VideoOutput* video, const uint8_t* data, int32_t length) override;
    bool isKeyFrame(VideoOutput* video, const uint8_t* data, int32_t length) override;
    const VideoFrameHandle* yuvSource() override { return nullptr; }

    // 1 when the frame was decoded; flags bit 0 leaves the bitmap undrawn.
    int32_t decodeScreenFrame(VideoOutput* video, const uint8_t* data, int32_t length, int32_t flags);
    const ScreenBlockGrid& grid() const { return grid_; }

private:
    ScreenBlockGrid grid_;
    // The bitmap the grid was last drawn into whole.
    const uint8_t* drawnPixels_ = nullptr;
    int32_t drawnRowBytes_ = 0;
    uint32_t drawnBuild_ = 0;
};

} // namespace media
