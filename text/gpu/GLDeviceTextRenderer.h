#pragma once

#include "display/Geometry.h"
#include "display/render/RenderTransform.h"
#include "render/soft/filters/GpuResourceNode.h"
#include "text/device/DeviceBitmap.h"
#include "text/device/DeviceTextRenderer.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace render {
class GLRenderer;
class RendererTexture;
}

namespace text {

// Device-font text on the GL renderer: the cached runs' coverage as alpha textures of the renderer,
// drawn as quads tinted in the run's colour, placed through the render transform of the field's
// object. Made beside a GL renderer, whose fields then find it; its owner lets it go before the
// renderer, and it destroys every device-text cache first.
class GLDeviceTextRenderer final : public DeviceTextRenderer, private render::GpuResourceNode
{
public:
    // The scratch bitmap's size, which also bounds each cache's texture area.
    static constexpr int32_t kScratchWidth = 1024;
    static constexpr int32_t kScratchHeight = 256;

    explicit GLDeviceTextRenderer(render::GLRenderer& renderer);
    ~GLDeviceTextRenderer() override;
    GLDeviceTextRenderer(const GLDeviceTextRenderer&) = delete;
    GLDeviceTextRenderer& operator=(const GLDeviceTextRenderer&) = delete;

    Texture createTexture(DeviceTextEntry& item) override;
    bool allocateTexture(Texture texture, int32_t width, int32_t height, int32_t format) override;
    void uploadTexture(Texture texture, const display::SRECT& rect, const uint8_t* bytes, int32_t stride) override;
    bool isTextureValid(Texture texture) const override;
    void releaseTexture(Texture texture) override;
    void setTextState(const display::MATRIX& matrix, DeviceTextEntry& item, const display::SRECT& rect,
                      const display::SRECT& visible, uint32_t color) override;
    void drawIndexed(const DeviceTextVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                     int32_t indexCount) override;
    DeviceBitmap* scratch() override { return &scratch_; }
    void setObject(const display::RenderTransform* transform) override;

    size_t textureCount() const { return textures_.size(); }

private:
    render::RendererTexture* find(Texture texture) const;
    // A lost or released context: the textures go, and the caches' entries are made again.
    void releaseGpuResources() override;
    int32_t resourceState() const override { return int32_t(textures_.size()); }

    render::GLRenderer& renderer_;
    std::vector<uint8_t> scratchPixels_;
    DeviceBitmap scratch_;
    std::unordered_map<Texture, std::unique_ptr<render::RendererTexture>> textures_;
    Texture nextTexture_ = 1;
    display::RenderTransform object_;
    bool hasObject_ = false;
    // The quad's set-up succeeded.
    bool drawable_ = false;
};

} // namespace text
