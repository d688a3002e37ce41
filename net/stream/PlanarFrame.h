#pragma once

#include <array>
#include <cstdint>

namespace media {
struct YuvToRgbTable;
}

namespace net::stream {

// A decoder's picture as plane starts and strides (alpha null when there is none).
struct PictureView
{
    const uint8_t* planes[4] = {};
    int32_t strides[4] = {};
    int32_t width = 0;
    int32_t height = 0;
};

// A YUV 4:2:0 picture handed to presentation: its own copy of a decoder's planes, or a view into
// them while the decoder keeps them unchanged.
class PlanarFrame
{
public:
    enum Layout : int32_t { kEmpty = 0, kPlanar = 1, kPlanarAlpha = 2 };
    static constexpr int32_t kAlignment = 4;

    PlanarFrame() = default;
    ~PlanarFrame()
    {
        clear();
        freeTable();
    }
    PlanarFrame(const PlanarFrame&) = delete;
    PlanarFrame& operator=(const PlanarFrame&) = delete;

    // False (and the frame empty) when the storage cannot be had.
    bool copy(const PictureView& picture, int32_t width, int32_t height);
    void reference(const PictureView& picture, int32_t width, int32_t height);
    void setColourParameters(int32_t kind, bool fullRange);
    // Made on first use for the colour parameters; null when memory runs out.
    const media::YuvToRgbTable* conversionTable();
    void clear();

    Layout layout() const { return layout_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    const uint8_t* plane(int32_t index) const { return planes_[index]; }
    int32_t stride(int32_t index) const { return strides_[index]; }
    bool ownsStorage() const { return storage_ != nullptr; }
    int32_t colourKind() const { return colourKind_; }
    bool fullRange() const { return fullRange_; }

private:
    void freeTable();

    int32_t width_ = 0;
    int32_t height_ = 0;
    uint8_t* planes_[4] = {};
    int32_t strides_[4] = {};
    Layout layout_ = kEmpty;
    int32_t colourKind_ = 0;
    bool fullRange_ = false;
    media::YuvToRgbTable* table_ = nullptr;
    uint8_t* storage_ = nullptr;
    // The strides, alpha presence and height the storage was made for.
    int32_t storedStrides_[4] = {};
    int32_t storedHeight_ = -1;
    bool storedAlpha_ = false;
};

// Rows blue, green, red; columns Y, U, V: YUV of the matrix kind (0 BT.601, 1 BT.709, 2 SMPTE 240M,
// 3 FCC) to linear sRGB through the kind's primaries.
using ColourMatrix = std::array<std::array<float, 3>, 3>;
ColourMatrix colourMatrix(int32_t kind, bool fullRange);
// The matrix before the primaries and the sRGB steps.
ColourMatrix baseColourMatrix(int32_t kind, bool fullRange);

// True when the text's bytes occur within the first `length` bytes.
bool containsText(const uint8_t* bytes, int32_t length, const char* text);

} // namespace net::stream
