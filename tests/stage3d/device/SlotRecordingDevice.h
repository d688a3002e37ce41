#pragma once

#include "player/core/script/PlayerErrorTexts.h"
#include "stage3d/Context3DDevice.h"
#include "stage3d/DrawValidation.h"

#include <string>
#include <vector>

namespace stage3d::testing {

// The error a device call raised, as the script side would show it.
struct DeviceError
{
    DeviceErrorClass errorClass;
    int32_t id;
    std::string message;
};

class ThrowingErrorContext final : public DeviceErrorContext
{
public:
    explicit ThrowingErrorContext(int32_t version = 30) : version_(version) {}
    void throwDeviceError(DeviceErrorClass errorClass, int32_t id, const std::vector<std::string>& arguments) override
    {
        const char* text = player::playerErrorText(id, 0);
        const std::string* given[4] = {};
        for (size_t i = 0; i < arguments.size() && i < 4; ++i)
            given[i] = &arguments[i];
        throw DeviceError {errorClass, id,
                           "Error #" + std::to_string(id) + ": " +
                               player::fillErrorPlaceholders(text ? text : "", given, int32_t(arguments.size()))};
    }
    int32_t contentVersion() const override { return version_; }

private:
    int32_t version_;
};

class TestTexture final : public Texture2DResource
{
public:
    using Texture2DResource::Texture2DResource;
    bool allocate() override { return true; }
};

class TestCubeTexture final : public CubeTextureResource
{
public:
    using CubeTextureResource::CubeTextureResource;
    bool allocate() override { return true; }
};

class TestRectangleTexture final : public RectangleTextureResource
{
public:
    using RectangleTextureResource::RectangleTextureResource;
    bool allocate() override { return true; }
};

class TestProgram final : public ProgramResource
{
public:
    using ProgramResource::ProgramResource;
    bool isReady() const override { return ready; }
    bool ready = true;

protected:
    bool uploadNative(const uint8_t*, size_t, const uint8_t*, size_t, shader::ShaderErrorReporter&) override { return true; }
};

class TestRenderTarget final : public RenderTarget
{
public:
    TestRenderTarget() { ++live; }
    ~TestRenderTarget() override { --live; }
    static inline int live = 0;
    bool matches(int32_t w, int32_t h, int32_t, bool, int32_t, int32_t) const override { return w == width && h == height; }
    bool resizeOrConfigure(int32_t w, int32_t h, int32_t, bool, int32_t, int32_t, bool) override
    {
        width = w;
        height = h;
        return true;
    }
    void attachColor(TextureResource* t, int32_t) override { color = t; }
    void detachColor(TextureResource*, int32_t) override { color = nullptr; }
    void attachColorOutput(TextureResource*, int32_t, int32_t) override {}
    void detachColorOutput(TextureResource*, int32_t, int32_t) override {}
    int32_t width = 0;
    int32_t height = 0;
    TextureResource* color = nullptr;
};

// Records which backend slot ran; execute validates silently and picks the target as a real
// backend does, so the core's bookkeeping runs end to end.
class SlotRecordingDevice : public Context3DDevice
{
public:
    explicit SlotRecordingDevice(int32_t profile = 1) : Context3DDevice(profile) {}
    ~SlotRecordingDevice() override
    {
        teardown();
        deleteRenderTargets();
    }

    bool execute() override
    {
        slots.push_back("execute");
        DeviceRenderState& s = *executingState();
        if (!validateDraw(*this, s, nullptr))
            return false;
        bool changed = false;
        if (!selectRenderTarget(*this, changed))
            return false;
        if (s.command == 1)
            noteCleared(s);
        else
            ++draws;
        return true;
    }
    void present() override
    {
        slots.push_back("present");
        Context3DDevice::present();
    }
    Texture2DResource* createTexture(int32_t width, int32_t height, int32_t format, bool optimize, int32_t streaming) override
    {
        auto* texture = new TestTexture(this);
        texture->width = uint32_t(width);
        texture->height = uint32_t(height);
        texture->currentFormat = texture->requestedFormat = format;
        texture->optimizeForRenderToTexture = optimize;
        texture->streamingLevels = streaming;
        texture->initializeLevels();
        registerResource(texture);
        return texture;
    }
    CubeTextureResource* createCubeTexture(int32_t size, int32_t format, bool optimize, int32_t streaming) override
    {
        auto* texture = new TestCubeTexture(this);
        texture->edge = uint32_t(size);
        texture->currentFormat = texture->requestedFormat = format;
        texture->optimizeForRenderToTexture = optimize;
        texture->streamingLevels = streaming;
        texture->initializeLevels();
        registerResource(texture);
        return texture;
    }
    RectangleTextureResource* createRectangleTexture(int32_t width, int32_t height, int32_t format, bool optimize) override
    {
        auto* texture = new TestRectangleTexture(this);
        texture->width = uint32_t(width);
        texture->height = uint32_t(height);
        texture->currentFormat = texture->requestedFormat = format;
        texture->optimizeForRenderToTexture = optimize;
        registerResource(texture);
        return texture;
    }
    ProgramResource* createProgram() override
    {
        auto* program = new TestProgram(this);
        registerResource(program);
        return program;
    }
    IndexBufferResource* createIndexBuffer(int32_t numIndices, int32_t usage) override
    {
        auto* buffer = new IndexBufferResource(this);
        buffer->indexCount = uint32_t(numIndices);
        buffer->usage = usage;
        buffer->missing.reset(uint32_t(numIndices));
        registerResource(buffer);
        return buffer;
    }
    VertexBufferResource* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, int32_t usage) override
    {
        auto* buffer = new VertexBufferResource(this);
        buffer->vertexCount = uint32_t(numVertices);
        buffer->data32PerVertex = uint32_t(data32PerVertex);
        buffer->usage = usage;
        buffer->missing.reset(uint32_t(numVertices));
        registerResource(buffer);
        return buffer;
    }
    bool compositeToStage(void*) override { return false; }
    bool drawToBitmap(uint32_t*, int32_t, int32_t, int32_t) override { return false; }
    int32_t rendererKind() const override { return 2; }
    void driverInfo(std::string& text) const override { text += "Recording"; }
    bool isContextLost() const override { return false; }
    int32_t supportedCompressedFormats() const override { return 0; }
    RenderTarget* createRenderTarget(bool) override { return new TestRenderTarget; }

    std::vector<std::string> slots;
    int32_t draws = 0;
};

} // namespace stage3d::testing
