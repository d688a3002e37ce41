#include "stage3d/DisposedContext3DDevice.h"

namespace stage3d {

namespace {

// The stub's textures take every upload and can never become render targets.
class StubTexture final : public Texture2DResource
{
public:
    StubTexture() : Texture2DResource(nullptr) {}
    bool allocate() override { return false; }
    void setSubformat(int32_t) override { currentFormat = 1; }
    int32_t subformat() const override { return 0; }
};

class StubCubeTexture final : public CubeTextureResource
{
public:
    StubCubeTexture() : CubeTextureResource(nullptr) {}
    bool allocate() override { return false; }
    void setSubformat(int32_t) override { currentFormat = 1; }
    int32_t subformat() const override { return 0; }
};

class StubProgram final : public ProgramResource
{
public:
    StubProgram() : ProgramResource(nullptr) {}
    bool isReady() const override { return true; }

protected:
    bool uploadNative(const uint8_t*, size_t, const uint8_t*, size_t, shader::ShaderErrorReporter&) override { return true; }
};

} // namespace

DisposedContext3DDevice::~DisposedContext3DDevice()
{
    teardown();
}

Texture2DResource* DisposedContext3DDevice::createTexture(int32_t width, int32_t height, int32_t format, bool optimize,
                                                          int32_t streamingLevels)
{
    auto* texture = new StubTexture;
    texture->width = uint32_t(width);
    texture->height = uint32_t(height);
    texture->currentFormat = texture->requestedFormat = format;
    texture->optimizeForRenderToTexture = optimize;
    texture->streamingLevels = streamingLevels;
    return texture;
}

CubeTextureResource* DisposedContext3DDevice::createCubeTexture(int32_t size, int32_t format, bool optimize, int32_t streamingLevels)
{
    auto* texture = new StubCubeTexture;
    texture->edge = uint32_t(size);
    texture->currentFormat = texture->requestedFormat = format;
    texture->optimizeForRenderToTexture = optimize;
    texture->streamingLevels = streamingLevels;
    return texture;
}

ProgramResource* DisposedContext3DDevice::createProgram()
{
    return new StubProgram;
}

IndexBufferResource* DisposedContext3DDevice::createIndexBuffer(int32_t numIndices, int32_t bufferUsage)
{
    auto* buffer = new IndexBufferResource(nullptr);
    buffer->indexCount = uint32_t(numIndices);
    buffer->usage = bufferUsage;
    return buffer;
}

VertexBufferResource* DisposedContext3DDevice::createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, int32_t bufferUsage)
{
    auto* buffer = new VertexBufferResource(nullptr);
    buffer->vertexCount = uint32_t(numVertices);
    buffer->data32PerVertex = uint32_t(data32PerVertex);
    buffer->usage = bufferUsage;
    return buffer;
}

} // namespace stage3d
