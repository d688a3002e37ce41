#pragma once

#include "render/gpu/GLResource.h"
#include "render/gpu/GPUTexture.h"
#include "render/gpu/VideoFramePlanes.h"

#include <cstdint>

namespace render {

class TextureOwner;

// Decoded video frames as textures of their display context: Y and interleaved chroma planes
// (optionally Y with alpha) or RGBA, which the blit programs turn to colour. The CPU planes
// outlive the context's objects: the textures are made again from them on the next bind.
class GLVideoTexture final : public GPUTexture, private GLResource
{
public:
    static constexpr uint32_t kAlphaPlane = 0x8000;

    GLVideoTexture(TextureOwner& owner, int32_t width, int32_t height, uint32_t flags);
    ~GLVideoTexture() override;
    GLVideoTexture(const GLVideoTexture&) = delete;
    GLVideoTexture& operator=(const GLVideoTexture&) = delete;

    // The CPU planes, then the textures; a failure frees the planes.
    bool allocate();
    bool switchToRGBA();
    void uploadYUV(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t yRowBytes, int32_t chromaRowBytes,
                   int32_t alphaRowBytes);
    void uploadRGB(const uint8_t* pixels, int32_t rowBytes, bool is24Bit);
    // Plane i on unit first + i with the stored filter; the kind's filter (linear for 2) is kept
    // for the next bind.
    bool bindPlanes(int32_t firstUnit, int32_t filterKind);
    void markDirty();
    // The filter of the next bind: linear for kind 2, else nearest.
    void setFilterKind(int32_t filterKind);
    // Deletes the textures (keeping their names forgets them only); the CPU planes stay.
    void release(bool keepNames);

    const VideoFramePlanes& planes() const { return planes_; }
    int32_t blitKind() const { return planes_.blitKind(); }

    // GPUTexture
    bool bind(int32_t unit, int32_t mode) override { return bindPlanes(unit, mode); }
    void unbind(int32_t unit) override { planes_.unbind(unit); }
    int32_t width() const override { return planes_.allocatedWidth(); }
    int32_t height() const override { return planes_.allocatedHeight(); }
    uint32_t formatFlags() const override;

private:
    void releaseGL(bool current) override { release(!current); }

    // Textures made and filled from the planes before they are bound.
    bool makeCurrent();

    TextureOwner& owner_;
    uint32_t flags_;
    VideoFramePlanes planes_;
    uint32_t filter_;
};

} // namespace render
