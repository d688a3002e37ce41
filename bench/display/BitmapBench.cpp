// Bitmap tags beside the libraries under them: a 2048 x 2048 lossless tag against zlib inflating the
// same stream, a JPEG tag against libjpeg decoding the same bytes, and the first reduced level of a
// 2048 x 2048 bitmap against a memcpy of its bytes.
#include "codecs/PlayerRules.h"
#include "display/ReaderBuffer.h"
#include "display/bitmap/BitmapCache.h"
#include "display/bitmap/BitmapServices.h"
#include "display/bitmap/SBitmapCore.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int32_t side = 2048;

class BenchServices final : public display::BitmapServices {
public:
    display::BitmapCache& bitmapCache() override { return cache; }
    const codecs::PlayerRules& decoderRules() const override { return rules; }
    void reportBadContent() override {}
    display::BitmapCache cache;
    codecs::PlayerRules rules{13};
};

// A smooth opaque image as ARGB bytes, the lossless tag's pixel order.
std::vector<uint8_t> argbImage()
{
    std::vector<uint8_t> pixels(std::size_t(side) * side * 4);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            uint8_t* p = &pixels[(std::size_t(y) * side + x) * 4];
            p[0] = 255;
            p[1] = uint8_t(x / 8);
            p[2] = uint8_t(y / 8);
            p[3] = uint8_t((x + y) / 16);
        }
    return pixels;
}

std::vector<uint8_t> deflated(const std::vector<uint8_t>& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 6);
    out.resize(size);
    return out;
}

std::vector<uint8_t> longTag(int code, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> tag = {uint8_t((code << 6) | 0x3F), uint8_t((code << 6) >> 8)};
    for (int i = 0; i < 4; ++i)
        tag.push_back(uint8_t(body.size() >> (8 * i)));
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

std::vector<uint8_t> losslessTag(const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> body = {1, 0, 5, uint8_t(side & 0xFF), uint8_t(side >> 8), uint8_t(side & 0xFF), uint8_t(side >> 8)};
    body.insert(body.end(), stream.begin(), stream.end());
    return longTag(36, body);
}

std::vector<uint8_t> jpegImage(int32_t width, int32_t height)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(std::size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int32_t y = int32_t(cinfo.next_scanline);
        for (int32_t x = 0; x < width; ++x) {
            row[std::size_t(x) * 3] = uint8_t(x / 4);
            row[std::size_t(x) * 3 + 1] = uint8_t(y / 4);
            row[std::size_t(x) * 3 + 2] = uint8_t((x ^ y) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

void decodeTag(benchmark::State& state, const std::vector<uint8_t>& tag)
{
    BenchServices services;
    display::ReaderBuffer* buffer = display::ReaderBuffer::wrap(tag.data(), int32_t(tag.size()), nullptr);
    for (auto _ : state) {
        display::SBitmapCore bitmap(display::BitmapTagSource{buffer, 0, int32_t(tag.size()), 0, -1});
        if (!bitmap.decodeNow(services, false))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bitmap.pixelBase());
    }
    buffer->release();
}

void BM_LosslessTag(benchmark::State& state)
{
    decodeTag(state, losslessTag(deflated(argbImage())));
}
BENCHMARK(BM_LosslessTag)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateSameStream(benchmark::State& state)
{
    const std::vector<uint8_t> stream = deflated(argbImage());
    for (auto _ : state) {
        std::vector<uint8_t> out(std::size_t(side) * side * 4);
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, stream.data(), uLong(stream.size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ZlibInflateSameStream)->Unit(benchmark::kMillisecond);

void BM_JpegTag(benchmark::State& state)
{
    std::vector<uint8_t> body = {1, 0};
    const std::vector<uint8_t> jpeg = jpegImage(side, side);
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    decodeTag(state, longTag(21, body));
}
BENCHMARK(BM_JpegTag)->Unit(benchmark::kMillisecond);

void BM_LibjpegSameBytes(benchmark::State& state)
{
    const std::vector<uint8_t> jpeg = jpegImage(side, side);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        std::vector<uint8_t> out(std::size_t(cinfo.output_width) * cinfo.output_height * 4);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[1] = {out.data() + std::size_t(cinfo.output_scanline) * cinfo.output_width * 4};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_LibjpegSameBytes)->Unit(benchmark::kMillisecond);

void BM_ReducedLevel(benchmark::State& state)
{
    BenchServices services;
    display::SBitmapCore bitmap;
    bitmap.createPixels(display::SBitmapCore::Premultiplied32, side, side, nullptr, false, false);
    display::SBitmapCore* level = bitmap.nextLevelOf(services);
    for (auto _ : state) {
        level->releasePixels(false);
        level->regenerateLevel(nullptr);
        benchmark::DoNotOptimize(level->pixelBase());
    }
}
BENCHMARK(BM_ReducedLevel)->Unit(benchmark::kMillisecond);

void BM_MemcpyTopLevelBytes(benchmark::State& state)
{
    std::vector<uint8_t> from(std::size_t(side) * side * 4, 1);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_MemcpyTopLevelBytes)->Unit(benchmark::kMillisecond);

} // namespace
