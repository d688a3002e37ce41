// A frame of tweening: 10,000 display objects get a new matrix (x, y and rotation, and a read,
// change and write of the whole matrix) and a new colour transform, through the engine's records
// as the display natives write them, against the same arithmetic on plain C++ doubles. The
// allocations of a frame are counted after a first, untimed frame: the engine path makes none.

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "display/Matrix4.h"
#include "display/SObject.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<uint64_t> allocations {0};

constexpr int objectCount = 10000;

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

struct Tint {
    double multiplier[4] = {1, 1, 1, 1};
    double offset[4] = {0, 0, 0, 0};
};

// Script multipliers become 8.8 fixed point truncated to 16 bits, offsets whole units.
int16_t fixedMultiplier(double value)
{
    return int16_t(int32_t(value * 256));
}

void reportAllocations(benchmark::State& state, uint64_t before)
{
    state.counters["allocations/frame"] =
        benchmark::Counter(double(allocations.load() - before), benchmark::Counter::kAvgIterations);
}

void engineFrame(std::vector<std::unique_ptr<display::SObject>>& nodes, double frame)
{
    for (int i = 0; i < objectCount; ++i) {
        display::SObject& node = *nodes[size_t(i)];
        // x, y and rotation sets.
        display::MATRIX m = display::MATRIX::rotationFloat(float(frame + i));
        m.tx = int32_t((i % 640) * 20);
        m.ty = int32_t((i % 480) * 20);
        node.setMatrix(m);
        // Transform.matrix read, modified and written back.
        display::MATRIX read = node.matrix;
        read.toFloat();
        display::MATRIX shifted = display::MATRIX::translation(20, -20, true);
        node.setMatrix(display::MATRIX::concat(read, shifted));
        // Transform.colorTransform read, modified and written back.
        display::ColorTransform ct = node.colorTransform();
        ct.multiplier[0] = fixedMultiplier(0.5 + 0.5 * std::sin(frame * 0.1 + i));
        ct.offset[1] = int16_t(i & 0xFF);
        node.setColorTransform(ct);
    }
}

void BM_EngineTransformFrame(benchmark::State& state)
{
    std::vector<std::unique_ptr<display::SObject>> nodes;
    for (int i = 0; i < objectCount; ++i)
        nodes.push_back(std::make_unique<display::SObject>());
    // The first colour write gives each node its own auxiliary record, once.
    engineFrame(nodes, 0);
    double frame = 0;
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        engineFrame(nodes, ++frame);
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_EngineTransformFrame)->Unit(benchmark::kMicrosecond);

void BM_DoubleTransformFrame(benchmark::State& state)
{
    std::vector<Affine> matrices(objectCount);
    std::vector<Tint> tints(objectCount);
    double frame = 0;
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        frame += 1;
        for (int i = 0; i < objectCount; ++i) {
            Affine& m = matrices[size_t(i)];
            const double radians = (frame + i) * 0.017453292519943295;
            m = {std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), (i % 640) * 1.0, (i % 480) * 1.0};
            m.tx += 1;
            m.ty -= 1;
            Tint& tint = tints[size_t(i)];
            tint.multiplier[0] = 0.5 + 0.5 * std::sin(frame * 0.1 + i);
            tint.offset[1] = i & 0xFF;
        }
        benchmark::DoNotOptimize(matrices.data());
        benchmark::DoNotOptimize(tints.data());
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_DoubleTransformFrame)->Unit(benchmark::kMicrosecond);

// 3-D objects: a rotation write rebuilds the matrix as scale, rotations about X, Y, Z, translation.
void BM_Matrix4RotationFrame(benchmark::State& state)
{
    std::vector<display::Matrix4> matrices(objectCount);
    for (display::Matrix4& m : matrices)
        display::Matrix4::setDiagonal(m, 1);
    float frame = 0;
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        frame += 1;
        for (int i = 0; i < objectCount; ++i) {
            display::Matrix4& m = matrices[size_t(i)];
            display::Matrix4::translation(m, true, float(i), float(-i), 100);
            display::Matrix4::prependPrincipalRotation(m, 2, frame * 0.01f);
            display::Matrix4::prependPrincipalRotation(m, 1, 0.3f);
            display::Matrix4::prependPrincipalRotation(m, 0, float(i) * 0.001f);
            display::Matrix4::scaleRows(m, false, 1.5f, 1.5f, 1);
        }
        benchmark::DoNotOptimize(matrices.data());
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_Matrix4RotationFrame)->Unit(benchmark::kMicrosecond);

} // namespace

// Counts every allocation of the benchmark program. Kept out of line, so that the compiler does not
// pair a caller's new with free.
[[gnu::noinline]] void* operator new(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
