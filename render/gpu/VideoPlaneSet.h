#pragma once

#include "display/Geometry.h"
#include "player/PlatformCriticalSection.h"
#include "render/gpu/BlitProgramSet.h"
#include "render/gpu/GLResource.h"
#include "render/gpu/GPUTexture.h"
#include "render/gpu/VideoFramePlanes.h"

#include <array>
#include <cstdint>
#include <memory>

namespace render {

class TextureOwner;
class VideoPlaneSet;

// The YUV-to-RGB matrix of a decoder format code (1 BT.709, 2 SMPTE 240M, 3 FCC, otherwise
// BT.601) in the blit programs' layout: rows R, G, B; columns Y, V, U, unused. Video range scales
// luma by 255/219 from black level 16 and chroma by 255/224.
void yuvColourMatrix(int32_t code, bool fullRange, float matrix[12], int32_t& blackLevel);

// The view side of a plane set: its frame size and current slot, and what placing it again does.
class VideoPlaneNode
{
public:
    virtual ~VideoPlaneNode() = default;
    // Placement after the frame size changed (the view's own work).
    virtual void update(bool force) = 0;

    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t current = -1;
    bool needsRedraw = false;
};

// One frame slot of a plane set: the frame's planes, written by the decoder under the plane's lock.
class GLFramePlane final : public GPUTexture
{
public:
    GLFramePlane(VideoPlaneSet& owner, int32_t width, int32_t height, bool powerOfTwo);
    ~GLFramePlane() override;

    bool resize(int32_t width, int32_t height);
    void lockFrame() { lock_.lock(); }
    void unlockFrame() { lock_.unlock(); }
    void uploadYUV(const uint8_t* const planes[3], int32_t first, int32_t count, int32_t yRowBytes, int32_t chromaRowBytes);
    void uploadRGB(const uint8_t* pixels, int32_t rowBytes, bool is24Bit);
    bool switchToRGBA();
    // Textures made with the frame's rows at once, later replaced whole when dirty.
    bool makeTexturesCurrent();
    // Plane 0 on the unit, uploaded as needed; its name, 0 on failure.
    uint32_t firstPlaneTexture(int32_t unit);
    // keepNames: the context is gone with them; they are only forgotten.
    void releaseTextures(bool keepNames = false) { planes_.deleteTextures(keepNames); }
    // The owner's overlay over the frame, through the given blit programs; the quads drawn.
    int32_t drawOverlay(float originX, float originY, BlitProgramSet& blits, const float projection[4]);

    const VideoFramePlanes& planes() const { return planes_; }
    int32_t frameWidth() const { return planes_.width(); }
    int32_t frameHeight() const { return planes_.height(); }

    // GPUTexture
    bool bind(int32_t unit, int32_t mode) override;
    void unbind(int32_t unit) override { planes_.unbind(unit); }
    int32_t width() const override { return planes_.allocatedWidth(); }
    int32_t height() const override { return planes_.allocatedHeight(); }
    uint32_t formatFlags() const override { return kContentSmaller | kYuvOpaque; }

private:
    VideoPlaneSet& owner_;
    bool powerOfTwo_;
    VideoFramePlanes planes_;
    player::PlatformCriticalSection lock_;
};

// CPU-made BGRA pixels drawn over the frame: the writer fills the back buffer, publishes it with
// up to two (destination, source) rectangle pairs, and the drawer shows the front one.
class GLOverlayBuffer
{
public:
    struct Rect
    {
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    GLOverlayBuffer();
    ~GLOverlayBuffer();

    void setSize(int32_t width, int32_t height);
    // The back buffer's pixel at the rectangle's top-left, and its row bytes.
    uint8_t* backBuffer(const Rect& rect, int32_t& rowBytes);
    void publish(const Rect* destinations, const Rect* sources, int32_t count);
    void reset();
    // Quads drawn (one per published pair), at origin, blended, red and blue exchanged.
    int32_t draw(float originX, float originY, BlitProgramSet& blits, const float projection[4]);

private:
    struct Buffer
    {
        uint32_t name = 0;
        bool remake = true;
        bool dirty = true;
        int32_t width = 0;
        int32_t height = 0;
        int32_t rowBytes = 0;
        std::unique_ptr<uint8_t[]> pixels;
        size_t capacity = 0;
    };

    std::array<Buffer, 2> buffers_;
    int32_t front_ = 0;
    int32_t count_ = 0;
    std::array<Rect, 2> destinations_ {};
    std::array<Rect, 2> sources_ {};
    int32_t wantedWidth_ = 0;
    int32_t wantedHeight_ = 0;
    player::PlatformCriticalSection lock_;
};

// Draws a frame's planes into an RGBA texture of its own through its blit programs.
class VideoFrameConverter
{
public:
    ~VideoFrameConverter();

    // Redraws when marked dirty; false for a zero size or a framebuffer GL refuses.
    bool convert(GLFramePlane& frame, const float matrix[12], int32_t blitKind, int32_t blackLevel, float scaleX, float scaleY);
    // deleteNames false: the context is gone with them; they are only forgotten.
    void release(bool deleteNames = true);
    void markDirty() { dirty_ = true; }
    uint32_t texture() const { return texture_; }

private:
    int32_t allocatedWidth_ = 0;
    int32_t allocatedHeight_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    BlitProgramSet blits_;
    uint32_t texture_ = 0;
    uint32_t framebuffer_ = 0;
    bool dirty_ = false;
};

// The GPU end of a video stream shown as a texture: 24 frame slots the decoder fills, the current
// one selected by the consumer and handed out as its first plane or converted to RGBA.
class VideoPlaneSet
{
public:
    static constexpr int32_t kSlots = 24;

    VideoPlaneSet(TextureOwner& owner, VideoPlaneNode& node);
    virtual ~VideoPlaneSet();
    VideoPlaneSet(const VideoPlaneSet&) = delete;
    VideoPlaneSet& operator=(const VideoPlaneSet&) = delete;

    GLFramePlane* createFrame(int32_t index, int32_t width, int32_t height);
    void deleteFrame(int32_t index);
    virtual bool selectFrame(GLFramePlane* frame);
    GLFramePlane* currentFrame() const;
    // 0 without a current frame; the converter's texture when it has one, else the current
    // frame's first plane on the unit.
    uint32_t textureName(int32_t unit);
    uint32_t textureTarget() const;
    // Draws the current frame into the converter's texture with the colour format; sets drawn.
    bool convertCurrentFrame(int32_t formatCode, bool fullRange, bool& drawn);
    // Every frame's plane textures, then the converter's texture and framebuffer; all are made
    // again on their next use.
    void releaseTextures(bool deleteNames = true);
    GLOverlayBuffer& overlayBuffer() { return overlay_; }
    TextureOwner& owner() const { return owner_; }

private:
    TextureOwner& owner_;
    VideoPlaneNode& node_;
    VideoFrameConverter converter_;
    bool needsConversion_ = false;
    GLOverlayBuffer overlay_;
    std::array<std::unique_ptr<GLFramePlane>, kSlots> frames_;
};

// The set the gpu display context makes for its renderer: selecting reports false after doing
// the same, the frame's lock is reachable through it, and it lets go of its textures with the
// context's other objects.
class DisplayVideoPlaneSet final : public VideoPlaneSet, private GLResource
{
public:
    DisplayVideoPlaneSet(TextureOwner& owner, VideoPlaneNode& node);
    ~DisplayVideoPlaneSet() override;
    bool selectFrame(GLFramePlane* frame) override;
    void lockCurrentFrame();
    void unlockCurrentFrame();

private:
    void releaseGL(bool current) override { releaseTextures(current); }
};

} // namespace render
