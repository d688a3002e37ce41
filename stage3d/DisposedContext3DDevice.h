#pragma once

#include "stage3d/Context3DDevice.h"

namespace stage3d {

// Takes the place of a disposed context's device: state setters keep working, commands succeed
// without drawing, and its resources belong to no device, so script objects made from it report
// 3694. The invalid flag tells a dispose from a device that was never real.
class DisposedContext3DDevice final : public Context3DDevice
{
public:
    explicit DisposedContext3DDevice(bool invalid = true) : Context3DDevice(-1), invalid_(invalid) {}
    ~DisposedContext3DDevice() override;

    bool execute() override { return true; }
    Texture2DResource* createTexture(int32_t width, int32_t height, int32_t format, bool optimizeForRenderToTexture,
                                     int32_t streamingLevels) override;
    CubeTextureResource* createCubeTexture(int32_t size, int32_t format, bool optimizeForRenderToTexture,
                                           int32_t streamingLevels) override;
    RectangleTextureResource* createRectangleTexture(int32_t, int32_t, int32_t, bool) override { return nullptr; }
    ProgramResource* createProgram() override;
    IndexBufferResource* createIndexBuffer(int32_t numIndices, int32_t bufferUsage) override;
    VertexBufferResource* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, int32_t bufferUsage) override;
    bool compositeToStage(void*) override { return false; }
    bool drawToBitmap(uint32_t*, int32_t, int32_t, int32_t) override { return true; }
    int32_t rendererKind() const override { return 23; }
    void driverInfo(std::string& text) const override { text += invalid_ ? "Invalid" : "Empty"; }
    bool isContextLost() const override { return false; }
    int32_t maxTextureSize() const override { return 2048; }
    int32_t supportedCompressedFormats() const override { return 0; }

private:
    bool invalid_;
};

} // namespace stage3d
