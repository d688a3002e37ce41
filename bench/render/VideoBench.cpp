// Video frames: the software plane's banded YUV conversion of a 1280 x 720 frame beside libswscale
// converting the same frame, and the GPU video texture's upload beside a memcpy of the same bytes.
#include "codecs/BackgroundThreadManager.h"
#include "platform/host/eagl/Context.h"
#include "platform/ios/shell/SoftwareVideoPlane.h"
#include "render/gpu/GLCapabilities.h"
#include "render/gpu/GLVideoTexture.h"
#include "render/gpu/TextureOwner.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr size_t kYuvBytes = size_t(kWidth) * kHeight * 3 / 2;
constexpr size_t kRgbBytes = size_t(kWidth) * kHeight * 4;

struct Frame
{
    Frame() : y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size())
    {
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(16 + i % 220);
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = uint8_t(16 + (i * 7) % 225);
            v[i] = uint8_t(16 + (i * 13) % 225);
        }
    }
    std::vector<uint8_t> y, u, v;
};

class NoOwner final : public platform::VideoPlaneOwner
{
public:
    Rect clientRect() const override { return {0, kWidth, 0, kHeight}; }
    bool isFullScreen() const override { return false; }
};

void softwareConversion(benchmark::State& state)
{
    const Frame frame;
    NoOwner owner;
    codecs::BackgroundThreadManager pool(int(state.range(0)));
    platform::SoftwareVideoPlane plane(&owner, nullptr, state.range(0) > 0 ? &pool : nullptr);
    auto* target = static_cast<platform::SoftwareVideoFrame*>(plane.acquireBuffer(kWidth, kHeight));
    const uint8_t* planes[3] = {frame.y.data(), frame.u.data(), frame.v.data()};
    for (auto _ : state) {
        target->beginYuvFrame(1);
        target->convertRows(planes, 0, kHeight, kWidth, kWidth / 2);
        target->endFrame();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRgbBytes));
}
BENCHMARK(softwareConversion)->Arg(0)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void swscaleConversion(benchmark::State& state)
{
    const Frame frame;
    std::vector<uint8_t> out(kRgbBytes);
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                         nullptr);
    const uint8_t* source[3] = {frame.y.data(), frame.u.data(), frame.v.data()};
    const int sourceStrides[3] = {kWidth, kWidth / 2, kWidth / 2};
    uint8_t* destination[1] = {out.data()};
    const int destinationStrides[1] = {kWidth * 4};
    for (auto _ : state) {
        sws_scale(context, source, sourceStrides, 0, kHeight, destination, destinationStrides);
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kRgbBytes));
}
BENCHMARK(swscaleConversion)->UseRealTime()->Unit(benchmark::kMillisecond);

class CurrentOwner final : public render::TextureOwner
{
public:
    int32_t contextKind() const override { return 2; }
    bool hasRenderer() const override { return false; }
    const render::GLCapabilities& capabilities() const override { return caps; }
    bool makeCurrent() override { return true; }
    void bindDisplayTarget() override {}
    std::recursive_mutex& gpuLock() override { return lock; }
    render::GLCapabilities caps;
    std::recursive_mutex lock;
};

// Copy into the CPU planes and upload to the textures: one frame's bytes per iteration.
void videoPlaneUpload(benchmark::State& state)
{
    std::unique_ptr<platform::eagl::Context> context = platform::eagl::Context::create(platform::eagl::kOpenGLES2);
    if (!context || !platform::eagl::Context::setCurrent(context.get())) {
        state.SkipWithError("no GL context");
        return;
    }
    const Frame frame;
    CurrentOwner owner;
    render::GLVideoTexture texture(owner, kWidth, kHeight, 0);
    texture.allocate();
    const uint8_t* planes[4] = {frame.y.data(), frame.u.data(), frame.v.data(), nullptr};
    for (auto _ : state) {
        texture.uploadYUV(planes, 0, kHeight, kWidth, kWidth / 2, 0);
        texture.bindPlanes(0, 2);
        texture.unbind(0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kYuvBytes));
    platform::eagl::Context::setCurrent(nullptr);
}
BENCHMARK(videoPlaneUpload)->UseRealTime()->Unit(benchmark::kMillisecond);

void memcpyFrame(benchmark::State& state)
{
    const Frame frame;
    std::vector<uint8_t> out(kYuvBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), frame.y.data(), frame.y.size());
        std::memcpy(out.data() + frame.y.size(), frame.u.data(), frame.u.size());
        std::memcpy(out.data() + frame.y.size() + frame.u.size(), frame.v.data(), frame.v.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kYuvBytes));
}
BENCHMARK(memcpyFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
