#pragma once

#include "media/video/FlvVideoTags.h"
#include "media/video/YuvFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace media::sorenson {

inline std::vector<uint8_t> readH263File(const std::string& name)
{
    std::ifstream in(std::string(MEDIA_FIXTURE_DIR) + "/h263/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A stream from ffmpeg's encoder with ffmpeg's decode of it, frame after frame of planar 4:2:0.
struct H263Fixture
{
    std::vector<uint8_t> flv;
    std::vector<FlvVideoTag> tags;
    std::vector<uint8_t> yuv;
    int32_t width = 0;
    int32_t height = 0;
};

inline H263Fixture readH263Fixture(const std::string& name)
{
    H263Fixture fixture;
    fixture.flv = readH263File(name + ".flv");
    fixture.yuv = readH263File(name + ".yuv");
    std::ifstream size(std::string(MEDIA_FIXTURE_DIR) + "/h263/" + name + ".size");
    size >> fixture.width >> fixture.height;
    readFlvVideoTags(fixture.flv.data(), int32_t(fixture.flv.size()), fixture.tags);
    return fixture;
}

struct PlaneComparison
{
    double psnr = 1e9;
    char plane = 'Y';
    int32_t worstMacroblock = -1;
    bool identical = true;
};

inline double psnrOf(double squaredError, double count)
{
    return squaredError == 0 ? 1e9 : 10 * std::log10(255.0 * 255.0 * count / squaredError);
}

// The worst plane of a picture against frame i of planar 4:2:0 (a, with odd sides rounded up for
// chroma), and the macroblock with the largest error in it.
inline PlaneComparison comparePlanes(const uint8_t* const planes[3], const int32_t strides[3], int32_t width, int32_t height,
                                     const uint8_t* expected)
{
    PlaneComparison result;
    const int32_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    const int32_t columns = (width + 15) / 16;
    const int32_t sizes[3][2] = {{width, height}, {cw, ch}, {cw, ch}};
    for (int32_t p = 0; p < 3; ++p) {
        const int32_t w = sizes[p][0], h = sizes[p][1];
        const int32_t mbSide = p == 0 ? 16 : 8;
        std::vector<double> perMacroblock(size_t(columns * ((height + 15) / 16)), 0);
        double error = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const double d = double(planes[p][y * strides[p] + x]) - expected[y * w + x];
                error += d * d;
                perMacroblock[size_t(y / mbSide * columns + x / mbSide)] += d * d;
            }
        }
        const double psnr = psnrOf(error, double(w) * h);
        if (error != 0)
            result.identical = false;
        if (psnr < result.psnr) {
            result.psnr = psnr;
            result.plane = "YUV"[p];
            result.worstMacroblock = int32_t(std::max_element(perMacroblock.begin(), perMacroblock.end()) - perMacroblock.begin());
        }
        expected += size_t(w) * h;
    }
    return result;
}

inline PlaneComparison comparePlanes(const VideoFrameHandle& handle, const H263Fixture& fixture, size_t frame)
{
    const int32_t cw = (fixture.width + 1) / 2, ch = (fixture.height + 1) / 2;
    const size_t frameSize = size_t(fixture.width) * fixture.height + 2 * size_t(cw) * ch;
    const uint8_t* planes[3] = {handle.planes->luma, handle.planes->cb, handle.planes->cr};
    const int32_t strides[3] = {handle.lumaStride, handle.chromaStride, handle.chromaStride};
    if (fixture.yuv.size() < (frame + 1) * frameSize)
        return {0, 'Y', -1, false};
    return comparePlanes(planes, strides, fixture.width, fixture.height, fixture.yuv.data() + frame * frameSize);
}

} // namespace media::sorenson
