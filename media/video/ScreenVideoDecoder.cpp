#include "media/video/ScreenVideoDecoder.h"

#include "codecs/BitmapSink.h"
#include "codecs/CodecMemory.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace media {

namespace {

constexpr uint32_t kDefaultPalette[128] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF, 0x330000, 0x660000, 0x990000, 0xCC0000, 0xFF0000,
    0x003300, 0x006600, 0x009900, 0x00CC00, 0x00FF00, 0x000033, 0x000066, 0x000099, 0x0000CC, 0x0000FF, 0x333300,
    0x666600, 0x999900, 0xCCCC00, 0xFFFF00, 0x003333, 0x006666, 0x009999, 0x00CCCC, 0x00FFFF, 0x330033, 0x660066,
    0x990099, 0xCC00CC, 0xFF00FF, 0xFFFF33, 0xFFFF66, 0xFFFF99, 0xFFFFCC, 0xFF33FF, 0xFF66FF, 0xFF99FF, 0xFFCCFF,
    0x33FFFF, 0x66FFFF, 0x99FFFF, 0xCCFFFF, 0xCCCC33, 0xCCCC66, 0xCCCC99, 0xCCCCFF, 0xCC33CC, 0xCC66CC, 0xCC99CC,
    0xCCFFCC, 0x33CCCC, 0x66CCCC, 0x99CCCC, 0xFFCCCC, 0x999933, 0x999966, 0x9999CC, 0x9999FF, 0x993399, 0x996699,
    0x99CC99, 0x99FF99, 0x339999, 0x669999, 0xCC9999, 0xFF9999, 0x666633, 0x666699, 0x6666CC, 0x6666FF, 0x663366,
    0x669966, 0x66CC66, 0x66FF66, 0x336666, 0x996666, 0xCC6666, 0xFF6666, 0x333366, 0x333399, 0x3333CC, 0x3333FF,
    0x336633, 0x339933, 0x33CC33, 0x33FF33, 0x663333, 0x993333, 0xCC3333, 0xFF3333, 0x003366, 0x336600, 0x660033,
    0x006633, 0x330066, 0x663300, 0x336699, 0x669933, 0x993366, 0x339966, 0x663399, 0x996633, 0x6699CC, 0x99CC66,
    0xCC6699, 0x66CC99, 0x9966CC, 0xCC9966, 0x99CCFF, 0xCCFF99, 0xFF99CC, 0x99FFCC, 0xCC99FF, 0xFFCC99, 0x111111,
    0x222222, 0x444444, 0x555555, 0xAAAAAA, 0xBBBBBB, 0xDDDDDD, 0xEEEEEE,
};

constexpr int32_t kMaxBlocks = (1 << 29) - 1;
// zlib's window: older priming bytes can never be referred to.
constexpr int32_t kWindow = 32768;

inline int32_t read16(const uint8_t* p)
{
    return p[0] << 8 | p[1];
}

} // namespace

ScreenBuffer::~ScreenBuffer()
{
    release();
}

bool ScreenBuffer::reserve(int32_t size)
{
    if (capacity >= size && data)
        return true;
    auto* grown = static_cast<uint8_t*>(codecs::systemAlloc(size_t(std::max(size, 1))));
    if (!grown)
        return false;
    if (data && length > 0)
        std::memcpy(grown, data, size_t(std::min(length, size)));
    codecs::systemFree(data);
    data = grown;
    capacity = size;
    return true;
}

bool ScreenBuffer::assign(const uint8_t* bytes, int32_t count)
{
    length = 0;
    if (!reserve(count))
        return false;
    std::memcpy(data, bytes, size_t(count));
    length = count;
    return true;
}

void ScreenBuffer::release()
{
    codecs::systemFree(data);
    data = nullptr;
    length = capacity = 0;
}

int32_t ceilDiv(int32_t a, int32_t b, int32_t* remainder)
{
    if (remainder)
        *remainder = a % b;
    return a / b + (a % b != 0 ? 1 : 0);
}

ScreenBlockGrid::ScreenBlockGrid() = default;

ScreenBlockGrid::~ScreenBlockGrid()
{
    freeBlocks();
    codecs::systemFree(colour15_);
    codecs::systemFree(palette_);
}

int ScreenBlockGrid::decompress(uint8_t* out, unsigned long* outLength, const uint8_t* in, unsigned long inLength)
{
    uLongf produced = *outLength;
    const int result = uncompress(out, &produced, in, inLength);
    *outLength = produced;
    return result == Z_OK ? 1 : 0;
}

void ScreenBlockGrid::freeBlocks()
{
    if (!blocks_)
        return;
    for (int64_t i = 0; i < int64_t(columns_) * rows_; ++i)
        delete blocks_[i];
    codecs::systemFree(blocks_);
    blocks_ = nullptr;
}

int32_t ScreenBlockGrid::blockCapacity(int32_t minimum) const
{
    return std::max(minimum, int32_t((int64_t(blockWidth_) * blockHeight_ * 312 / 100 + 64) & ~int64_t(15)));
}

bool ScreenBlockGrid::configure(int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight)
{
    if (blocks_ && width == width_ && height == height_ && blockWidth == blockWidth_ && blockHeight == blockHeight_)
        return true;
    scratch_.release();
    freeBlocks();
    width_ = width;
    height_ = height;
    blockWidth_ = blockWidth;
    blockHeight_ = blockHeight;
    scratchSize_ = blockCapacity(1024);
    int32_t lastWidth = 0, lastHeight = 0;
    columns_ = ceilDiv(width, blockWidth, &lastWidth);
    rows_ = ceilDiv(height, blockHeight, &lastHeight);
    const int64_t count = int64_t(columns_) * rows_;
    if (count > kMaxBlocks)
        codecs::abortObjectTooLarge();
    blocks_ = static_cast<ScreenBlock**>(codecs::systemAlloc(size_t(std::max<int64_t>(count, 1)) * sizeof(ScreenBlock*)));
    if (!blocks_) {
        columns_ = rows_ = 0;
        return false;
    }
    for (int32_t row = 0; row < rows_; ++row) {
        for (int32_t column = 0; column < columns_; ++column) {
            auto* block = new ScreenBlock;
            block->height = row == rows_ - 1 && lastHeight != 0 ? lastHeight : blockHeight;
            block->width = column == columns_ - 1 && lastWidth != 0 ? lastWidth : blockWidth;
            block->offset = (column * blockWidth + row * blockHeight * width) * 3;
            block->rowSize = width * 3;
            blocks_[row * columns_ + column] = block;
        }
    }
    return true;
}

ScreenBlock* ScreenBlockGrid::blockAt(int32_t row, int32_t column) const
{
    if (!blocks_ || row < 0 || row >= rows_ || column < 0 || column >= columns_)
        return nullptr;
    return blocks_[row * columns_ + column];
}

bool ScreenBlockGrid::ensureVersion2State()
{
    if (!scratch_.reserve(scratchSize_))
        return false;
    if (!colour15_) {
        colour15_ = static_cast<uint32_t*>(codecs::systemAlloc(32768 * sizeof(uint32_t), false));
        if (!colour15_)
            return false;
        for (uint32_t c = 0; c < 32768; ++c)
            colour15_[c] = ((c >> 10) & 31) << 19 | ((c >> 5) & 31) << 11 | (c & 31) << 3;
    }
    if (!palette_) {
        palette_ = static_cast<uint32_t*>(codecs::systemAlloc(sizeof kDefaultPalette, false));
        if (!palette_)
            return false;
        std::memcpy(palette_, kDefaultPalette, sizeof kDefaultPalette);
    }
    return true;
}

int32_t ScreenBlockGrid::decodeBlocks(const uint8_t* data, int32_t length, int32_t codecId)
{
    if (codecId != 6)
        return decodeList(data, length, 5, false);
    if (length < 6 || !ensureVersion2State())
        return -1;
    const uint8_t flags = data[5];
    int32_t at = 6;
    if (flags & 1) {
        if (length - at < 2)
            return -1;
        const int32_t size = read16(data + at);
        at += 2;
        if (size != 0 && size <= length - at) {
            uint8_t colours[400];
            unsigned long produced = sizeof colours;
            if (decompress(colours, &produced, data + at, size) && produced == 384) {
                for (int i = 0; i < 128; ++i)
                    palette_[i] = uint32_t(colours[i * 3]) << 16 | colours[i * 3 + 1] << 8 | colours[i * 3 + 2];
            }
            at += size;
        }
    }
    at = decodeList(data, length, at, true);
    if (at >= 0 && at < length && (flags & 2))
        at = decodeList(data, length, at, true);
    return at;
}

int32_t ScreenBlockGrid::decodeList(const uint8_t* data, int32_t length, int32_t at, bool version2)
{
    for (int32_t i = 0; i < rows_ * columns_; ++i) {
        if (length - at < 2)
            return -1;
        const int32_t size = read16(data + at);
        if (length - at < size + 2)
            return -1;
        at += 2;
        if (size > 0) {
            blocks_[i]->changed = true;
            if (!decodeBlock(*blocks_[i], data + at, size, version2))
                return -1;
        }
        at += size;
    }
    return at;
}

int32_t ScreenBlockGrid::convertPalette(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t capacity)
{
    if (int64_t(capacity) * 2 < int64_t(inLength) * 3)
        return 0;
    int32_t written = 0;
    for (int32_t i = 0; i < inLength && written + 3 <= capacity; ++i) {
        uint32_t colour;
        if (in[i] & 0x80) {
            if (i + 1 >= inLength)
                break;
            colour = colour15_[(in[i] & 0x7F) << 8 | in[i + 1]];
            ++i;
        } else {
            colour = palette_[in[i]];
        }
        out[written++] = uint8_t(colour);
        out[written++] = uint8_t(colour >> 8);
        out[written++] = uint8_t(colour >> 16);
    }
    return written;
}

bool ScreenBlockGrid::decodeBlock(ScreenBlock& block, const uint8_t* data, int32_t size, bool version2)
{
    if (!block.pixels.reserve(blockCapacity(256)))
        return false;
    if (!version2) {
        unsigned long produced = static_cast<unsigned long>(block.pixels.capacity);
        if (!decompress(block.pixels.data, &produced, data, size))
            return false;
        if (produced != 0)
            block.pixels.length = int32_t(produced);
        return true;
    }
    const uint8_t flags = data[0];
    int32_t header = 1;
    block.flags = flags;
    if (flags & 4) {
        if (size < 3)
            return false;
        block.rowStart = data[1];
        block.rowCount = data[2];
        header = 3;
    }
    if (flags & 7)
        return decodeStreamed(block, data + header, size - header);
    const int32_t depth = (flags >> 3) & 3;
    if (depth == 0) {
        unsigned long produced = static_cast<unsigned long>(block.pixels.capacity);
        if (!decompress(block.pixels.data, &produced, data + header, size - header))
            return false;
        block.pixels.length = int32_t(produced);
    } else {
        unsigned long produced = static_cast<unsigned long>(scratch_.capacity);
        if (!decompress(scratch_.data, &produced, data + header, size - header))
            return false;
        scratch_.length = int32_t(produced);
        block.storedRaw.assign(scratch_.data, scratch_.length);
        // Depths 1 and 3 have no conversion: the block keeps its pixels.
        if (depth == 2)
            block.pixels.length = convertPalette(scratch_.data, scratch_.length, block.pixels.data, block.pixels.capacity);
    }
    block.storedPixels.assign(block.pixels.data, block.pixels.length);
    return true;
}

bool ScreenBlockGrid::decodeStreamed(ScreenBlock& block, const uint8_t* data, int32_t size)
{
    const int32_t depth = (block.flags >> 3) & 3;
    const bool primed = block.flags & 1;
    z_stream z {};
    if ((primed ? inflateInit2(&z, -MAX_WBITS) : inflateInit(&z)) != Z_OK)
        return false;
    if (primed) {
        // Palette-coded data continues the palette-coded bytes the encoder kept, not their colours.
        const ScreenBuffer* prime = &block.storedPixels;
        if (depth != 0 && block.storedRaw.length > 0)
            prime = &block.storedRaw;
        if (prime->length == 0) {
            inflateEnd(&z);
            return false;
        }
        // A stored block carries at most 65535 bytes; only the window's worth can matter.
        const int32_t n = std::min(prime->length, kWindow);
        const uint8_t* bytes = prime->data + (prime->length - n);
        const uint8_t stored[5] = {0, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
        ScreenBuffer sink;
        if (!sink.reserve(n)) {
            inflateEnd(&z);
            return false;
        }
        z.next_out = sink.data;
        z.avail_out = uInt(n);
        z.next_in = const_cast<uint8_t*>(stored);
        z.avail_in = 5;
        inflate(&z, Z_NO_FLUSH);
        z.next_in = const_cast<uint8_t*>(bytes);
        z.avail_in = uInt(n);
        inflate(&z, Z_SYNC_FLUSH);
    }
    const int32_t rowBytes = block.width * 3;
    const int32_t blockBytes = rowBytes * block.height;
    int32_t rowStart = 0, copied = 0;
    if (block.flags & 4) {
        const ScreenBuffer& stored = block.storedPixels;
        auto copyRows = [&](int32_t from, int32_t to) {
            for (int32_t row = from; row < to; ++row) {
                const int32_t offset = row * rowBytes;
                if (offset + rowBytes <= stored.length && offset + rowBytes <= block.pixels.capacity) {
                    std::memcpy(block.pixels.data + offset, stored.data + offset, size_t(rowBytes));
                    copied += rowBytes;
                }
            }
        };
        if (block.rowCount == 0) {
            copyRows(0, block.height);
        } else {
            rowStart = std::min<int32_t>(block.rowStart, block.height);
            copyRows(0, rowStart);
            copyRows(std::min(rowStart + block.rowCount, block.height), block.height);
        }
    }
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uInt(size);
    const int32_t start = std::min(rowStart * rowBytes, block.pixels.capacity);
    const uLong before = z.total_out;
    if (depth == 0) {
        z.next_out = block.pixels.data + start;
        z.avail_out = uInt(block.pixels.capacity - start);
        const int result = inflate(&z, Z_SYNC_FLUSH);
        const int32_t produced = int32_t(z.total_out - before);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            std::memset(block.pixels.data + start, 0, size_t(std::min(blockBytes, block.pixels.capacity) - std::min(start, blockBytes)));
            block.pixels.length = copied;
        } else {
            block.pixels.length = copied + std::max(produced, 0);
        }
    } else {
        z.next_out = scratch_.data;
        z.avail_out = uInt(scratch_.capacity);
        inflate(&z, Z_FINISH);
        scratch_.length = int32_t(z.total_out - before);
        if (depth == 2)
            block.pixels.length =
                copied + convertPalette(scratch_.data, scratch_.length, block.pixels.data + start, block.pixels.capacity - start);
    }
    return inflateEnd(&z) == Z_OK;
}

void ScreenBlockGrid::draw(uint8_t* pixels, int32_t rowBytes)
{
    drawBlocks(pixels, rowBytes, true);
}

void ScreenBlockGrid::drawChanged(uint8_t* pixels, int32_t rowBytes)
{
    drawBlocks(pixels, rowBytes, false);
}

void ScreenBlockGrid::drawBlocks(uint8_t* pixels, int32_t rowBytes, bool all)
{
    for (int32_t row = rows_ - 1; row >= 0; --row) {
        const int32_t bottomLine = height_ - 1 - row * blockHeight_;
        for (int32_t column = 0; column < columns_; ++column) {
            ScreenBlock& block = *blocks_[row * columns_ + column];
            if (!all && !block.changed)
                continue;
            block.changed = false;
            const int32_t x0 = column * blockWidth_;
            const int32_t blockRowBytes = block.width * 3;
            for (int32_t j = 0; j < block.height; ++j) {
                auto* out = reinterpret_cast<uint32_t*>(pixels + int64_t(bottomLine - j) * rowBytes) + x0;
                const uint8_t* in = block.pixels.data ? block.pixels.data + int64_t(j) * blockRowBytes : nullptr;
                if (!in || (j + 1) * blockRowBytes > block.pixels.length) {
                    std::fill(out, out + block.width, 0xFF000000u);
                    continue;
                }
                for (int32_t x = 0; x < block.width; ++x, in += 3)
                    out[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
            }
        }
    }
}

ScreenVideoDecoder::ScreenVideoDecoder(VideoPlayerHost* player) : VideoDecoder(player)
{
    markGpuPathFailed();
}

int32_t ScreenVideoDecoder::codecIdAt(int32_t index) const
{
    return index == 0 ? 3 : index == 1 ? 6 : -1;
}

int32_t ScreenVideoDecoder::decodeMessage(VideoOutput* video, const uint8_t* payload, int32_t length, int32_t flags)
{
    return decodeScreenFrame(video, payload, length, flags);
}

int32_t ScreenVideoDecoder::decodeFrame(VideoOutput* video, const uint8_t* data, int32_t length)
{
    return decodeScreenFrame(video, data, length, 0);
}

bool ScreenVideoDecoder::isKeyFrame(VideoOutput*, const uint8_t* data, int32_t length)
{
    return length > 4 && (data[0] >> 4) == 1;
}

int32_t ScreenVideoDecoder::decodeScreenFrame(VideoOutput* video, const uint8_t* data, int32_t length, int32_t flags)
{
    if (!data || length <= 6 || data[0] <= 15)
        return 0;
    const int32_t width = read16(data + 1) & 0xFFF;
    const int32_t height = read16(data + 3) & 0xFFF;
    if (width == 0 || height == 0)
        return 0;
    if (!grid_.configure(width, height, ((data[1] >> 4) + 1) * 16, ((data[3] >> 4) + 1) * 16))
        return 0;
    if (grid_.decodeBlocks(data, length, data[0] & 15) < 0)
        return 0;
    if (video) {
        prepareOutput(video, width, height, false, false, 5);
        codecs::BitmapSink* bitmap = video->videoBitmap();
        if (!(flags & 1) && bitmap && bitmap->pixelFormat() != codecs::PixelFormat::Surface && bitmap->hasPixels()) {
            bitmap->lockBits(true);
            if (uint8_t* pixels = bitmap->pixels()) {
                // Unchanged blocks cost nothing while the bitmap still holds what the last draw left.
                if (pixels == drawnPixels_ && bitmap->rowBytes() == drawnRowBytes_ && outputBuilds() == drawnBuild_) {
                    grid_.drawChanged(pixels, bitmap->rowBytes());
                } else {
                    grid_.draw(pixels, bitmap->rowBytes());
                    drawnPixels_ = pixels;
                    drawnRowBytes_ = bitmap->rowBytes();
                    drawnBuild_ = outputBuilds();
                }
            }
            video->markBitmapChanged();
            bitmap->unlockBits();
        }
    }
    countFrame();
    return 1;
}

} // namespace media
