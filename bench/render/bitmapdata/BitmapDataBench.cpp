// Bitmap data operations on 2048 × 2048 transparent bitmaps in bytes per second against memcpy and
// memset, and 200 rotated, scaled bitmaps drawn into a 1024 × 768 bitmap.

#include "codecs/PlayerRules.h"
#include "display/ColorTransform.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace render;
using display::SPOINT;
using display::SRECT;

constexpr int32_t side = 2048;
constexpr int64_t bitmapBytes = int64_t(side) * side * 4;

struct Release {
    void operator()(PlayerBitmapData* bitmap) const { bitmap->removeUser(nullptr); }
};
using Bitmap = std::unique_ptr<PlayerBitmapData, Release>;

struct Player {
    Player() { services.rules = &rules; }
    Bitmap make(int32_t width, int32_t height, uint32_t fill)
    {
        return Bitmap(new PlayerBitmapData(services, width, height, true, fill));
    }
    codecs::PlayerRules rules{13};
    BitmapDataServices services;
};

void BM_BitmapDataMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> from(bitmapBytes, 1), to(bitmapBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * bitmapBytes);
}

void BM_BitmapDataMemset(benchmark::State& state)
{
    std::vector<uint8_t> to(bitmapBytes);
    uint8_t value = 0;
    for (auto _ : state) {
        std::memset(to.data(), ++value, to.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * bitmapBytes);
}

void BM_BitmapDataCopyPixels(benchmark::State& state)
{
    Player player;
    Bitmap source = player.make(side, side, 0x80FF8040), destination = player.make(side, side, 0);
    for (auto _ : state)
        destination->copyPixels(*source, SRECT{0, side, 0, side}, SPOINT{0, 0}, nullptr, nullptr, false);
    state.SetBytesProcessed(state.iterations() * bitmapBytes);
}

void BM_BitmapDataFillRect(benchmark::State& state)
{
    Player player;
    Bitmap bitmap = player.make(side, side, 0);
    uint32_t colour = 0x80000000;
    for (auto _ : state)
        bitmap->fillRect(SRECT{0, side, 0, side}, ++colour);
    state.SetBytesProcessed(state.iterations() * bitmapBytes);
}

void BM_BitmapDataColorTransform(benchmark::State& state)
{
    Player player;
    Bitmap bitmap = player.make(side, side, 0xC0406080);
    display::ColorTransform transform;
    transform.flags = display::ColorTransform::HasMultipliers | display::ColorTransform::HasOffsets;
    transform.multiplier[display::ColorTransform::Red] = 200;
    transform.offset[display::ColorTransform::Blue] = 12;
    for (auto _ : state)
        bitmap->colorTransform(SRECT{0, side, 0, side}, transform);
    state.SetBytesProcessed(state.iterations() * bitmapBytes);
}

void BM_BitmapDataThreshold(benchmark::State& state)
{
    Player player;
    Bitmap source = player.make(side, side, 0x80FF8040), destination = player.make(side, side, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayerBitmapData::threshold(*source, *destination, SRECT{0, side, 0, side},
                                                             SPOINT{0, 0}, 0x00800000, 0xFF00FF00, 0x00FF0000, 5, true));
    state.SetBytesProcessed(state.iterations() * bitmapBytes);
}

void BM_BitmapDataDraw200Bitmaps(benchmark::State& state)
{
    Player player;
    Bitmap target = player.make(1024, 768, 0xFFFFFFFF);
    std::vector<Bitmap> sources;
    for (int32_t i = 0; i < 8; ++i) {
        sources.push_back(player.make(64, 48, 0));
        sources.back()->noise(SRECT{0, 64, 0, 48}, i + 1, 0, 255, 15, false);
    }
    display::ColorTransform identity;
    for (auto _ : state) {
        for (int32_t i = 0; i < 200; ++i) {
            const double angle = i * 0.37;
            const double scale = 0.5 + (i % 7) * 0.25;
            display::MATRIX matrix = display::MATRIX::identity(true);
            matrix.setFloats(float(std::cos(angle) * scale), float(std::sin(angle) * scale),
                             float(-std::sin(angle) * scale), float(std::cos(angle) * scale));
            matrix.tx = (i * 97 % 1024) * 20;
            matrix.ty = (i * 53 % 768) * 20;
            target->drawBitmap(*sources[std::size_t(i) % sources.size()], matrix, identity, SRECT{0, 1024, 0, 768},
                               i % 2 == 0, 4);
        }
    }
    state.SetItemsProcessed(state.iterations() * 200);
}

} // namespace

BENCHMARK(BM_BitmapDataMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapDataMemset)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapDataCopyPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapDataFillRect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapDataColorTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapDataThreshold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapDataDraw200Bitmaps)->Unit(benchmark::kMillisecond);
