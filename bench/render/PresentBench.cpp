// Presentation costs of the GPU display contexts on Mesa: a present that reads the screen back
// into the layer, and the direct backing's upload, each beside a memcpy of the same bytes; the
// software screen's whole-frame present through GL beside the copy a layer read in software gets;
// and a stage video's new 1080p picture on the gpu screen, uploaded, drawn as its plane and
// presented (goal: inside the 16.7 ms frame of a 60 Hz display). Wall time: llvmpipe works on
// threads of its own.
#include "platform/host/eagl/Context.h"
#include "platform/host/eagl/GLFunctions.h"
#include "platform/host/quartz/EAGLLayer.h"
#include "render/gpu/CGScreenDisplayContext.h"
#include "render/gpu/GLES2DisplayContext.h"
#include "render/gpu/GLTexture.h"
#include "render/gpu/GLVideoPlane.h"
#include "render/gpu/GLVideoTexture.h"
#include "render/gpu/StageSource.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using platform::eagl::Context;

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 4;

class WholeStage final : public render::StageSource
{
public:
    bool hasDisplayList() const override { return true; }
    uint32_t backgroundColour() const override { return 0x204060; }
    int32_t viewRenderMode() const override { return 0; }
    std::vector<render::SurfaceRect> dirtyRects() const override { return {}; }
    bool visible() const override { return true; }
};

// One context, layer and display (1024 x 768 unless told) for a benchmark's run.
struct Screen
{
    explicit Screen(int32_t kind, int32_t width = kWidth, int32_t height = kHeight) : context(Context::create(platform::eagl::kOpenGLES2))
    {
        layer.boundsWidth = width;
        layer.boundsHeight = height;
        if (context) {
            display = render::GLES2DisplayContext::make(kind, *context, layer, stage);
            if (!display->create())
                display.reset();
        }
    }
    ~Screen()
    {
        display.reset();
        Context::setCurrent(nullptr);
    }

    platform::ca::EAGLLayer layer;
    WholeStage stage;
    std::unique_ptr<Context> context;
    std::unique_ptr<render::GLES2DisplayContext> display;
};

void BM_PresentWithReadback(benchmark::State& state)
{
    Screen screen(render::GLES2DisplayContext::kGpu);
    if (!screen.display) {
        state.SkipWithError(("no OpenGL ES context: " + Context::lastError()).c_str());
        return;
    }
    for (auto _ : state) {
        screen.display->present();
        benchmark::DoNotOptimize(screen.layer.contents.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_PresentWithReadback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectBackingUpload(benchmark::State& state)
{
    Screen screen(render::GLES2DisplayContext::kDirect);
    if (!screen.display) {
        state.SkipWithError(("no OpenGL ES context: " + Context::lastError()).c_str());
        return;
    }
    std::vector<uint8_t> stagePixels(kFrameBytes, 0x7F);
    render::GLLockableTexture& backing = *screen.display->backing();
    for (auto _ : state) {
        backing.lockPixels(nullptr, 0);
        std::memcpy(backing.pixels(), stagePixels.data(), kFrameBytes);
        backing.unlockPixels(false);
    }
    // The upload has landed only once GL has finished with it.
    platform::eagl::gl().Finish();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_DirectBackingUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): 0 presents through OpenGL ES 1 and reads the layer back, 1 copies into a layer read in
// software. Each frame first writes every row of the backing, as a whole redraw does.
void BM_SoftwareScreenPresent(benchmark::State& state)
{
    std::unique_ptr<Context> context = Context::create(platform::eagl::kOpenGLES1);
    if (!context) {
        state.SkipWithError(("no OpenGL ES context: " + Context::lastError()).c_str());
        return;
    }
    platform::ca::EAGLLayer layer;
    layer.boundsWidth = kWidth;
    layer.boundsHeight = kHeight;
    layer.readInSoftware = state.range(0) != 0;
    {
        render::CGScreenDisplayContext screen(*context, layer, kWidth, kHeight, 2);
        if (!screen.create()) {
            state.SkipWithError("the software screen could not be made");
            return;
        }
        render::CGBufferSurface& backing = *screen.backing();
        const render::SurfaceRect whole {0, kWidth, 0, kHeight};
        uint8_t value = 0;
        for (auto _ : state) {
            backing.lockPixels(&whole, 0);
            for (int32_t y = 0; y < kHeight; ++y)
                std::memset(backing.pixels() + std::ptrdiff_t(y) * backing.rowBytes(), ++value, size_t(kWidth) * 4);
            backing.unlockPixels(false);
            screen.present();
            benchmark::DoNotOptimize(layer.contents.data());
        }
    }
    Context::setCurrent(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_SoftwareScreenPresent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two 1080p pictures in turn, each new to the screen: the texture takes it, the screen clears the
// stage, draws the plane and reads the frame back into the layer, as a frame of the gpu screen
// does for the picture due.
void BM_StageVideoPictureOnTheGpuScreen(benchmark::State& state)
{
    constexpr int32_t kVideoWidth = 1920, kVideoHeight = 1080;
    Screen screen(render::GLES2DisplayContext::kGpu, kVideoWidth, kVideoHeight);
    if (!screen.display) {
        state.SkipWithError(("no OpenGL ES context: " + Context::lastError()).c_str());
        return;
    }
    std::unique_ptr<render::GLVideoTexture> texture = screen.display->createVideoTexture(kVideoWidth, kVideoHeight, render::GLTexture::kVideo);
    if (!texture || !texture->switchToRGBA()) {
        state.SkipWithError("no video texture");
        return;
    }
    render::GLVideoPlane plane;
    plane.frame = texture.get();
    plane.destination = plane.source = {0, kVideoWidth, 0, kVideoHeight};
    screen.display->setVideoPlane(0, &plane);
    const size_t pictureBytes = size_t(kVideoWidth) * kVideoHeight * 4;
    const std::vector<uint8_t> pictures[2] = {std::vector<uint8_t>(pictureBytes, 0x30), std::vector<uint8_t>(pictureBytes, 0xC0)};
    size_t next = 0;
    for (auto _ : state) {
        texture->uploadRGB(pictures[next++ % 2].data(), kVideoWidth * 4, false);
        plane.needsRedraw = true;
        screen.display->present();
        benchmark::DoNotOptimize(screen.layer.contents.data());
    }
    screen.display->setVideoPlane(0, nullptr);
    texture.reset();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pictureBytes));
}
BENCHMARK(BM_StageVideoPictureOnTheGpuScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyOfAFrame(benchmark::State& state)
{
    std::vector<uint8_t> source(kFrameBytes, 0x7F), destination(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kFrameBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_MemcpyOfAFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
