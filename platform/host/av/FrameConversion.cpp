#include "platform/host/av/FrameConversion.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace platform::host {

namespace {

// An 8.8 fixed-point sum shifted down and saturated to a byte, without branches.
inline uint8_t saturate(int32_t value)
{
    value >>= 8;
    value &= ~(value >> 31);
    return uint8_t(value | ((255 - value) >> 31));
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
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = source + size_t(y) * size_t(bytesPerLine);
        uint8_t* out = destination + size_t(y) * size_t(destinationStride);
        for (int32_t x = 0; x < width; x += 2, in += 4, out += 8) {
            // BT.601 studio range in 8.8 fixed point, truncated.
            const int32_t d = in[1] - 128, e = in[3] - 128;
            const int32_t blue = 516 * d, green = -100 * d - 208 * e, red = 409 * e;
            const int32_t c0 = 298 * (in[0] - 16), c1 = 298 * (in[2] - 16);
            out[0] = saturate(c0 + blue);
            out[1] = saturate(c0 + green);
            out[2] = saturate(c0 + red);
            out[3] = 0xFF;
            out[4] = saturate(c1 + blue);
            out[5] = saturate(c1 + green);
            out[6] = saturate(c1 + red);
            out[7] = 0xFF;
        }
    }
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
