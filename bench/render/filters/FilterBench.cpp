// Filters on premultiplied surfaces in bytes of the destination per second. Glow and drop shadow run on
// 512 × 512 at blur 4, 16 and 64 on the calling thread and banded over the pool's threads: the box blur's
// cost must not grow with the radius. Their floor is memcpy of the same surface times the passes over
// the pixels (about six for one box pass: alpha plane, two blur passes, effect, source over, commit).
// The colour matrix runs on 2048 × 2048 against memcpy of the same size. The convolution runs a full 3 × 3
// mean and a 255 × 255 matrix weighted only at its centre on 512 × 512: the cost follows the weighted
// cells, not the matrix's size.

#include "codecs/BackgroundThreadManager.h"
#include "render/soft/filters/PlayerColorMatrixFilter.h"
#include "render/soft/filters/FilterRects.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"
#include "render/soft/filters/ShadowFamilyFilter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/RasterServices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace render;
using display::SRECT;

constexpr int32_t shadowSide = 512;
constexpr int32_t matrixSide = 2048;

int64_t surfaceBytes(int32_t side)
{
    return int64_t(side) * side * 4;
}

// A soft-edged disc, so that the effect is neither all 0 nor all 255.
void paintDisc(BitmapSurface& surface)
{
    const int32_t side = surface.width();
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            const int64_t dx = x - side / 2, dy = y - side / 2;
            const int64_t distance = dx * dx + dy * dy;
            const uint32_t alpha = distance < int64_t(side) * side / 9 ? 255 : uint32_t((x ^ y) & 0x7F);
            surface.setPixel(x, y, alpha << 24 | alpha << 8);
        }
}

void memcpyOf(benchmark::State& state, int32_t side)
{
    std::vector<uint8_t> from(std::size_t(surfaceBytes(side)), 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * surfaceBytes(side));
}

void BM_FilterMemcpy512(benchmark::State& state)
{
    memcpyOf(state, shadowSide);
}

void BM_FilterMemcpy2048(benchmark::State& state)
{
    memcpyOf(state, matrixSide);
}

// Arguments: blur amount, and 0 for the calling thread alone or 1 for bands over the pool.
void shadowFamily(benchmark::State& state, PlayerFilter::Kind kind)
{
    BitmapSurface source(2, shadowSide, shadowSide), destination(2, shadowSide, shadowSide);
    paintDisc(source);
    ShadowFamilyFilter filter(kind);
    filter.blurX = filter.blurY = double(state.range(0));
    const int threads = std::max(1u, std::thread::hardware_concurrency()) - 1;
    codecs::BackgroundThreadManager pool(std::max(threads, 1));
    RasterServices services;
    services.jobPool = &pool;
    services.useWorkerThreads = state.range(1) != 0;
    const SRECT whole{0, shadowSide, 0, shadowSide};
    for (auto _ : state) {
        if (!filter.apply(&source, whole, &destination, whole, whole, {}, &services))
            state.SkipWithError("the filter failed");
        benchmark::DoNotOptimize(destination.pixels());
    }
    state.SetBytesProcessed(state.iterations() * surfaceBytes(shadowSide));
}

void BM_Glow(benchmark::State& state)
{
    shadowFamily(state, PlayerFilter::Glow);
}

void BM_DropShadow(benchmark::State& state)
{
    shadowFamily(state, PlayerFilter::DropShadow);
}

// A 5 × 4 image under amounts a movie's filter record allows: the blur's cost must follow the image, the
// band and the passes, not the plane that wide blurs and long offsets span. Argument: 0 an inner glow of
// blur 500 at 31 passes, 1 an inner bevel of blur 400 at 15 passes with an offset of 2500, 2 a drop shadow
// of blur 60 at 31 passes.
void BM_ShadowFamilyOverATinyImage(benchmark::State& state)
{
    BitmapSurface source(2, 5, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            source.setPixel(x, y, uint32_t((x * 5 + y * 3) * 19 & 0xFF) * 0x01010101u);
    const int kind = int(state.range(0));
    ShadowFamilyFilter filter(kind == 0 ? PlayerFilter::Glow : kind == 1 ? PlayerFilter::Bevel : PlayerFilter::DropShadow);
    filter.inner = kind != 2;
    filter.blurX = filter.blurY = kind == 0 ? 500 : kind == 1 ? 400 : 60;
    filter.quality = kind == 1 ? 15 : 31;
    filter.distance = kind == 1 ? 2500 : 4;
    const SRECT image{0, 5, 0, 4};
    SRECT grown;
    filter.growBounds(image, image, grown, 1, {});
    BitmapSurface destination(2, rectWidth(grown), rectHeight(grown));
    const SRECT at = filter.destinationIn(image, grown);
    for (auto _ : state) {
        if (!filter.apply(&source, image, &destination, at, image, {}, nullptr))
            state.SkipWithError("the filter failed");
        benchmark::DoNotOptimize(destination.pixels());
    }
}

void BM_ColorMatrix2048(benchmark::State& state)
{
    BitmapSurface source(2, matrixSide, matrixSide), destination(2, matrixSide, matrixSide);
    paintDisc(source);
    PlayerColorMatrixFilter filter;
    const float sepia[20] = {0.39f, 0.77f, 0.19f, 0, 0, 0.35f, 0.69f, 0.17f, 0, 0, 0.27f, 0.53f, 0.13f, 0, 0,
                             0, 0, 0, 1, 0};
    std::memcpy(filter.matrix, sepia, sizeof sepia);
    filter.prepareFixedPoint();
    const SRECT whole{0, matrixSide, 0, matrixSide};
    for (auto _ : state) {
        filter.apply(&source, whole, &destination, whole, whole, {}, nullptr);
        benchmark::DoNotOptimize(destination.pixels());
    }
    state.SetBytesProcessed(state.iterations() * surfaceBytes(matrixSide));
}

// Argument: the matrix's side, 3 (every cell 1/9) or 255 (1 at the centre, 0 elsewhere).
void BM_Convolution512(benchmark::State& state)
{
    BitmapSurface source(2, shadowSide, shadowSide), destination(2, shadowSide, shadowSide);
    paintDisc(source);
    PlayerConvolutionFilter filter;
    const int32_t side = int32_t(state.range(0));
    filter.resizeMatrix(side, side);
    if (side == 3) {
        std::fill(filter.matrix(), filter.matrix() + 9, 1.0f);
        filter.divisor = 9;
    } else {
        filter.matrix()[side * side / 2] = 1;
    }
    const SRECT whole{0, shadowSide, 0, shadowSide};
    for (auto _ : state) {
        filter.apply(&source, whole, &destination, whole, whole, {}, nullptr);
        benchmark::DoNotOptimize(destination.pixels());
    }
    state.SetBytesProcessed(state.iterations() * surfaceBytes(shadowSide));
}

BENCHMARK(BM_FilterMemcpy512);
BENCHMARK(BM_Convolution512)->Arg(3)->Arg(255)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Glow)->ArgsProduct({{4, 16, 64}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DropShadow)->ArgsProduct({{4, 16, 64}, {0, 1}})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShadowFamilyOverATinyImage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMemcpy2048);
BENCHMARK(BM_ColorMatrix2048)->Unit(benchmark::kMillisecond);

} // namespace
