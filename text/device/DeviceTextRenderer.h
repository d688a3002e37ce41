#pragma once

#include <cstdint>

namespace display {
class IGPURenderInterface;
struct ColorTransform;
struct MATRIX;
struct RenderTransform;
struct SRECT;
}

namespace text {

class DeviceBitmap;
class DeviceTextCache;
class DeviceTextEntry;

// A corner of a device-text quad: position (pixels), texture coordinate (texels) and colour.
struct DeviceTextVertex
{
    float x, y;
    float u, v;
    uint32_t color;
};

// What the text drawing device and its device-text cache ask of the GPU renderer: alpha textures
// for cached runs, the state and indexed draw of one textured quad, the list of caches it destroys
// at teardown, and the device's primitives (lines, rectangles, clips) in the order of its
// interface. A renderer without primitives draws none and clips by bounds.
class DeviceTextRenderer
{
public:
    static constexpr int32_t kAlpha8Format = 14;
    using Texture = uint32_t; // 0: none
    enum PrimitiveKind : int32_t { kFillPrimitive = 0, kLinePrimitive = 2 };

    // Stops serving its display renderer.
    virtual ~DeviceTextRenderer();

    // The text renderer serving a display list's GPU renderer, or null: fields reach it through
    // the renderer that draws them.
    static DeviceTextRenderer* serving(const display::IGPURenderInterface* gpu);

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

    // Clips in device pixels, taken off in the opposite order.
    virtual void pushClipRect(const display::SRECT& /*rect*/) {}
    virtual void popClipRect() {}
    // Prepares the next primitive: its matrix (twips or sub-pixels to device pixels), colour
    // transform, kind, colour and line width. False when it is not to be drawn.
    virtual bool beginPrimitive(const display::MATRIX& /*matrix*/, const display::ColorTransform& /*transform*/,
                                PrimitiveKind /*kind*/, uint32_t /*color*/, double /*lineWidth*/)
    {
        return false;
    }
    virtual void fillRect(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/) {}
    virtual void strokeRect(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/) {}
    virtual void drawLine(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/) {}
    // Only rectangles can clip.
    virtual bool clipsByBounds() const { return true; }
    // A rectangle clip under a matrix that turns or skews it.
    virtual void pushClipShape(const display::SRECT& /*rect*/, const display::MATRIX& /*matrix*/) {}
    virtual void popClipShape() {}

    // The bitmap runs are rasterized in before their coverage becomes a texture; none when the
    // renderer takes no device-font runs.
    virtual DeviceBitmap* scratch() { return nullptr; }
    // The display object whose field is drawn next (none after it): quads are in the field's pixels,
    // which its render transform places on the target and whose colour transform tints them.
    virtual void setObject(const display::RenderTransform* /*transform*/) {}

    // Head of the renderer's list of caches; empty when the renderer starts.
    DeviceTextCache*& textCaches() { return textCaches_; }

protected:
    // From now on serving(gpu) answers this renderer (null: none).
    void serve(const display::IGPURenderInterface* gpu);

private:
    DeviceTextCache* textCaches_ = nullptr;
    const display::IGPURenderInterface* served_ = nullptr;
};

} // namespace text
