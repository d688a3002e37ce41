// Packed containers split each GPU block format into planes that compress well: bit fields as
// LZMA streams of one element a block, endpoint colours as small JPEG XR images of one texel a
// block (first colours in the upper half, second colours in the lower half). These readers put
// standard blocks back together.
#include "stage3d/qtf/QtfReader.h"

#include "codecs/jxr/JxrContainer.h"
#include "codecs/jxr/JxrImage.h"
#include "stage3d/qtf/QtfBlockDecoder.h"
#include "stage3d/qtf/QtfPlaneImage.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace stage3d::qtf {

namespace {

// JPEG XR pixel formats by their index in the codec's table.
constexpr codecs::JxrPixelFormat kJxr24bppBgr = 1;
constexpr codecs::JxrPixelFormat kJxr32bppBgra = 11;
constexpr codecs::JxrPixelFormat kJxr8bppGray = 48;
constexpr codecs::JxrPixelFormat kJxr16bppBgr555 = 55;
constexpr codecs::JxrPixelFormat kJxr16bppBgr565 = 56;


struct RecordLayout {
    const QtfPlane* planes;
    int32_t count;
};

constexpr QtfPlane kDxt1[] = {QtfPlane::Words4, QtfPlane::Dxt1Colours};
constexpr QtfPlane kDxt5[] = {QtfPlane::Groups2, QtfPlane::Dxt5AlphaEnds, QtfPlane::Words12, QtfPlane::Dxt5Colours};
constexpr QtfPlane kPvrtc[] = {QtfPlane::PvrtcFlags, QtfPlane::Words0, QtfPlane::PvrtcColours};
constexpr QtfPlane kEtc1[] = {QtfPlane::OrByte3, QtfPlane::Words4, QtfPlane::Etc1Colours};
constexpr QtfPlane kEtc2[] = {QtfPlane::OrByte3, QtfPlane::Words4, QtfPlane::Etc2Colours};
constexpr QtfPlane kEtc2Modes[] = {QtfPlane::OrByte3, QtfPlane::Modes7, QtfPlane::DeferredWords4, QtfPlane::Etc2Colours};
constexpr QtfPlane kEtc2Eac[] = {QtfPlane::OrByte1,  QtfPlane::Groups2, QtfPlane::EacBases,
                                 QtfPlane::OrByte11, QtfPlane::Words12, QtfPlane::Etc2Colours};
constexpr QtfPlane kEtc2EacModes[] = {QtfPlane::OrByte1,  QtfPlane::Groups2,         QtfPlane::EacBases,   QtfPlane::OrByte11,
                                      QtfPlane::Modes15, QtfPlane::DeferredWords12, QtfPlane::Etc2Colours};

template <size_t N> constexpr RecordLayout layout(const QtfPlane (&planes)[N])
{
    return {planes, int32_t(N)};
}

RecordLayout recordLayout(int32_t code, int32_t record, bool alpha)
{
    switch (record) {
    case kRecordDxt:
        return alpha ? layout(kDxt5) : layout(kDxt1);
    case kRecordPvrtc:
        return layout(kPvrtc);
    case kRecordEtc1:
        return layout(kEtc1);
    default:
        if (code == kQtfPackedEtc2Modes)
            return layout(kEtc2Modes);
        if (code == kQtfPackedAlphaEtc2Modes)
            return layout(kEtc2EacModes);
        return alpha ? layout(kEtc2Eac) : layout(kEtc2);
    }
}

bool isImage(QtfPlane plane)
{
    return plane >= QtfPlane::Dxt1Colours;
}

size_t elementBytes(QtfPlane plane)
{
    switch (plane) {
    case QtfPlane::Words0:
    case QtfPlane::Words4:
    case QtfPlane::Words12:
    case QtfPlane::DeferredWords4:
    case QtfPlane::DeferredWords12:
        return 4;
    case QtfPlane::Groups2:
        return 6;
    default:
        return 1;
    }
}

void placeElement(QtfPlane plane, const uint8_t* element, uint8_t* block)
{
    switch (plane) {
    case QtfPlane::OrByte3:
        block[3] |= element[0];
        break;
    case QtfPlane::PvrtcFlags:
        block[4] |= element[0] & 1;
        block[5] |= uint8_t((element[0] & 2) << 6);
        block[7] |= uint8_t((element[0] & 4) << 5);
        break;
    case QtfPlane::Words0:
        std::memcpy(block, element, 4);
        break;
    case QtfPlane::Words4:
    case QtfPlane::DeferredWords4:
        std::memcpy(block + 4, element, 4);
        break;
    case QtfPlane::Words12:
    case QtfPlane::DeferredWords12:
        std::memcpy(block + 12, element, 4);
        break;
    case QtfPlane::Groups2:
        std::memcpy(block + 2, element, 6);
        break;
    case QtfPlane::OrByte1:
        block[1] |= element[0];
        break;
    case QtfPlane::OrByte11:
        block[11] |= element[0];
        break;
    default:
        break;
    }
}

// Unpacks a raw LZMA stream (5 property bytes, then the stream) into exactly `size` bytes; a stream
// that ends early leaves the rest zero, a damaged one fails.
bool unpackLzma(const uint8_t* plane, uint64_t length, uint8_t* out, size_t size)
{
    if (length < 5)
        return false;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, plane, 5) != LZMA_OK)
        return false;
    // The dictionary a plane declares is never larger in use than the plane itself.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    const uint32_t needed = uint32_t(std::min<size_t>(size, UINT32_MAX));
    options->dict_size = std::min(options->dict_size, std::max<uint32_t>(needed, LZMA_DICT_SIZE_MIN));
    lzma_stream stream = LZMA_STREAM_INIT;
    bool ok = lzma_raw_decoder(&stream, filters) == LZMA_OK;
    stream.next_in = plane + 5;
    stream.avail_in = size_t(length - 5);
    stream.next_out = out;
    stream.avail_out = size;
    while (ok && stream.avail_out > 0) {
        const lzma_ret result = lzma_code(&stream, LZMA_RUN);
        if (result == LZMA_STREAM_END)
            break;
        // Out of input without an end: the stream stops short.
        if (result == LZMA_BUF_ERROR || (result == LZMA_OK && stream.avail_in == 0))
            break;
        ok = result == LZMA_OK;
    }
    lzma_end(&stream);
    std::free(filters[0].options);
    return ok;
}

constexpr int32_t kEtcIndividual = -1;
constexpr int32_t kEtcT = 0, kEtcH = 1, kEtcDifferential = 2, kEtcPlanar = 3;

void setBits(uint8_t* block, int32_t bit, int32_t count, uint32_t value)
{
    // `bit` counts from the block's most significant bit, 63 at the top of byte 0.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t position = bit - count + 1 + i;
        uint8_t& byte = block[7 - position / 8];
        const uint8_t mask = uint8_t(1u << (position % 8));
        byte = uint8_t((value >> i) & 1 ? byte | mask : byte & ~mask);
    }
}

uint32_t getBits(const uint8_t* block, int32_t bit, int32_t count)
{
    uint32_t value = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        const int32_t position = bit - count + 1 + i;
        value = value << 1 | ((block[7 - position / 8] >> (position % 8)) & 1);
    }
    return value;
}

// Sets the free bits of a T, H or planar block so that the differential reading of the channel
// at `high` (5 bits, then its 3-bit difference) overflows: its top three free bits and the
// difference's sign bit, the other four bits being the colour's own.
void forceOverflow(uint8_t* block, int32_t high)
{
    const uint32_t base = getBits(block, high - 3, 2), delta = getBits(block, high - 6, 2);
    const bool up = base + delta >= 4;
    setBits(block, high, 3, up ? 7 : 0);
    setBits(block, high - 5, 1, up ? 0 : 1);
}

// A channel that must not overflow: its top bit the inverse of the next keeps the 5-bit value
// within 8..23, out of reach of a 3-bit difference.
void keepInRange(uint8_t* block, int32_t high)
{
    setBits(block, high, 1, getBits(block, high - 1, 1) ^ 1);
}

uint8_t* blockAt(const QtfPlaneImage& image, uint32_t x, uint32_t y)
{
    const uint64_t index = image.twiddled ? pvrtcTwiddledIndex(x, y, image.blocksX, image.blocksY) : uint64_t(y) * image.blocksX + x;
    return image.blocks + index * image.blockBytes;
}

void orWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] |= uint8_t(value >> (8 * i));
}

void orHalf(uint8_t* at, uint32_t value)
{
    at[0] |= uint8_t(value);
    at[1] |= uint8_t(value >> 8);
}

// The ETC mode a colour of the block takes: individual when the diff bit is clear, else the mode
// plane's or the pixel's own low bits.
int32_t etcMode(const QtfPlaneImage& image, const uint8_t* block, uint32_t r, uint32_t b)
{
    if (!(block[3] & 2))
        return kEtcIndividual;
    if (image.target == 3)
        return kEtcDifferential;
    if (image.code == kQtfPackedEtc2Modes || image.code == kQtfPackedAlphaEtc2Modes)
        return block[7] & 3;
    switch (r & 3) {
    case 2:
        return kEtcDifferential;
    case 0:
        return kEtcT;
    default:
        return (b & 3) == 3 ? kEtcPlanar : kEtcH;
    }
}

// One colour of an ETC block from a pixel of the colour image: `bits` per channel (5 for ETC1's
// images, 8 for ETC2's), the first colour from the upper half, the second from the lower half.
void packEtcColour(const QtfPlaneImage& image, uint8_t* block, bool second, uint32_t r, uint32_t g, uint32_t b)
{
    const int32_t shift = image.target == 3 ? 0 : 3;
    const int32_t mode = etcMode(image, block, r, b);
    const uint32_t channels[3] = {r, g, b};
    switch (mode) {
    case kEtcIndividual:
        for (int c = 0; c < 3; ++c) {
            const uint32_t top = channels[c] >> (shift + 1);
            block[c] |= uint8_t(second ? top & 15 : (top & 15) << 4);
        }
        break;
    case kEtcDifferential:
        for (int c = 0; c < 3; ++c) {
            const int32_t value = int32_t(channels[c] >> shift) & 31;
            if (!second) {
                block[c] |= uint8_t(value << 3);
            } else if (image.target == 8 || image.target == 9) {
                if (image.code == kQtfPackedEtc2Modes || image.code == kQtfPackedAlphaEtc2Modes)
                    block[c] |= uint8_t(std::clamp(value - (block[c] >> 3), -4, 3) & 7);
                else
                    block[c] |= uint8_t(channels[c] >> 5);
            } else {
                block[c] |= uint8_t(std::clamp(value - (block[c] >> 3), -4, 3) & 7);
            }
        }
        break;
    case kEtcT:
        if (!second) {
            setBits(block, 60, 2, r >> 6);
            setBits(block, 57, 2, r >> 4 & 3);
            setBits(block, 55, 4, g >> 4);
            setBits(block, 51, 4, b >> 4);
            forceOverflow(block, 63);
        } else {
            setBits(block, 47, 4, r >> 4);
            setBits(block, 43, 4, g >> 4);
            block[3] |= uint8_t((b >> 4) << 4);
        }
        break;
    case kEtcH:
        if (!second) {
            setBits(block, 62, 4, r >> 4);
            setBits(block, 58, 3, g >> 5);
            setBits(block, 52, 1, g >> 4 & 1);
            setBits(block, 51, 1, b >> 7);
            setBits(block, 49, 3, b >> 4 & 7);
            keepInRange(block, 63);
            forceOverflow(block, 55);
        } else {
            setBits(block, 46, 4, r >> 4);
            setBits(block, 42, 4, g >> 4);
            block[3] |= uint8_t((b >> 4) << 3);
        }
        break;
    default:
        // Planar: the origin colour; the horizontal and vertical colours come with the index word.
        if (second)
            break;
        setBits(block, 62, 6, r >> 2);
        setBits(block, 56, 1, g >> 7);
        setBits(block, 54, 6, g >> 1 & 63);
        setBits(block, 48, 1, b >> 7);
        setBits(block, 44, 2, b >> 5 & 3);
        setBits(block, 41, 3, b >> 2 & 7);
        keepInRange(block, 63);
        keepInRange(block, 55);
        forceOverflow(block, 47);
        break;
    }
}

// Places one pixel of a plane image: `c` holds red, green, blue (or grey) and alpha.
void placePixel(QtfPlaneImage& image, uint32_t x, uint32_t y, const int32_t c[4])
{
    const uint32_t r = uint32_t(c[0]), g = uint32_t(c[1]), b = uint32_t(c[2]);
    const uint32_t half = image.height / 2;
    const bool second = y >= half;
    const uint32_t row = second ? y - half : y;
    switch (image.plane) {
    case QtfPlane::Dxt1Colours:
    case QtfPlane::Dxt5Colours: {
        if (x >= image.blocksX || row >= image.blocksY)
            return;
        uint8_t* block = blockAt(image, x, row) + (image.plane == QtfPlane::Dxt5Colours ? 8 : 0);
        orHalf(block + (second ? 2 : 0), r << 11 | g << 5 | b);
        return;
    }
    case QtfPlane::Dxt5AlphaEnds:
        if (x < image.blocksX && row < image.blocksY)
            blockAt(image, x, row)[second ? 1 : 0] = uint8_t(r);
        return;
    case QtfPlane::PvrtcColours: {
        if (x >= image.blocksX || row >= image.blocksY)
            return;
        const bool opaque = image.target == 5;
        const uint32_t word = second ? (r << 26 | g << 21 | b << 16 | (opaque ? 0x80000000u : 0))
                                     : (r << 10 | g << 5 | (b & 0x1E) | (opaque ? 0x8000u : 0));
        orWord(blockAt(image, x, row) + 4, word);
        return;
    }
    case QtfPlane::EacBases:
        if (x < image.blocksX && y < image.blocksY)
            blockAt(image, x, y)[0] |= uint8_t(r);
        return;
    case QtfPlane::Etc1Colours:
    case QtfPlane::Etc2Colours:
        if (x < image.blocksX && row < image.blocksY)
            packEtcColour(image, blockAt(image, x, row) + image.colourOffset, second, r, g, b);
        return;
    default:
        return;
    }
}

// Whole-image levels: the texels themselves.
void placeTexel(QtfPlaneImage& image, uint32_t x, uint32_t y, const int32_t c[4])
{
    const uint8_t r = uint8_t(c[0]), g = uint8_t(c[1]), b = uint8_t(c[2]), a = uint8_t(c[3]);
    switch (image.code) {
    case kQtfRgb:
    case kQtfRgba: {
        uint8_t* to = image.texels + (uint64_t(y) * image.blocksX + x) * 4;
        to[0] = b, to[1] = g, to[2] = r, to[3] = image.code == kQtfRgb ? 255 : a;
        return;
    }
    default: {
        // 16-bit texels, rows bottom-up.
        const uint16_t texel = image.code == kQtfRgba4444Jxr ? uint16_t((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (a >> 4))
                                                             : uint16_t(uint32_t(c[0]) << 11 | uint32_t(c[1]) << 5 | uint32_t(c[2]));
        uint8_t* to = image.texels + (uint64_t(image.height - 1 - y) * image.blocksX + x) * 2;
        to[0] = uint8_t(texel), to[1] = uint8_t(texel >> 8);
        return;
    }
    }
}

int32_t clampSample(int32_t value, int32_t maximum)
{
    return std::clamp(value, 0, maximum);
}

// The codec hands over 16 x 16 macroblocks; pixels outside the image are dropped.
int32_t placeMacroblock(codecs::JxrImage* decoder, int32_t column, int32_t row, int32_t* samples)
{
    auto* image = static_cast<QtfPlaneImage*>(decoder->userData());
    const int32_t channels = int32_t(decoder->channelCount()) + (decoder->alphaPlaneFlag() ? 1 : 0);
    const uint32_t depth = decoder->outputBitDepth();
    const int32_t top = int32_t(decoder->margin(0)), left = int32_t(decoder->margin(1));
    for (int32_t y = 0; y < 16; ++y) {
        const int32_t py = row * 16 + y - top;
        if (py < 0 || uint32_t(py) >= image->height)
            continue;
        for (int32_t x = 0; x < 16; ++x) {
            const int32_t px = column * 16 + x - left;
            if (px < 0 || uint32_t(px) >= image->width)
                continue;
            const int32_t* s = samples + (y * 16 + x) * channels;
            int32_t c[4] = {0, 0, 0, 255};
            if (channels == 1) {
                c[0] = clampSample(s[0], 255);
            } else if (depth == codecs::JXR_BD565 || depth == codecs::JXR_BD5) {
                // The 16-bit formats come blue first, at their own depths.
                c[0] = clampSample(s[2], 31);
                c[1] = clampSample(s[1], depth == codecs::JXR_BD565 ? 63 : 31);
                c[2] = clampSample(s[0], 31);
            } else {
                for (int32_t k = 0; k < std::min(channels, 4); ++k)
                    c[k] = clampSample(s[k], 255);
            }
            placePlaneImagePixel(*image, uint32_t(px), uint32_t(py), c);
        }
    }
    return 0;
}

} // namespace

void placePlaneImagePixel(QtfPlaneImage& image, uint32_t x, uint32_t y, const int32_t channels[4])
{
    if (image.texels)
        placeTexel(image, x, y, channels);
    else
        placePixel(image, x, y, channels);
}

bool QtfReader::decodeJxrPlane(uint32_t length, int32_t format, uint32_t maxWidth, uint32_t maxHeight, QtfPlaneImage& image)
{
    if (length > left() || length > 0x7FFFFFFF)
        return false;
    const uint8_t* bytes = start_ + cursor_;
    codecs::JxrContainer* container = codecs::JxrContainer::create();
    if (!container)
        return false;
    bool ok = container->read(bytes, int32_t(length)) == 0 && container->imageCount() >= 1 && container->pixelFormat(0) == format;
    const uint32_t width = ok ? container->width(0) : 0, height = ok ? container->height(0) : 0;
    const uint32_t offset = ok ? container->imageOffset(0) : 0, count = ok ? container->imageByteCount(0) : 0;
    ok = ok && container->error() == 0 && width > 0 && height > 0 && width < 65536 && height < 65536 && width <= maxWidth &&
         height <= maxHeight && offset <= length && count <= length - offset;
    codecs::JxrImage* decoder = ok ? codecs::JxrImage::createForDecoding() : nullptr;
    if (decoder) {
        image.width = width;
        image.height = height;
        decoder->setUserData(&image);
        decoder->setBlockOutputCallback(placeMacroblock);
        decoder->setContainerParameters(format, width, height, false, container->imageBandPresence(0), container->alphaBandPresence(0), false);
        ok = decoder->decode(bytes + offset, int32_t(count), false) == 0 && decoder->error() == 0;
        codecs::JxrImage::destroy(decoder);
    } else {
        ok = false;
    }
    codecs::JxrContainer::destroy(container);
    return ok;
}

bool QtfReader::unpackLzmaPlane(int32_t planeKind, uint32_t length, uint64_t blockCount, uint32_t blockBytes, uint8_t* blocks)
{
    const QtfPlane plane = QtfPlane(planeKind);
    if (length > left())
        return false;
    const bool modes = plane == QtfPlane::Modes7 || plane == QtfPlane::Modes15;
    const size_t size = modes ? size_t((blockCount + 3) / 4) : size_t(blockCount) * elementBytes(plane);
    uint8_t* elements = static_cast<uint8_t*>(std::calloc(1, std::max<size_t>(size, 1)));
    if (!elements)
        return false;
    const bool ok = unpackLzma(start_ + cursor_, length, elements, size);
    if (ok) {
        for (uint64_t i = 0; i < blockCount; ++i) {
            uint8_t* block = blocks + i * blockBytes;
            if (modes)
                block[plane == QtfPlane::Modes7 ? 7 : 15] = uint8_t(elements[i / 4] >> (2 * (i % 4)) & 3);
            else
                placeElement(plane, elements + i * elementBytes(plane), block);
        }
    }
    std::free(elements);
    return ok;
}

bool QtfReader::readPackedRecord(int32_t record, int32_t level, uint8_t* blocks, bool skipping, bool& empty)
{
    const int32_t code = formatCode();
    const RecordLayout planes = recordLayout(code, record, hasAlpha_);
    const uint32_t w = std::max(1u, width() >> level);
    const uint64_t blockCount = gridBlocks(record, level);
    const uint32_t blocksX = record == kRecordPvrtc ? pvrtcGridBlocks(w) : std::max(1u, w / 4);
    const uint32_t blocksY = uint32_t(blockCount / blocksX);
    const bool wide = hasAlpha_ && (record == kRecordDxt || record == kRecordEtc2);
    const uint32_t blockBytes = wide ? 16 : 8;
    empty = true;
    // The index words of the mode-plane records overwrite the mode byte: they wait for the image.
    uint64_t deferredAt = 0;
    uint32_t deferredLength = 0;
    QtfPlane deferred = QtfPlane::Words4;
    for (int32_t i = 0; i < planes.count; ++i) {
        const QtfPlane plane = planes.planes[i];
        const uint32_t length = readLength();
        if (skipping) {
            skip(length);
            continue;
        }
        if (length > left())
            return false;
        if (length > 0) {
            empty = false;
            bool ok = true;
            if (plane == QtfPlane::DeferredWords4 || plane == QtfPlane::DeferredWords12) {
                deferred = plane;
                deferredAt = cursor_;
                deferredLength = length;
            } else if (!isImage(plane)) {
                ok = unpackLzmaPlane(int32_t(plane), length, blockCount, blockBytes, blocks);
            } else {
                const bool oneChannel = plane == QtfPlane::Dxt5AlphaEnds || plane == QtfPlane::EacBases;
                codecs::JxrPixelFormat format = kJxr24bppBgr;
                if (oneChannel)
                    format = kJxr8bppGray;
                else if (plane == QtfPlane::Dxt1Colours || plane == QtfPlane::Dxt5Colours)
                    format = kJxr16bppBgr565;
                else if (plane == QtfPlane::PvrtcColours || plane == QtfPlane::Etc1Colours)
                    format = kJxr16bppBgr555;
                const bool alphaFormat = code == kQtfPackedAlpha || code == kQtfPackedYCoCg || code == kQtfPackedAlphaEtc2Modes;
                QtfPlaneImage image {plane, blocks, blockBytes, blocksX, blocksY, uint32_t(plane == QtfPlane::Etc2Colours && wide ? 8 : 0),
                                     0, record == kRecordPvrtc, code};
                switch (plane) {
                case QtfPlane::Dxt1Colours:
                    image.target = 1;
                    break;
                case QtfPlane::Dxt5AlphaEnds:
                case QtfPlane::Dxt5Colours:
                    image.target = 2;
                    break;
                case QtfPlane::Etc1Colours:
                    image.target = 3;
                    break;
                case QtfPlane::PvrtcColours:
                    image.target = alphaFormat ? 6 : 5;
                    break;
                default:
                    image.target = wide ? 9 : 8;
                    break;
                }
                const uint32_t rows = plane == QtfPlane::EacBases ? blocksY : 2 * blocksY;
                ok = decodeJxrPlane(length, format, blocksX, rows, image);
            }
            if (!ok)
                return false;
        }
        skip(length);
    }
    if (deferredLength > 0) {
        const uint64_t resume = cursor_;
        cursor_ = deferredAt;
        const bool ok = unpackLzmaPlane(int32_t(deferred), deferredLength, blockCount, blockBytes, blocks);
        cursor_ = resume;
        if (!ok)
            return false;
    }
    return true;
}

bool QtfReader::readPackedLevel(int32_t level, uint8_t* output)
{
    const bool gpu = isGpuTarget();
    const int32_t wanted = gpu ? int32_t(target_) : int32_t(target_) - int32_t(QtfTarget::DecodeDxt);
    const uint32_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
    bool found = false;
    for (int32_t record = 0; record < recordCount(); ++record) {
        const bool chosen = target_ == QtfTarget::Decode ? !found : record == wanted;
        bool empty = true;
        if (gpu || !chosen) {
            if (!readPackedRecord(record, level, output, !chosen, empty))
                return false;
            if (chosen)
                emptyLevel_[level] = empty;
            continue;
        }
        uint8_t* scratch = static_cast<uint8_t*>(std::calloc(size_t(gridBlocks(record, level)), 16));
        if (!scratch)
            return false;
        const bool ok = readPackedRecord(record, level, scratch, false, empty);
        if (ok && !empty) {
            decodeRecord(record, scratch, w, h, output);
            if (isYCoCg())
                yCoCgToBgra(output, uint64_t(w) * h);
            found = true;
        }
        std::free(scratch);
        if (!ok)
            return false;
    }
    if (!gpu)
        emptyLevel_[level] = !found;
    return true;
}

bool QtfReader::readJxrLevel(int32_t level, uint32_t length, uint8_t* output)
{
    const int32_t code = formatCode();
    const uint32_t w = std::max(1u, width() >> level), h = std::max(1u, height() >> level);
    codecs::JxrPixelFormat format = kJxr24bppBgr;
    if (code == kQtfRgba || code == kQtfRgba4444Jxr)
        format = kJxr32bppBgra;
    else if (code == kQtfRgb565Jxr)
        format = kJxr16bppBgr565;
    QtfPlaneImage image {QtfPlane::Etc2Colours, nullptr, 0, w, h, 0, 0, false, code};
    image.texels = output;
    return decodeJxrPlane(length, format, w, h, image);
}

} // namespace stage3d::qtf
