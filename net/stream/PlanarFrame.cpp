#include "net/stream/PlanarFrame.h"

#include "media/video/YuvFrames.h"

#include <cstdlib>
#include <cstring>

namespace net::stream {

namespace {

using Matrix = double[3][3];

void multiply(const Matrix a, const Matrix b, Matrix out)
{
    Matrix product = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                product[i][j] += a[i][k] * b[k][j];
    std::memcpy(out, product, sizeof product);
}

// RGB to CIE XYZ of each kind's primaries; kinds 2 and 3 share theirs.
constexpr Matrix kPrimaries[3] = {
    {{0.4306, 0.3415, 0.1783}, {0.222, 0.7066, 0.0713}, {0.0202, 0.1296, 0.9391}},
    {{0.4125, 0.3576, 0.1804}, {0.2127, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9503}},
    {{0.3936, 0.3652, 0.1916}, {0.2124, 0.701, 0.0865}, {0.0187, 0.1119, 0.9582}},
};
constexpr Matrix kXyzToSrgb = {{3.2405, -1.5371, -0.4985}, {-0.9683, 1.876, 0.0416}, {0.0556, -0.204, 1.0572}};

void base(int32_t kind, bool fullRange, Matrix out)
{
    static constexpr double kCoefficients[4][2] = {{0.299, 0.114}, {0.2126, 0.0722}, {0.212, 0.087}, {0.30, 0.11}};
    const int32_t index = kind >= 0 && kind <= 3 ? kind : 0;
    const double kr = kCoefficients[index][0], kb = kCoefficients[index][1];
    const double c = fullRange ? 1 : 255.0 / 219.0;
    const double d = fullRange ? 1 : 255.0 / 224.0;
    const double e = d * (2 - 2 * kb), f = d * (2 - 2 * kr);
    const double kg = 1 - kr - kb;
    const Matrix m = {{c, e, 0}, {c, kg == 0 ? 0 : -kb * e / kg, kg == 0 ? 0 : -kr * f / kg}, {c, 0, f}};
    std::memcpy(out, m, sizeof m);
}

ColourMatrix toFloat(const Matrix m)
{
    ColourMatrix out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = float(m[i][j]);
    return out;
}

} // namespace

ColourMatrix baseColourMatrix(int32_t kind, bool fullRange)
{
    Matrix m;
    base(kind, fullRange, m);
    return toFloat(m);
}

ColourMatrix colourMatrix(int32_t kind, bool fullRange)
{
    Matrix m;
    base(kind, fullRange, m);
    if (kind >= 0 && kind <= 3)
        multiply(m, kPrimaries[kind < 2 ? kind : 2], m);
    multiply(m, kXyzToSrgb, m);
    return toFloat(m);
}

bool containsText(const uint8_t* bytes, int32_t length, const char* text)
{
    const size_t needle = std::strlen(text);
    if (!bytes || length < 1 || needle > size_t(length))
        return false;
    for (size_t at = 0; at + needle <= size_t(length); ++at)
        if (std::memcmp(bytes + at, text, needle) == 0)
            return true;
    return false;
}

bool PlanarFrame::copy(const PictureView& picture, int32_t width, int32_t height)
{
    const bool alpha = picture.planes[3] != nullptr;
    const bool sameShape = layout_ != kEmpty && storage_ && storedHeight_ == height && storedAlpha_ == alpha
                        && std::memcmp(storedStrides_, picture.strides, sizeof storedStrides_) == 0;
    if (!sameShape) {
        clear();
        const size_t lumaSize = size_t(picture.strides[0]) * height;
        const size_t chromaSize = size_t(picture.strides[1]) * ((height + 1) / 2);
        const size_t alphaSize = alpha ? size_t(picture.strides[3]) * height : 0;
        storage_ = static_cast<uint8_t*>(std::malloc(kAlignment + lumaSize + 2 * chromaSize + alphaSize));
        if (!storage_)
            return false;
        uint8_t* at = reinterpret_cast<uint8_t*>((uintptr_t(storage_) + kAlignment - 1) & ~uintptr_t(kAlignment - 1));
        planes_[0] = at;
        planes_[1] = at + lumaSize;
        planes_[2] = planes_[1] + chromaSize;
        planes_[3] = alpha ? planes_[2] + chromaSize : nullptr;
        std::memcpy(strides_, picture.strides, sizeof strides_);
        std::memcpy(storedStrides_, picture.strides, sizeof storedStrides_);
        storedHeight_ = height;
        storedAlpha_ = alpha;
    }
    // Row by row and only the picture's width: decoders' rows carry borders past both ends.
    const int32_t chromaWidth = (width + 1) / 2, chromaRows = (height + 1) / 2;
    const int32_t widths[4] = {width, chromaWidth, chromaWidth, width};
    const int32_t rows[4] = {height, chromaRows, chromaRows, height};
    for (int p = 0; p < 4; ++p) {
        if (!planes_[p] || !picture.planes[p])
            continue;
        for (int32_t y = 0; y < rows[p]; ++y)
            std::memcpy(planes_[p] + size_t(y) * strides_[p], picture.planes[p] + size_t(y) * picture.strides[p],
                        size_t(widths[p]));
    }
    width_ = width;
    height_ = height;
    layout_ = alpha ? kPlanarAlpha : kPlanar;
    return true;
}

void PlanarFrame::reference(const PictureView& picture, int32_t width, int32_t height)
{
    clear();
    for (int p = 0; p < 4; ++p) {
        planes_[p] = const_cast<uint8_t*>(picture.planes[p]);
        strides_[p] = picture.strides[p];
    }
    width_ = width;
    height_ = height;
    layout_ = picture.planes[3] ? kPlanarAlpha : kPlanar;
}

void PlanarFrame::setColourParameters(int32_t kind, bool fullRange)
{
    if (kind == -1)
        kind = 0;
    if (kind == colourKind_ && fullRange == fullRange_)
        return;
    freeTable();
    colourKind_ = kind;
    fullRange_ = fullRange;
}

const media::YuvToRgbTable* PlanarFrame::conversionTable()
{
    if (!table_)
        table_ = media::YuvToRgbTable::create(colourKind_, fullRange_);
    return table_;
}

void PlanarFrame::freeTable()
{
    media::YuvToRgbTable::destroy(table_);
    table_ = nullptr;
}

void PlanarFrame::clear()
{
    std::free(storage_);
    storage_ = nullptr;
    std::memset(planes_, 0, sizeof planes_);
    std::memset(strides_, 0, sizeof strides_);
    storedHeight_ = -1;
    width_ = height_ = 0;
    layout_ = kEmpty;
}

} // namespace net::stream
