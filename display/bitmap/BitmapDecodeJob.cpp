#include "display/bitmap/BitmapDecodeJob.h"

#include "codecs/MemoryReader.h"
#include "codecs/PlayerRules.h"
#include "codecs/gif/GifDecoder.h"
#include "codecs/jpeg/JpegDecoder.h"
#include "codecs/png/PngDecoder.h"
#include "display/ReaderBuffer.h"
#include "display/SwfReader.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/TextureImages.h"
#include "display/bitmap/BitmapServices.h"
#include "display/bitmap/LevelReduction.h"
#include "display/bitmap/SBitmapCore.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace display {

namespace {

constexpr int32_t losslessCode = 20;
constexpr int32_t losslessAlphaCode = 36;
constexpr int32_t jpegTablesCode = 6;
constexpr int32_t jpegCode = 21;
constexpr int32_t jpegAlphaCode = 35;
constexpr int32_t jpegDeblockCode = 90;
constexpr int64_t maxTagLength = 0x1FFFFFFF;

// Little-endian reads over a tag body; a read past the end yields zeros and marks the tag truncated.
struct TagCursor {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    int32_t position = 0;
    bool truncated = false;

    uint32_t read(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            if (position < length)
                value |= uint32_t(data[position]) << (8 * i);
            else
                truncated = true;
            ++position;
        }
        return value;
    }
    const uint8_t* here() const { return data + std::min(position, length); }
    int32_t left() const { return std::max(length - position, 0); }
};

// The tag of a bitmap: its code and body, bounded by the bytes the movie holds.
struct BitmapTag {
    int32_t code = -1;
    TagCursor body;
};

bool openTag(const BitmapTagSource& source, BitmapTag& tag)
{
    if (!source.data || !source.data->data() || source.tagPosition < 0)
        return false;
    const int64_t held = std::min<int64_t>(source.tagLength, int64_t(source.data->length()) - source.tagPosition);
    if (held < 2)
        return false;
    TagCursor header{source.data->data() + source.tagPosition, int32_t(held), 0, false};
    const uint32_t word = header.read(2);
    int64_t length = word & 0x3F;
    if (length == 0x3F)
        length = header.read(4);
    if (header.truncated || length > maxTagLength)
        return false;
    tag.code = int32_t(word >> 6);
    const int32_t available = int32_t(held) - header.position;
    tag.body = {header.data + header.position, int32_t(std::min<int64_t>(length, available)), 0, length > available};
    return true;
}

// Inflates a zlib stream a piece at a time. A stream that ends early leaves the rest of a piece zero.
class ZlibPieces {
public:
    ZlibPieces(const uint8_t* data, int32_t length)
    {
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = uInt(std::max(length, 0));
        ok_ = inflateInit2(&stream_, 15) == Z_OK;
        started_ = ok_;
    }
    ~ZlibPieces()
    {
        if (started_)
            inflateEnd(&stream_);
    }
    ZlibPieces(const ZlibPieces&) = delete;
    ZlibPieces& operator=(const ZlibPieces&) = delete;

    // False on a stream error.
    bool read(uint8_t* out, int32_t count)
    {
        std::memset(out, 0, std::size_t(count));
        if (!ok_ || ended_)
            return ok_;
        stream_.next_out = out;
        stream_.avail_out = uInt(count);
        while (stream_.avail_out > 0) {
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (result == Z_BUF_ERROR && stream_.avail_in == 0)
                break;
            if (result != Z_OK) {
                ok_ = false;
                break;
            }
        }
        return ok_;
    }

private:
    z_stream stream_{};
    bool ok_ = false;
    bool started_ = false;
    bool ended_ = false;
};

// Lossless tags store 32-bit pixels as alpha, red, green, blue and 16-bit pixels big-endian.
void swapLosslessRow(uint8_t* row, int32_t rowBytes, int32_t format)
{
    if (format == SBitmapCore::Premultiplied32) {
        for (int32_t i = 0; i + 3 < rowBytes; i += 4) {
            std::swap(row[i], row[i + 3]);
            std::swap(row[i + 1], row[i + 2]);
        }
    } else if (format == SBitmapCore::Rgb555) {
        for (int32_t i = 0; i + 1 < rowBytes; i += 2)
            std::swap(row[i], row[i + 1]);
    }
}

struct LosslessHeader {
    int32_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t colorCount = 0;
};

LosslessHeader readLosslessHeader(TagCursor& body)
{
    LosslessHeader header;
    header.format = int32_t(body.read(1));
    header.width = int32_t(body.read(2));
    header.height = int32_t(body.read(2));
    if (header.format <= SBitmapCore::Indexed8)
        header.colorCount = int32_t(body.read(1)) + 1;
    return header;
}

// The colour table at the start of the stream: 3 bytes an entry without alpha, 4 with.
bool readLosslessTable(ZlibPieces& stream, int32_t count, bool withAlpha, codecs::ColorTable& table)
{
    const int32_t entryBytes = withAlpha ? 4 : 3;
    uint8_t bytes[256 * 4];
    if (!stream.read(bytes, count * entryBytes))
        return false;
    table.count = count;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + i * entryBytes;
        const uint32_t alpha = withAlpha ? e[3] : 0xFF;
        table.entries[i] = (alpha << 24) | (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2];
    }
    return true;
}

// A row of a lossless tag widened to premultiplied words.
void losslessRowWords(const uint8_t* row, int32_t format, int32_t width, const codecs::ColorTable& table, uint32_t* out)
{
    for (int32_t x = 0; x < width; ++x) {
        if (format == SBitmapCore::Indexed8) {
            out[x] = table.entries[row[x]];
        } else if (format == SBitmapCore::Rgb555) {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            out[x] = SBitmapCore::expand555(v).packed();
        } else {
            std::memcpy(out + x, row + 4 * x, 4);
        }
    }
}

// Lowers each colour byte to the alpha byte and stores it, as premultiplied pixels require.
void applyAlphaRow(uint8_t* pixels, const uint8_t* alpha, int32_t width)
{
    for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = pixels + 4 * x;
        const uint8_t a = alpha[x];
        p[0] = std::min(p[0], a);
        p[1] = std::min(p[1], a);
        p[2] = std::min(p[2], a);
        p[3] = a;
    }
}

bool sizeAllowedBy(BitmapServices& services, int32_t width, int32_t height)
{
    return width > 0 && height > 0 && services.decoderRules().isBitmapSizeAllowed(width, height);
}

} // namespace

BitmapDecodeJob::BitmapDecodeJob(SBitmapCore& bitmap, BitmapServices& services) : bitmap_(bitmap), services_(services) {}

bool BitmapDecodeJob::sizeAllowed(int32_t width, int32_t height) const
{
    return sizeAllowedBy(services_, width, height);
}

void BitmapDecodeJob::begin(bool headerOnly)
{
    headerOnly_ = headerOnly;
    if (!bitmap_.cacheItem_)
        bitmap_.cacheItem_ = std::make_unique<TagDecodeItem>(services_, bitmap_);
    else if (!headerOnly)
        bitmap_.cacheItem_->touch();
    if (bitmap_.pixels_ || bitmap_.surfaceBacked_)
        return;
    bitmap_.releasePixels(false);
    BitmapTag tag;
    if (!openTag(bitmap_.source_, tag)) {
        badData_ = bitmap_.hasTagSource();
        failed_ = true;
        return;
    }
    tagCode_ = tag.code;
    TagCursor body = tag.body;
    body.read(2);
    switch (tagCode_) {
    case jpegTablesCode:
        decoderKind_ = Jpeg;
        image_ = body.here();
        imageLength_ = body.left();
        break;
    case losslessCode:
    case losslessAlphaCode:
        decoderKind_ = Lossless;
        body_ = body.here();
        bodyLength_ = body.left();
        break;
    case jpegCode:
    case jpegAlphaCode:
    case jpegDeblockCode: {
        uint32_t length = uint32_t(body.left());
        if (tagCode_ != jpegCode)
            length = body.read(4);
        if (tagCode_ == jpegDeblockCode)
            deblocking_ = uint16_t(body.read(2));
        if ((length & 0x80000000u) || int64_t(length) > body.left()) {
            badData_ = failed_ = true;
            return;
        }
        image_ = body.here();
        imageLength_ = int32_t(length);
        alpha_ = image_ + imageLength_;
        alphaLength_ = tagCode_ == jpegCode ? 0 : body.left() - imageLength_;
        if (SwfReader::isPng(image_, imageLength_))
            decoderKind_ = Png;
        else if (SwfReader::isGif(image_, imageLength_))
            decoderKind_ = Gif;
        else if (SwfReader::isJpegXr(image_, imageLength_))
            decoderKind_ = JpegXr;
        else if (SwfReader::isQtf(image_, imageLength_))
            decoderKind_ = CompressedTexture;
        else
            decoderKind_ = Jpeg;
        break;
    }
    default:
        failed_ = true;
        return;
    }
    if (tag.body.truncated)
        badData_ = true;
}

void BitmapDecodeJob::run()
{
    if (failed_)
        return;
    switch (decoderKind_) {
    case Lossless: runLossless(); break;
    case Jpeg: runJpeg(); break;
    case Png:
    case Gif: runImageCodec(); break;
    case CompressedTexture: runTextureImage(); break;
    case JpegXr:
        // No decoder for these here: the bitmap stays empty.
        failed_ = true;
        break;
    default: break;
    }
}

void BitmapDecodeJob::runLossless()
{
    TagCursor body{body_, bodyLength_, 0, false};
    const LosslessHeader header = readLosslessHeader(body);
    if (header.format >= SBitmapCore::formatCount) {
        failed_ = true;
        return;
    }
    // Sizes the player refuses are not described either: levels and caches never size themselves by them.
    if (header.format != SBitmapCore::External && !sizeAllowed(header.width, header.height)) {
        failed_ = true;
        return;
    }
    if (headerOnly_) {
        bitmap_.describe(codecs::PixelFormat(header.format), header.width, header.height,
                         SBitmapCore::rowBytesFor(header.format, header.width));
        bitmap_.hasAlpha_ = tagCode_ == losslessAlphaCode;
        return;
    }
    if (header.format == SBitmapCore::External)
        return;
    ZlibPieces stream(body.here(), body.left());
    codecs::ColorTable table;
    const bool indexed = header.format <= SBitmapCore::Indexed8;
    if (indexed && !readLosslessTable(stream, header.colorCount, tagCode_ == losslessAlphaCode, table)) {
        failed_ = true;
        return;
    }
    if (!bitmap_.createPixels(header.format, header.width, header.height, indexed ? &table : nullptr, false,
                              bitmap_.noMips_)) {
        failed_ = true;
        return;
    }
    bitmap_.hasAlpha_ = tagCode_ == losslessAlphaCode;
    uint8_t* base = bitmap_.pixels_.get();
    const int32_t rowBytes = bitmap_.rowBytes_;
    for (int32_t y = 0; y < header.height && !failed_; ++y) {
        uint8_t* row = base + std::size_t(y) * std::size_t(rowBytes);
        failed_ = !stream.read(row, rowBytes);
        swapLosslessRow(row, rowBytes, header.format);
    }
}

void BitmapDecodeJob::runJpeg()
{
    const BitmapTagSource& source = bitmap_.source_;
    const bool sharedTables = tagCode_ == jpegTablesCode;
    if (sharedTables && source.tablesLength < 0) {
        failed_ = true;
        return;
    }
    codecs::JpegDecoder decoder;
    codecs::MemoryReader imageReader(image_, imageLength_);
    bool opened;
    if (sharedTables) {
        const int64_t held = int64_t(source.data->length()) - source.tablesPosition;
        const int32_t length = int32_t(std::clamp<int64_t>(source.tablesLength, 0, std::max<int64_t>(held, 0)));
        codecs::MemoryReader tablesReader(source.data->data() + source.tablesPosition, length);
        opened = decoder.open(tablesReader, nullptr);
        decoder.setReader(imageReader);
    } else {
        opened = decoder.open(imageReader, nullptr);
    }
    if (!opened || !decoder.setupBitmap(bitmap_)) {
        badData_ = failed_ = true;
        return;
    }
    if (!sizeAllowed(bitmap_.width_, bitmap_.height_)) {
        bitmap_.describe(codecs::PixelFormat::Argb32, 0, 0, 0);
        failed_ = true;
        return;
    }
    if (headerOnly_) {
        bitmap_.hasAlpha_ = tagCode_ == jpegAlphaCode || (tagCode_ == jpegDeblockCode && alphaLength_ > 0);
        return;
    }
    if (!decoder.decode(bitmap_, nullptr, deblocking_, 1)) {
        badData_ = failed_ = true;
        return;
    }
    if (sharedTables)
        bitmap_.sharesJpegTables_ = true;
    if (tagCode_ == jpegAlphaCode || (tagCode_ == jpegDeblockCode && alphaLength_ > 0))
        applyAlphaPlane();
}

void BitmapDecodeJob::applyAlphaPlane()
{
    ZlibPieces stream(alpha_, alphaLength_);
    const int32_t width = bitmap_.width_;
    std::vector<uint8_t> alpha(static_cast<std::size_t>(width));
    uint8_t* base = bitmap_.pixels_.get();
    for (int32_t y = 0; y < bitmap_.height_; ++y) {
        stream.read(alpha.data(), width);
        applyAlphaRow(base + std::size_t(y) * std::size_t(bitmap_.rowBytes_), alpha.data(), width);
    }
    bitmap_.hasAlpha_ = true;
}

void BitmapDecodeJob::runImageCodec()
{
    const codecs::PlayerRules& rules = services_.decoderRules();
    if (decoderKind_ == Png) {
        codecs::PngDecoder decoder(image_, imageLength_, headerOnly_ ? nullptr : &bitmap_, rules);
        if (!decoder.readHeader() || !sizeAllowed(decoder.width(), decoder.height())) {
            failed_ = true;
            return;
        }
        if (headerOnly_) {
            bitmap_.describe(codecs::PixelFormat::Argb32, decoder.width(), decoder.height(), 4 * decoder.width());
            bitmap_.hasAlpha_ = decoder.hasAlpha();
            return;
        }
        failed_ = !decoder.decode();
        if (!failed_)
            bitmap_.hasAlpha_ = decoder.hasAlpha();
        return;
    }
    codecs::GifDecoder decoder(image_, imageLength_, headerOnly_ ? nullptr : &bitmap_);
    if (!decoder.readHeader() || !sizeAllowed(decoder.screenWidth(), decoder.screenHeight())) {
        failed_ = true;
        return;
    }
    bitmap_.hasAlpha_ = true;
    if (headerOnly_) {
        bitmap_.describe(codecs::PixelFormat::Indexed8, decoder.screenWidth(), decoder.screenHeight(),
                         SBitmapCore::rowBytesFor(SBitmapCore::Indexed8, decoder.screenWidth()));
        bitmap_.headerPending_ = true;
        return;
    }
    failed_ = !decoder.decode();
    bitmap_.hasAlpha_ = true;
}

void BitmapDecodeJob::runTextureImage()
{
    TextureImages* images = services_.textureImages();
    if (!images) {
        failed_ = true;
        return;
    }
    const codecs::PlayerRules& rules = services_.decoderRules();
    if (headerOnly_) {
        int32_t width = 0, height = 0;
        bool alpha = false;
        if (!images->previewSize(image_, imageLength_, rules, width, height, alpha)) {
            failed_ = true;
            return;
        }
        bitmap_.describe(codecs::PixelFormat::Argb32, width, height, 4 * width);
        bitmap_.hasAlpha_ = alpha;
        return;
    }
    failed_ = !images->drawPreview(image_, imageLength_, rules, bitmap_);
}

void BitmapDecodeJob::finish()
{
    bitmap_.settleDeferred();
    if (badData_)
        services_.reportBadContent();
    if (failed_ && !headerOnly_ && bitmap_.pixels_)
        bitmap_.releasePixels(false);
    if (!failed_ && (bitmap_.pixels_ || bitmap_.surfaceBacked_) && bitmap_.cacheItem_)
        bitmap_.cacheItem_->markUsed();
}

bool SBitmapCore::decodeNow(BitmapServices& services, bool headerOnly)
{
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (asyncPending_) {
            decodeDone_.wait(guard, [this] { return !asyncPending_; });
            return pixels_ != nullptr;
        }
    }
    const int32_t locks = lockCount_;
    const int32_t pins = pinCount_;
    BitmapDecodeJob job(*this, services);
    job.begin(headerOnly);
    job.run();
    job.finish();
    lockCount_ = locks;
    pinCount_ = pins;
    return !job.failed();
}

bool SBitmapCore::hasAlphaChannel(BitmapServices& services)
{
    if (!pixels_ && (headerPending_ || width_ == 0) && hasTagSource())
        decodeNow(services, true);
    return hasAlpha_;
}

bool decodeReduced(SBitmapCore& level, SBitmapCore& top, int32_t scale)
{
    if (scale != 2 && scale != 4 && scale != 8)
        return false;
    BitmapTag tag;
    if (!openTag(top.source_, tag))
        return false;
    TagCursor body = tag.body;
    body.read(2);
    const int32_t locks = level.lockCount_;
    auto restoreLocks = [&] {
        level.lockCount_ = locks;
        level.lockedPixels_ = locks > 0 ? level.pixels_.get() : nullptr;
    };
    if (tag.code == losslessCode || tag.code == losslessAlphaCode) {
        const LosslessHeader header = readLosslessHeader(body);
        if (header.format < SBitmapCore::Indexed8 || header.format > SBitmapCore::Premultiplied32)
            return false;
        const int32_t width = header.width / scale;
        const int32_t height = header.height / scale;
        if (width == 0 || height == 0)
            return false;
        ZlibPieces stream(body.here(), body.left());
        codecs::ColorTable table;
        const bool withAlpha = tag.code == losslessAlphaCode;
        if (header.format == SBitmapCore::Indexed8 && !readLosslessTable(stream, header.colorCount, withAlpha, table))
            return false;
        if (!level.createPixels(SBitmapCore::Premultiplied32, width, height, nullptr, false, level.noMips_))
            return false;
        restoreLocks();
        level.hasAlpha_ = withAlpha;
        const int32_t rowBytes = SBitmapCore::rowBytesFor(header.format, header.width);
        const int32_t span = width * scale;
        std::vector<uint8_t> row(static_cast<std::size_t>(rowBytes));
        std::vector<uint32_t> words(static_cast<std::size_t>(span) * static_cast<std::size_t>(scale));
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t r = 0; r < scale; ++r) {
                if (!stream.read(row.data(), rowBytes)) {
                    level.releasePixels(false);
                    return false;
                }
                swapLosslessRow(row.data(), rowBytes, header.format);
                losslessRowWords(row.data(), header.format, span, table, words.data() + std::size_t(r) * std::size_t(span));
            }
            reduceRowBlock(words.data(), span, scale);
            std::memcpy(level.pixels_.get() + std::size_t(y) * std::size_t(level.rowBytes_), words.data(),
                        std::size_t(width) * 4);
        }
        return true;
    }
    if (tag.code != jpegCode && tag.code != jpegAlphaCode && tag.code != jpegDeblockCode)
        return false;
    uint32_t length = uint32_t(body.left());
    if (tag.code != jpegCode)
        length = body.read(4);
    const uint16_t deblocking = tag.code == jpegDeblockCode ? uint16_t(body.read(2)) : 0;
    if ((length & 0x80000000u) || int64_t(length) > body.left())
        return false;
    const uint8_t* image = body.here();
    const int32_t imageLength = int32_t(length);
    if (SwfReader::isPng(image, imageLength) || SwfReader::isGif(image, imageLength) ||
        SwfReader::isJpegXr(image, imageLength) || SwfReader::isQtf(image, imageLength))
        return false;
    const int32_t wantedWidth = level.width_;
    const int32_t wantedHeight = level.height_;
    codecs::JpegDecoder decoder;
    codecs::MemoryReader reader(image, imageLength);
    if (!decoder.open(reader, nullptr) || !decoder.decode(level, nullptr, deblocking, scale)) {
        level.describe(codecs::PixelFormat::Argb32, wantedWidth, wantedHeight, 4 * wantedWidth);
        return false;
    }
    restoreLocks();
    if (level.width_ != wantedWidth || level.height_ != wantedHeight) {
        level.releasePixels(false);
        level.describe(codecs::PixelFormat::Argb32, wantedWidth, wantedHeight, 4 * wantedWidth);
        return false;
    }
    const int32_t alphaLength = body.left() - imageLength;
    if (tag.code == jpegAlphaCode || (tag.code == jpegDeblockCode && alphaLength > 0)) {
        ZlibPieces stream(image + imageLength, alphaLength);
        const int32_t sourceWidth = wantedWidth * scale;
        std::vector<uint8_t> rows(static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(scale));
        std::vector<uint8_t> averaged(static_cast<std::size_t>(wantedWidth));
        for (int32_t y = 0; y < wantedHeight; ++y) {
            for (int32_t r = 0; r < scale; ++r)
                stream.read(rows.data() + std::size_t(r) * std::size_t(sourceWidth), sourceWidth);
            for (int32_t x = 0; x < wantedWidth; ++x) {
                uint32_t sum = 0;
                for (int32_t r = 0; r < scale; ++r)
                    for (int32_t c = 0; c < scale; ++c)
                        sum += rows[std::size_t(r) * std::size_t(sourceWidth) + std::size_t(x * scale + c)];
                averaged[std::size_t(x)] = uint8_t(sum / uint32_t(scale * scale));
            }
            applyAlphaRow(level.pixels_.get() + std::size_t(y) * std::size_t(level.rowBytes_), averaged.data(), wantedWidth);
        }
        level.hasAlpha_ = true;
    }
    return true;
}

BackgroundDecodeJob::BackgroundDecodeJob(SBitmapCore& bitmap, BitmapServices& services, DecodeListener* listener)
    : bitmap_(bitmap), decode_(bitmap, services), listener_(listener)
{
}

void BackgroundDecodeJob::prepare()
{
    decode_.begin(false);
}

void BackgroundDecodeJob::run()
{
    {
        std::lock_guard<std::mutex> guard(bitmap_.lock_);
        bitmap_.decoding_ = true;
    }
    if (!cancelled())
        decode_.run();
    endDecode();
}

void BackgroundDecodeJob::endDecode()
{
    {
        std::lock_guard<std::mutex> guard(bitmap_.lock_);
        bitmap_.decoding_ = false;
        bitmap_.asyncPending_ = false;
    }
    bitmap_.decodeDone_.notify_all();
}

void BackgroundDecodeJob::complete()
{
    if (cancelled())
        return;
    decode_.finish();
    if (listener_)
        listener_->contentReady(bitmap_);
}

void BackgroundDecodeJob::cancel()
{
    markCancelled();
    {
        std::unique_lock<std::mutex> guard(bitmap_.lock_);
        bitmap_.decodeDone_.wait(guard, [this] { return !bitmap_.decoding_; });
    }
    // A job that never ran must not leave the bitmap waiting for it.
    endDecode();
    decode_.finish();
}

void BackgroundDecodeJob::abandon()
{
    endDecode();
}

BackgroundDecodeJob* startBackgroundDecode(BitmapServices& services, SBitmapCore& bitmap, int32_t contentTypeCode,
                                           DecodeListener* listener)
{
    switch (contentTypeCode) {
    case 2: case 16: case 32: case 64: case 256:
        break;
    default:
        return nullptr;
    }
    BackgroundDecodeQueue* queue = services.backgroundDecodeQueue();
    if (!queue || !bitmap.hasTagSource())
        return nullptr;
    {
        std::lock_guard<std::mutex> guard(bitmap.lock_);
        if (bitmap.asyncPending_)
            return nullptr;
        bitmap.asyncPending_ = true;
    }
    auto* job = new BackgroundDecodeJob(bitmap, services, listener);
    job->prepare();
    queue->enqueue(job);
    return job;
}

} // namespace display
