#pragma once

#include "stage3d/Context3DDevice.h"
#include "stage3d/gl/GLDeviceProbe.h"

#include <cstdint>
#include <memory>

namespace render {
class ShaderProgram;
}

namespace stage3d::gl {

// The platform's side of a GL device: the shared GL context it draws with.
class Stage3DPlatform
{
public:
    virtual ~Stage3DPlatform() = default;
    // Makes the shared context current for this device's GL calls; false when it cannot be used.
    virtual bool makeCurrent() = 0;
    virtual void releaseCurrent() {}
    virtual bool isContextLost() const { return false; }
};

class Context3DDeviceGL;

class Texture2DGL final : public Texture2DResource
{
public:
    explicit Texture2DGL(Context3DDeviceGL* owner);
    ~Texture2DGL() override;
    void detach() override;
    bool allocate() override;
    // One mip level from 32-bit BGRA pixels (0xAARRGGBB words), rows top first.
    bool uploadBgra(int32_t level, const uint32_t* pixels);
    bool upload(const uint8_t* pixels, int32_t rowBytes, int32_t sourceFormat, int32_t width, int32_t height, bool bottomUp) override;
    uint32_t glName() const { return name_; }

private:
    void deleteGL();
    uint32_t name_ = 0;
};

class ProgramResourceGL final : public ProgramResource
{
public:
    explicit ProgramResourceGL(Context3DDeviceGL* owner);
    ~ProgramResourceGL() override;
    void detach() override;
    bool isReady() const override { return program_ != nullptr; }
    render::ShaderProgram* program() const { return program_.get(); }
    // The register reads of the linked pair, after translation.
    const shader::ProgramInfo& linkedVertex() const { return linkedVertex_; }
    const shader::ProgramInfo& linkedFragment() const { return linkedFragment_; }

protected:
    bool uploadNative(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength,
                      shader::ShaderErrorReporter& reporter) override;

private:
    std::unique_ptr<render::ShaderProgram> program_;
    shader::ProgramInfo linkedVertex_ {};
    shader::ProgramInfo linkedFragment_ {};
};

class IndexBufferGL final : public IndexBufferResource
{
public:
    IndexBufferGL(Context3DDeviceGL* owner, uint32_t count, int32_t usage);
    ~IndexBufferGL() override;
    void detach() override;
    bool upload16(const uint16_t* values, uint32_t start, uint32_t count) override;
    bool upload32(const uint32_t* values, uint32_t start, uint32_t count) override;
    uint32_t glName() const { return name_; }

private:
    bool send(const uint16_t* values, uint32_t start, uint32_t count);
    void deleteGL();
    uint32_t name_ = 0;
};

class VertexBufferGL final : public VertexBufferResource
{
public:
    VertexBufferGL(Context3DDeviceGL* owner, uint32_t count, uint32_t data32PerVertex, int32_t usage);
    ~VertexBufferGL() override;
    void detach() override;
    bool uploadBytes(const uint8_t* source, uint32_t stride, uint32_t start, uint32_t count) override;
    bool uploadDoubles(const double* values, uint32_t start, uint32_t count) override;
    uint32_t glName() const { return name_; }

private:
    // Tightly packed vertices; a whole-buffer upload respecifies the storage.
    bool send(const void* vertices, uint32_t start, uint32_t count);
    void deleteGL();
    uint32_t name_ = 0;
};

// The hardware back end of a context over OpenGL ES 2 or 3: resources are GL objects, commands
// run on the platform's shared context, the back buffer is a framebuffer of its own.
class Context3DDeviceGL : public Context3DDevice
{
public:
    Context3DDeviceGL(Stage3DPlatform& platform, int32_t profile);
    ~Context3DDeviceGL() override;

    bool initialize() override;
    bool execute() override;
    Texture2DResource* createTexture(int32_t width, int32_t height, int32_t format, bool optimizeForRenderToTexture,
                                     int32_t streamingLevels) override;
    // Cube, rectangle and video textures are not built on this device yet.
    CubeTextureResource* createCubeTexture(int32_t, int32_t, bool, int32_t) override { return nullptr; }
    RectangleTextureResource* createRectangleTexture(int32_t, int32_t, int32_t, bool) override { return nullptr; }
    ProgramResource* createProgram() override;
    IndexBufferResource* createIndexBuffer(int32_t numIndices, int32_t bufferUsage) override;
    VertexBufferResource* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, int32_t bufferUsage) override;
    // No plane shows the back buffer yet: the frame is read back.
    bool compositeToStage(void*) override { return false; }
    bool drawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes) override;
    int32_t rendererKind() const override { return 2; }
    void driverInfo(std::string& text) const override;
    bool isContextLost() const override { return platform_.isContextLost(); }
    int32_t maxBackBufferSize() const override { return int32_t(capabilities_.maxRenderSize ? capabilities_.maxRenderSize : 2048); }
    int32_t supportedCompressedFormats() const override { return int32_t(capabilities_.compressedFormats); }
    RenderTarget* createRenderTarget(bool forBackBuffer) override;

    const GLDeviceCapabilities& capabilities() const { return capabilities_; }
    // True when the shared context is current for a GL call of this device.
    bool enter() const { return platform_.makeCurrent(); }
    void leave() const { platform_.releaseCurrent(); }

private:
    bool clearTarget(const DeviceRenderState& state);
    bool draw(const DeviceRenderState& state, bool intoTexture, int32_t targetHeight);

    Stage3DPlatform& platform_;
    GLDeviceCapabilities capabilities_;
};

} // namespace stage3d::gl
