#pragma once

#include <cstdint>
#include <memory>

namespace render {

// The CPU side of a video frame's textures: Y and interleaved U, V planes (format 3) or one RGBA
// plane (format 1), at an allocated size raised to multiples of 32 (powers of two first when the
// GPU needs them). Rows narrower than the allocation repeat their last sample once, so filtering
// at the frame's edge never reaches the grey fill.
class VideoFramePlanes
{
public:
    static constexpr int32_t kFormatRgba = 1;
    static constexpr int32_t kFormatYuv = 3;
    static constexpr int32_t kMaxPlanes = 3;
    static constexpr uint8_t kGrey = 127;

    struct Plane
    {
        uint32_t name = 0;
        int32_t width = 0;
        int32_t height = 0;
        uint32_t glFormat = 0;
        int32_t bytesPerPixel = 0;
        int32_t rowBytes = 0;
        std::unique_ptr<uint8_t[]> buffer;
        // The rows start at the buffer raised to 32 bytes.
        uint8_t* rows = nullptr;
    };

    // A texture side for a frame side: a power of two first when the GPU needs one, then a
    // multiple of 32.
    static int32_t allocatedSide(int32_t size, bool powerOfTwo);

    VideoFramePlanes(int32_t width, int32_t height, bool hasAlpha, bool powerOfTwo)
        : width_(width), height_(height), hasAlpha_(hasAlpha), powerOfTwo_(powerOfTwo)
    {
    }

    // Makes the planes of the format, grey; false (and none) when memory fails.
    bool allocate();
    void free();
    bool allocated() const { return count_ > 0; }
    // Frees the planes for the RGBA layout; the caller allocates again.
    bool switchToRgba();

    // Rows first..first+count of the frame; planes: Y, U, V and (with alpha) A.
    void uploadYuv(const uint8_t* const planes[4], int32_t first, int32_t count, int32_t yRowBytes, int32_t chromaRowBytes,
                   int32_t alphaRowBytes);
    // The frame's rows, 32-bit copied or 24-bit widened with opaque alpha.
    void uploadRgb(const uint8_t* pixels, int32_t rowBytes, bool is24Bit);

    // Every plane's texture, filters and clamping, with the CPU rows (or grey rows); false at the
    // first GL error (the names made so far stay for release).
    bool makeTextures(uint32_t filter, bool fromRows);
    // The whole of every plane again from its rows.
    bool uploadTextures();
    void deleteTextures(bool keepNames);
    // Plane i on unit first + i.
    void bind(int32_t firstUnit, uint32_t filter) const;
    void unbind(int32_t firstUnit) const;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t format() const { return format_; }
    int32_t count() const { return count_; }
    const Plane& plane(int32_t index) const { return planes_[index]; }
    int32_t allocatedWidth() const { return allocatedWidth_; }
    int32_t allocatedHeight() const { return allocatedHeight_; }
    float widthScale() const { return allocatedWidth_ ? 1.0f / float(allocatedWidth_) : 0; }
    float heightScale() const { return allocatedHeight_ ? 1.0f / float(allocatedHeight_) : 0; }
    // 1 (BGRA sampled as RGBA) for format 1, 9 for format 3.
    int32_t blitKind() const { return format_ == kFormatRgba ? 1 : format_ == kFormatYuv ? 9 : 3; }
    bool texturesMade = false;
    bool hasFrame = false;
    bool dirty = false;

private:
    int32_t width_;
    int32_t height_;
    bool hasAlpha_;
    bool powerOfTwo_;
    int32_t format_ = kFormatYuv;
    int32_t count_ = 0;
    int32_t allocatedWidth_ = 0;
    int32_t allocatedHeight_ = 0;
    Plane planes_[kMaxPlanes];
};

// GL errors since the last check; true when there were none.
bool drainGLErrors();

} // namespace render
