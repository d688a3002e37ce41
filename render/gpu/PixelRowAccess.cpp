#include "render/gpu/PixelRowAccess.h"

#include <algorithm>
#include <cstring>

namespace render {

namespace {

constexpr int32_t kChunk = 256;

uint16_t load16(const uint8_t* p)
{
    uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}

void store16(uint8_t* p, uint16_t value)
{
    std::memcpy(p, &value, 2);
}

// An n-bit field widened to 8 bits by repeating its high bits.
uint8_t widen(uint32_t field, int32_t bits)
{
    return uint8_t((field << (8 - bits)) | (field & ((1u << (8 - bits)) - 1)));
}

void put(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

} // namespace

std::optional<PixelRowAccess> PixelRowAccess::make(int32_t format, uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
                                                   const uint8_t* palette)
{
    // Palette formats cannot be read without their palette.
    if (format < 0 || format >= kFormats || (format <= 3 && !palette))
        return std::nullopt;
    return PixelRowAccess(format, pixels, rowBytes, width, height, palette);
}

void PixelRowAccess::readRow(int32_t x, int32_t y, uint8_t* out, int32_t count) const
{
    const uint8_t* in = row(y);
    for (int32_t i = 0; i < count; ++i, out += 4) {
        const int32_t column = x + i;
        switch (format_) {
        case 0:
        case 1:
        case 2:
        case 3: {
            const int32_t bits = 1 << format_;
            const int32_t perByte = 8 / bits;
            const int32_t shift = 8 - bits * (column % perByte + 1);
            const uint32_t index = (in[column / perByte] >> shift) & ((1u << bits) - 1);
            const uint8_t* entry = palette_ + index * 4;
            put(out, entry[2], entry[1], entry[0], entry[3]);
            break;
        }
        case 4: {
            const uint16_t p = load16(in + column * 2);
            put(out, uint8_t((p >> 12) * 17), uint8_t((p >> 8 & 0xF) * 17), uint8_t((p >> 4 & 0xF) * 17), uint8_t((p & 0xF) * 17));
            break;
        }
        case 5:
        case 6:
        case 7: {
            const uint16_t p = load16(in + column * 2);
            const uint8_t alpha = format_ == 7 || (p & 0x8000) ? 255 : 0;
            put(out, widen(p >> 10 & 0x1F, 5), widen(p >> 5 & 0x1F, 5), widen(p & 0x1F, 5), alpha);
            break;
        }
        case 8: {
            const uint16_t p = load16(in + column * 2);
            put(out, widen(p >> 11, 5), widen(p >> 5 & 0x3F, 6), widen(p & 0x1F, 5), 255);
            break;
        }
        case 9: {
            const uint8_t* p = in + column * 3;
            put(out, p[0], p[1], p[2], 255);
            break;
        }
        case 10:
        case 11:
        case 12: {
            const uint8_t* p = in + column * 4;
            put(out, p[2], p[1], p[0], format_ == 10 ? 255 : p[3]);
            break;
        }
        case 13: {
            const uint8_t* p = in + column * 4;
            put(out, p[0], p[1], p[2], 255);
            break;
        }
        case 14: {
            const uint8_t a = in[column];
            put(out, a, a, a, a);
            break;
        }
        default:
            std::memcpy(out, in + column * 4, 4);
            break;
        }
    }
}

void PixelRowAccess::writeRow(int32_t x, int32_t y, const uint8_t* source, int32_t count)
{
    uint8_t* out = row(y);
    uint8_t dithered[kChunk * 4];
    for (int32_t done = 0; done < count; done += kChunk) {
        const int32_t n = std::min(kChunk, count - done);
        const uint8_t* in = source + done * 4;
        if (format_ == 4) {
            std::memcpy(dithered, in, size_t(n) * 4);
            ditherRow4444(dithered, x + done, y, n);
            in = dithered;
        }
        for (int32_t i = 0; i < n; ++i, in += 4) {
            const int32_t column = x + done + i;
            const uint8_t r = in[0], g = in[1], b = in[2], a = in[3];
            switch (format_) {
            case 4:
                store16(out + column * 2, uint16_t((r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | a >> 4));
                break;
            case 5:
            case 6:
                store16(out + column * 2, uint16_t((r << 7 & 0x7C00) | (g << 2 & 0x3E0) | b >> 3 | (a << 8 & 0x8000)));
                break;
            case 7:
                store16(out + column * 2, uint16_t((r << 7 & 0x7C00) | (g << 2 & 0x3E0) | b >> 3));
                break;
            case 8:
                store16(out + column * 2, uint16_t((r << 8 & 0xF800) | (g << 3 & 0x7E0) | b >> 3));
                break;
            case 9:
                out[column * 3] = r;
                out[column * 3 + 1] = g;
                out[column * 3 + 2] = b;
                break;
            case 10:
                put(out + column * 4, b, g, r, 255);
                break;
            case 11:
            case 12:
                put(out + column * 4, b, g, r, a);
                break;
            case 13:
                put(out + column * 4, r, g, b, 255);
                break;
            case 14:
                out[column] = r;
                break;
            case 15:
                put(out + column * 4, r, g, b, a);
                break;
            default:
                return;
            }
        }
    }
}

void copyPixelRows(const PixelRowAccess& source, PixelRowAccess& destination)
{
    const int32_t sw = source.width(), sh = source.height();
    const int32_t dw = destination.width(), dh = destination.height();
    if (dw <= 0 || dh <= 0)
        return;
    const int64_t ystep = int64_t(sh) * 256 / dh;
    const int64_t xstep = int64_t(sw) * 256 / dw;
    uint8_t buffer[kChunk * 4];
    for (int32_t i = 0; i < dh; ++i) {
        const int32_t sourceRow = int32_t((i * ystep) >> 8);
        if (sw == dw) {
            for (int32_t x = 0; x < dw; x += kChunk) {
                const int32_t n = std::min(kChunk, dw - x);
                source.readRow(x, sourceRow, buffer, n);
                destination.writeRow(x, i, buffer, n);
            }
            continue;
        }
        int64_t column = 0;
        for (int32_t x = 0; x < dw; ++x, column += xstep) {
            source.readRow(int32_t(column >> 8), sourceRow, buffer, 1);
            destination.writeRow(x, i, buffer, 1);
        }
    }
}

void ditherRow4444(uint8_t* row, int32_t x, int32_t y, int32_t count)
{
    static constexpr uint8_t kThresholds[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t threshold = kThresholds[(x + i) % 4 + 4 * (y % 4)];
        for (int32_t byte = 0; byte < 4; ++byte) {
            uint8_t& value = row[i * 4 + byte];
            value = uint8_t(std::min(255, value + threshold));
        }
    }
}

} // namespace render
