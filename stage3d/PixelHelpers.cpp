#include "stage3d/PixelHelpers.h"

#include "codecs/dxt/DxtCompressor.h"
#include "codecs/CodecMemory.h"
#include "render/gpu/PixelRows.h"
#include "stage3d/Context3DResource.h"

#include <cstring>

namespace stage3d {

namespace {

constexpr float kByteScale = 0.003921569f;

void putHalf(uint8_t* out, float value)
{
    const uint16_t half = truncatedHalf(value);
    std::memcpy(out, &half, 2);
}

void putFloat(uint8_t* out, float value)
{
    std::memcpy(out, &value, 4);
}

bool compress(const uint8_t* source, int32_t stride, int32_t width, int32_t height, int32_t mode, std::vector<uint8_t>& converted)
{
    uint8_t* blocks = nullptr;
    uint32_t length = 0;
    if (!codecs::compressDxt(source, width, height, stride, mode, &blocks, &length, nullptr))
        return false;
    converted.assign(blocks, blocks + length);
    codecs::systemFree(blocks);
    return true;
}

} // namespace

uint16_t truncatedHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    if (bits == 0)
        return 0;
    return uint16_t((bits >> 13) + 0x4000);
}

bool convertPixels(const TextureResource& texture, const uint8_t* source, int32_t from, int32_t stride, int32_t width,
                   int32_t height, int32_t to, std::vector<uint8_t>& converted, int32_t& rowBytes)
{
    if (width <= 0 || height <= 0 || !source)
        return false;
    if (from == 1 && (to == 6 || to == 12) && texture.subformat() == 1) {
        rowBytes = (2 * width + 6) & ~7;
        return compress(source, stride, width, height, 1, converted);
    }
    if (from == 1 && (to == 8 || to == 13) && texture.subformat() == 16) {
        rowBytes = (4 * width + 12) & ~15;
        return compress(source, stride, width, height, 5, converted);
    }
    int32_t unit;
    if (from == 9 || from == 10) {
        if (to != 1)
            return false;
        unit = 4;
        stride &= ~1;
    } else if (from == 1) {
        switch (to) {
        case 9:
        case 10:
            unit = 2;
            break;
        case 2:
        case 3:
            unit = 8;
            break;
        case 7:
        case 5:
            unit = 4;
            break;
        case 4:
            unit = 16;
            break;
        default:
            return false;
        }
    } else {
        return false;
    }
    rowBytes = unit * width;
    const uint64_t size = uint64_t(rowBytes) * uint64_t(height);
    if (size > 0xFFFFFFFEu)
        return false;
    converted.assign(size_t(size), 0);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = source + size_t(y) * size_t(stride);
        uint8_t* out = converted.data() + size_t(y) * size_t(rowBytes);
        for (int32_t x = 0; x < width; ++x, out += unit) {
            if (from == 9 || from == 10) {
                uint16_t v;
                std::memcpy(&v, in + 2 * x, 2);
                if (from == 9) {
                    const uint32_t b = v & 0x1F, g = (v >> 5) & 0x3F, r = v >> 11;
                    out[0] = uint8_t(b << 3 | b >> 2);
                    out[1] = uint8_t(g << 2 | g >> 4);
                    out[2] = uint8_t(r << 3 | r >> 2);
                    out[3] = 255;
                } else {
                    out[0] = uint8_t((v & 0xF) << 4);
                    out[1] = uint8_t(v & 0xF0);
                    out[2] = uint8_t((v >> 4) & 0xF0);
                    out[3] = uint8_t((v >> 8) & 0xF0);
                }
                continue;
            }
            const uint32_t B = in[4 * x], G = in[4 * x + 1], R = in[4 * x + 2], A = in[4 * x + 3];
            uint16_t packed;
            switch (to) {
            case 9:
                packed = uint16_t(((R << 8) & 0xF800) | ((G << 3) & 0x7E0) | (B >> 3));
                std::memcpy(out, &packed, 2);
                break;
            case 10:
                packed = uint16_t(((A << 8) & 0xF000) | ((R << 4) & 0xF00) | (G & 0xF0) | (B >> 4));
                std::memcpy(out, &packed, 2);
                break;
            case 2:
                putHalf(out, float(R) * kByteScale);
                putHalf(out + 2, float(G) * kByteScale);
                putHalf(out + 4, float(B) * kByteScale);
                putHalf(out + 6, float(A) * kByteScale);
                break;
            case 7:
                putHalf(out, float(R) * kByteScale);
                putHalf(out + 2, float(G) * kByteScale);
                break;
            case 5:
                putFloat(out, float(R) * kByteScale);
                break;
            case 3:
                putFloat(out, float(R) * kByteScale);
                putFloat(out + 4, float(G) * kByteScale);
                break;
            case 4:
                putFloat(out, float(R) * kByteScale);
                putFloat(out + 4, float(G) * kByteScale);
                putFloat(out + 8, float(B) * kByteScale);
                putFloat(out + 12, float(A) * kByteScale);
                break;
            }
        }
    }
    return true;
}

void copyRows(const uint8_t* source, int32_t bytesPerPixel, int32_t sourceStride, int32_t destinationStride, int32_t pixelsPerRow,
              int32_t rows, int32_t paddingPixels, int32_t paddingRows, uint8_t* destination, bool swapRedBlue)
{
    const size_t rowLength = size_t(pixelsPerRow) * size_t(bytesPerPixel);
    for (int32_t y = 0; y < rows; ++y) {
        if (swapRedBlue)
            render::copyRowSwappingRedBlue(source, destination, pixelsPerRow);
        else
            std::memcpy(destination, source, rowLength);
        std::memset(destination + rowLength, 0, size_t(paddingPixels) * size_t(bytesPerPixel));
        source += sourceStride;
        destination += destinationStride;
    }
    const size_t paddedLength = size_t(pixelsPerRow + paddingPixels) * size_t(bytesPerPixel);
    for (int32_t y = 0; y < paddingRows; ++y) {
        std::memset(destination, 0, paddedLength);
        destination += destinationStride;
    }
}

} // namespace stage3d
