#include "platform/host/av/FrameConversion.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace platform::host {

namespace {

// An 8.8 fixed-point sum shifted down and saturated to a byte.
inline uint32_t saturate(int32_t value)
{
    return uint32_t(std::clamp(value >> 8, 0, 255));
}

// One row of pixel pairs, a 32-bit word of Y0 U Y1 V into two BGRA words: in this form the loop
// vectorises. The rows never overlap.
void yuyvRow(const uint8_t* __restrict in, uint8_t* __restrict out, int32_t pairs)
{
    for (int32_t x = 0; x < pairs; ++x) {
        uint32_t word;
        std::memcpy(&word, in + 4 * size_t(x), 4);
        // BT.601 studio range in 8.8 fixed point, truncated.
        const int32_t d = int32_t(word >> 8 & 0xFF) - 128, e = int32_t(word >> 24) - 128;
        const int32_t blue = 516 * d, green = -100 * d - 208 * e, red = 409 * e;
        const int32_t c0 = 298 * (int32_t(word & 0xFF) - 16), c1 = 298 * (int32_t(word >> 16 & 0xFF) - 16);
        const uint32_t first = 0xFF000000u | saturate(c0 + red) << 16 | saturate(c0 + green) << 8 | saturate(c0 + blue);
        const uint32_t second = 0xFF000000u | saturate(c1 + red) << 16 | saturate(c1 + green) << 8 | saturate(c1 + blue);
        std::memcpy(out + 8 * size_t(x), &first, 4);
        std::memcpy(out + 8 * size_t(x) + 4, &second, 4);
    }
}

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// A damaged frame is dropped whole; the decoder's warnings would only fill the log.
void jpegQuiet(j_common_ptr, int) {}

} // namespace

bool yuyvToBgra(const uint8_t* source, size_t bytesUsed, int32_t width, int32_t height, int32_t bytesPerLine, uint8_t* destination,
                int32_t destinationStride)
{
    if (width <= 0 || height <= 0 || width % 2 != 0 || int64_t(bytesPerLine) < int64_t(width) * 2 || destinationStride < width * 4)
        return false;
    if (bytesUsed < size_t(bytesPerLine) * size_t(height - 1) + size_t(width) * 2)
        return false;
    for (int32_t y = 0; y < height; ++y)
        yuyvRow(source + size_t(y) * size_t(bytesPerLine), destination + size_t(y) * size_t(destinationStride), width / 2);
    return true;
}

bool mjpegToBgra(const uint8_t* source, size_t bytesUsed, int32_t width, int32_t height, uint8_t* destination, int32_t destinationStride)
{
    if (!source || bytesUsed == 0 || width <= 0 || height <= 0 || destinationStride < width * 4)
        return false;
    jpeg_decompress_struct info {};
    JpegError error {};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.emit_message = jpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, source, static_cast<unsigned long>(bytesUsed));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (int32_t(info.output_width) != width || int32_t(info.output_height) != height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = destination + size_t(info.output_scanline) * size_t(destinationStride);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace platform::host
