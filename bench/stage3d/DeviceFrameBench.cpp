// A frame of 1,000 draws through the device core, each with its state setters and the silent
// validation that the backend's execute runs: 8 vertex streams and 8 textured samplers. The
// budget is 0.5 ms of the 16.7 ms frame.
#include "stage3d/Context3DDevice.h"
#include "stage3d/DrawValidation.h"

#include <benchmark/benchmark.h>

namespace {

using namespace stage3d;

class Texture final : public Texture2DResource
{
public:
    using Texture2DResource::Texture2DResource;
    bool allocate() override { return true; }
};

class Program final : public ProgramResource
{
public:
    using ProgramResource::ProgramResource;
    bool isReady() const override { return true; }

protected:
    bool uploadNative(const uint8_t*, size_t, const uint8_t*, size_t, shader::ShaderErrorReporter&) override { return true; }
};

// Validates and counts; everything else is refused, since the frame creates nothing.
class ValidatingDevice final : public Context3DDevice
{
public:
    ValidatingDevice() : Context3DDevice(4) {}
    ~ValidatingDevice() override { teardown(); }
    bool execute() override
    {
        DeviceRenderState& state = *executingState();
        if (!validateDraw(*this, state, nullptr))
            return false;
        if (state.command == 1)
            noteCleared(state);
        else
            ++draws;
        return true;
    }
    Texture2DResource* createTexture(int32_t, int32_t, int32_t, bool, int32_t) override { return nullptr; }
    CubeTextureResource* createCubeTexture(int32_t, int32_t, bool, int32_t) override { return nullptr; }
    RectangleTextureResource* createRectangleTexture(int32_t, int32_t, int32_t, bool) override { return nullptr; }
    ProgramResource* createProgram() override { return nullptr; }
    IndexBufferResource* createIndexBuffer(int32_t, int32_t) override { return nullptr; }
    VertexBufferResource* createVertexBuffer(int32_t, int32_t, int32_t) override { return nullptr; }
    bool compositeToStage(void*) override { return false; }
    bool drawToBitmap(uint32_t*, int32_t, int32_t, int32_t) override { return false; }
    int32_t rendererKind() const override { return 2; }
    void driverInfo(std::string&) const override {}
    bool isContextLost() const override { return false; }
    int32_t supportedCompressedFormats() const override { return 0; }

    int64_t draws = 0;
};

void BM_ThousandDrawFrame(benchmark::State& state)
{
    ValidatingDevice device;
    device.configureBackBuffer(1024, 768, 0, true, 1, 1);
    auto* program = new Program(&device);
    device.registerResource(program);
    auto* indices = new IndexBufferResource(&device);
    device.registerResource(indices);
    indices->indexCount = 6000;
    indices->missing.reset(6000);
    indices->missing.clear();
    indices->highest = 999;
    VertexBufferResource* vertices[8];
    Texture* textures[8];
    for (int i = 0; i < 8; ++i) {
        program->vertexInfo.attributeMasks[i] = 0xF;
        program->fragmentInfo.samplers[i] = uint64_t(5) << 32 | uint64_t(i);
        vertices[i] = new VertexBufferResource(&device);
        device.registerResource(vertices[i]);
        vertices[i]->vertexCount = 1000;
        vertices[i]->data32PerVertex = 4;
        textures[i] = new Texture(&device);
        device.registerResource(textures[i]);
        textures[i]->width = textures[i]->height = 256;
        textures[i]->currentFormat = textures[i]->requestedFormat = 1;
        textures[i]->initializeLevels();
        textures[i]->markComplete(0);
    }
    program->fragmentInfo.outputMasks[0] = 0xF;
    const float constants[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        device.clear(0, 7, 0, 0, 0, 1, 1);
        for (int draw = 0; draw < 1000; ++draw) {
            device.setProgram(program);
            device.setProgramConstantsFromFloats(0, 0, constants, 4, nullptr);
            device.setBlendFactors(3, 4);
            device.setDepthTest(true, 3);
            for (int i = 0; i < 8; ++i) {
                device.setVertexBufferAt(i, vertices[i], 0, 64, nullptr);
                device.setTextureAt(i, textures[i], nullptr);
                device.setSamplerStateAt(i, 0, 1, 0, nullptr);
            }
            device.countDrawCall();
            device.drawTriangles(indices, 2, (draw % 1000) * 6);
        }
        device.resetDrawCallCount();
    }
    state.counters["draws"] = double(device.draws);
    program->release();
    indices->release();
    for (int i = 0; i < 8; ++i) {
        vertices[i]->release();
        textures[i]->release();
    }
}
BENCHMARK(BM_ThousandDrawFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
