#pragma once

#include <cstdint>

namespace display {
struct MATRIX;
struct SRECT;
}

namespace text {

class DeviceTextCache;
class DeviceTextEntry;

// A corner of a device-text quad: position (pixels), texture coordinate (texels) and colour.
struct DeviceTextVertex
{
    float x, y;
    float u, v;
    uint32_t color;
};

// What the device-text cache asks of the GPU renderer: alpha textures for cached runs, the state
// and indexed draw of one textured quad, and the list of caches it destroys at teardown.
class DeviceTextRenderer
{
public:
    static constexpr int32_t kAlpha8Format = 14;
    using Texture = uint32_t; // 0: none

    virtual ~DeviceTextRenderer() = default;

    virtual Texture createTexture(DeviceTextEntry& item) = 0;
    virtual bool allocateTexture(Texture texture, int32_t width, int32_t height, int32_t format) = 0;
    virtual void uploadTexture(Texture texture, const display::SRECT& rect, const uint8_t* bytes, int32_t stride) = 0;
    // False once the renderer no longer accepts the texture (a lost context, say).
    virtual bool isTextureValid(Texture texture) const = 0;
    virtual void releaseTexture(Texture texture) = 0;
    // rect is the entry's whole quad, visible the part of it drawn.
    virtual void setTextState(const display::MATRIX& matrix, DeviceTextEntry& item, const display::SRECT& rect,
                              const display::SRECT& visible, uint32_t color) = 0;
    virtual void drawIndexed(const DeviceTextVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                             int32_t indexCount) = 0;

    // Head of the renderer's list of caches; empty when the renderer starts.
    DeviceTextCache*& textCaches() { return textCaches_; }

private:
    DeviceTextCache* textCaches_ = nullptr;
};

} // namespace text
