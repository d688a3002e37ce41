// The GL device on Mesa against bare GL with the same state, timed in the same run: 10,000
// unchanged draws through Context3D (goal: at most 1.2 times the bare glDrawElements loop), and a
// 1024 x 768 read-back (goal: at most 1.1 times glReadPixels and the row flip). The ratio counters
// are the device's time over the bare time. Wall time: llvmpipe has threads; each side ends with
// glFinish.
#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "stage3d/GLProgram.h"
#include "stage3d/gl/Context3DDeviceGL.h"
#include "tests/stage3d/shader/QgalAssembler.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace stage3d;
using namespace stage3d::gl;
using platform::eagl::gl;
using Clock = std::chrono::steady_clock;

class ContextPlatform final : public Stage3DPlatform
{
public:
    explicit ContextPlatform(platform::eagl::Context* context) : context_(context) {}
    // As the display context's: the context is made current only when another one is.
    bool makeCurrent(bool) override
    {
        return platform::eagl::Context::current() == context_ || platform::eagl::Context::setCurrent(context_);
    }

private:
    platform::eagl::Context* context_;
};

// A device with a configured back buffer, a flat program, one triangle and its state set.
struct Scene
{
    explicit Scene(int32_t width, int32_t height)
    {
        context = platform::eagl::Context::create(platform::eagl::kOpenGLES2);
        if (!context)
            return;
        platform = std::make_unique<ContextPlatform>(context.get());
        device = std::make_unique<Context3DDeviceGL>(*platform, 1);
        if (!device->initialize() || !device->configureBackBuffer(width, height, 0, false, 1, 1))
            return;
        program = device->createProgram();
        const std::vector<uint8_t> v = shader::testing::vertex("mov op, va0"), f = shader::testing::fragment("mov oc, fc0");
        vertices = device->createVertexBuffer(3, 2, 0);
        indices = device->createIndexBuffer(3, 0);
        const double corners[6] = {-1, -1, -0.9, -1, -1, -0.9};
        const uint16_t order[3] = {0, 1, 2};
        if (!program->upload(v.data(), v.size(), f.data(), f.size(), nullptr) || !vertices->uploadDoubles(corners, 0, 3) ||
            !indices->upload16(order, 0, 3))
            return;
        vertices->missing.removeUploaded(0, 3);
        indices->missing.removeUploaded(0, 3);
        device->setProgram(program);
        device->setVertexBufferAt(0, vertices, 0, 32, nullptr);
        const float red[4] = {1, 0, 0, 1};
        device->setProgramConstantsFromFloats(1, 0, red, 1, nullptr);
        ready = device->clear(0, 7, 0, 0, 1, 1, 1) && device->drawTriangles(indices, 1, 0);
    }
    ~Scene()
    {
        for (Context3DResource* resource : {static_cast<Context3DResource*>(program), static_cast<Context3DResource*>(vertices),
                                            static_cast<Context3DResource*>(indices)})
            if (resource)
                resource->release();
        device.reset();
        platform::eagl::Context::setCurrent(nullptr);
    }

    std::unique_ptr<platform::eagl::Context> context;
    std::unique_ptr<ContextPlatform> platform;
    std::unique_ptr<Context3DDeviceGL> device;
    ProgramResource* program = nullptr;
    VertexBufferResource* vertices = nullptr;
    IndexBufferResource* indices = nullptr;
    bool ready = false;
};

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

void BM_UnchangedDrawsAgainstBareGL(benchmark::State& state)
{
    constexpr int kDraws = 10000;
    Scene scene(64, 64);
    if (!scene.ready) {
        state.SkipWithError("no GL device");
        return;
    }
    const auto& f = gl();
    double deviceSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kDraws; ++i)
            scene.device->drawTriangles(scene.indices, 1, 0);
        f.Finish();
        const auto drawn = Clock::now();
        // The state the device left bound: the same draw, bare.
        for (int i = 0; i < kDraws; ++i)
            f.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        f.Finish();
        const auto bare = Clock::now();
        deviceSeconds += seconds(start, drawn);
        bareSeconds += seconds(drawn, bare);
        // The core limits the draws of a frame.
        scene.device->resetDrawCallCount();
    }
    state.counters["device_over_bare"] = deviceSeconds / bareSeconds;
    state.counters["device_ms"] = benchmark::Counter(deviceSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["bare_ms"] = benchmark::Counter(bareSeconds * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnchangedDrawsAgainstBareGL)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReadBackAgainstBareReadPixels(benchmark::State& state)
{
    constexpr int32_t kWidth = 1024, kHeight = 768;
    Scene scene(kWidth, kHeight);
    if (!scene.ready) {
        state.SkipWithError("no GL device");
        return;
    }
    const auto& f = gl();
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    std::vector<uint8_t> bytes(pixels.size() * 4);
    double deviceSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        scene.device->drawToBitmap(pixels.data(), kWidth, kHeight, kWidth * 4);
        const auto read = Clock::now();
        // The bare form: the same pixels read and their rows flipped to top first.
        f.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(&pixels[size_t(y) * kWidth], &bytes[size_t(kHeight - 1 - y) * kWidth * 4], size_t(kWidth) * 4);
        const auto bare = Clock::now();
        benchmark::DoNotOptimize(pixels.data());
        deviceSeconds += seconds(start, read);
        bareSeconds += seconds(read, bare);
    }
    state.counters["device_over_bare"] = deviceSeconds / bareSeconds;
    state.counters["device_ms"] = benchmark::Counter(deviceSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["bare_ms"] = benchmark::Counter(bareSeconds * 1e3, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReadBackAgainstBareReadPixels)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
