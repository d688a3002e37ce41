#include "platform/host/cg/TextBitmapContext.h"

#include "platform/host/cg/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace platform::cg {

namespace {

// Faces are opened once per file and face index and kept for the process: glyph drawing is
// frequent, opening a face is not cheap, and the set of device fonts is small.
class FaceCache
{
public:
    static FaceCache& shared()
    {
        static FaceCache cache;
        return cache;
    }

    // Runs draw(face) under the cache's lock (FreeType faces are not shareable between threads);
    // nothing when the face cannot be opened.
    template <typename Draw>
    void withFace(const std::string& path, int32_t index, Draw draw)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!library_ && FT_Init_FreeType(&library_) != 0)
            return;
        auto key = std::make_pair(path, index);
        auto found = faces_.find(key);
        if (found == faces_.end()) {
            FT_Face face = nullptr;
            if (FT_New_Face(library_, path.c_str(), index, &face) != 0)
                return;
            found = faces_.emplace(std::move(key), face).first;
        }
        draw(found->second);
    }

private:
    FaceCache() = default;
    ~FaceCache()
    {
        for (auto& entry : faces_)
            FT_Done_Face(entry.second);
        if (library_)
            FT_Done_FreeType(library_);
    }

    std::mutex lock_;
    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, int32_t>, FT_Face> faces_;
};

// Outlines are scaled at this many pixels per em and the rest of the scale goes in the transform.
constexpr double kNominalPixelsPerEm = 64;

uint8_t unitToByte(double value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

void setColour(uint8_t out[4], double red, double green, double blue, double alpha)
{
    const double a = std::clamp(alpha, 0.0, 1.0);
    out[0] = unitToByte(blue * a);
    out[1] = unitToByte(green * a);
    out[2] = unitToByte(red * a);
    out[3] = unitToByte(a);
}

// Device coordinates far beyond any bitmap, kept inside int32_t when converted.
constexpr double kCoordinateLimit = 1 << 28;

int32_t toPixel(double value)
{
    return int32_t(std::clamp(value, -kCoordinateLimit, kCoordinateLimit));
}

FT_Fixed toFixed16(double value)
{
    return FT_Fixed(std::lround(value * 65536));
}

} // namespace

TextBitmapContext::TextBitmapContext(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes,
                                     uint32_t bitmapInfo)
    : pixels_(pixels), width_(std::max(width, 0)), height_(std::max(height, 0)), rowBytes_(rowBytes),
      bitmapInfo_(bitmapInfo)
{
    state_.clip = {0, 0, width_, height_};
}

bool TextBitmapContext::drawable() const
{
    return pixels_ && (bitmapInfo_ == kPremultipliedBGRA || bitmapInfo_ == kBGRX) &&
           state_.clip.left < state_.clip.right && state_.clip.top < state_.clip.bottom;
}

void TextBitmapContext::saveGState()
{
    saved_.push_back(state_);
}

void TextBitmapContext::restoreGState()
{
    if (saved_.empty())
        return;
    state_ = std::move(saved_.back());
    saved_.pop_back();
}

void TextBitmapContext::translateCTM(double x, double y)
{
    AffineTransform move;
    move.tx = x;
    move.ty = y;
    state_.ctm = AffineTransform::concat(move, state_.ctm);
}

void TextBitmapContext::concatCTM(const AffineTransform& transform)
{
    state_.ctm = AffineTransform::concat(transform, state_.ctm);
}

void TextBitmapContext::clipToRect(double x, double y, double width, double height)
{
    double xs[4], ys[4];
    state_.ctm.apply(x, y, xs[0], ys[0]);
    state_.ctm.apply(x + width, y, xs[1], ys[1]);
    state_.ctm.apply(x, y + height, xs[2], ys[2]);
    state_.ctm.apply(x + width, y + height, xs[3], ys[3]);
    const double left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
    const double low = *std::min_element(ys, ys + 4), high = *std::max_element(ys, ys + 4);
    ClipBox& clip = state_.clip;
    clip.left = std::max(clip.left, toPixel(std::floor(left)));
    clip.right = std::min(clip.right, toPixel(std::ceil(right)));
    clip.top = std::max(clip.top, height_ - toPixel(std::ceil(high)));
    clip.bottom = std::min(clip.bottom, height_ - toPixel(std::floor(low)));
}

void TextBitmapContext::setFillColor(double red, double green, double blue, double alpha)
{
    setColour(state_.fill, red, green, blue, alpha);
}

void TextBitmapContext::setStrokeColor(double red, double green, double blue, double alpha)
{
    setColour(state_.stroke, red, green, blue, alpha);
}

void TextBitmapContext::blendPixel(int32_t x, int32_t row, const uint8_t colour[4], uint32_t coverage)
{
    const ClipBox& clip = state_.clip;
    if (x < clip.left || x >= clip.right || row < clip.top || row >= clip.bottom || coverage == 0)
        return;
    uint8_t* pixel = pixels_ + int64_t(row) * rowBytes_ + int64_t(x) * 4;
    const uint32_t sourceAlpha = colour[3] * coverage / 255;
    for (int i = 0; i < 4; ++i) {
        const uint32_t source = colour[i] * coverage / 255;
        pixel[i] = uint8_t(source + pixel[i] * (255 - sourceAlpha) / 255);
    }
    if (bitmapInfo_ == kBGRX)
        pixel[3] = 255;
}

void TextBitmapContext::fillRect(double x, double y, double width, double height)
{
    if (!drawable())
        return;
    saveGState();
    clipToRect(x, y, width, height);
    const ClipBox clip = state_.clip;
    for (int32_t row = clip.top; row < clip.bottom; ++row) {
        for (int32_t column = clip.left; column < clip.right; ++column)
            blendPixel(column, row, state_.fill, 255);
    }
    restoreGState();
}

void TextBitmapContext::strokeLineSegments(const Point* points, int32_t count)
{
    if (!drawable())
        return;
    // The clip box in user-space y (up), one pixel of margin on each side.
    const ClipBox& clip = state_.clip;
    const double low[2] = {double(clip.left) - 1, double(height_ - clip.bottom) - 1};
    const double high[2] = {double(clip.right) + 1, double(height_ - clip.top) + 1};
    for (int32_t i = 0; i + 1 < count; i += 2) {
        double start[2], end[2];
        state_.ctm.apply(points[i].x, points[i].y, start[0], start[1]);
        state_.ctm.apply(points[i + 1].x, points[i + 1].y, end[0], end[1]);
        // Only the part of the segment inside the clip is walked.
        double first = 0, last = 1;
        for (int axis = 0; axis < 2; ++axis) {
            const double delta = end[axis] - start[axis];
            if (delta == 0) {
                if (start[axis] < low[axis] || start[axis] > high[axis])
                    first = 2;
                continue;
            }
            double enter = (low[axis] - start[axis]) / delta, leave = (high[axis] - start[axis]) / delta;
            if (enter > leave)
                std::swap(enter, leave);
            first = std::max(first, enter);
            last = std::min(last, leave);
        }
        if (first > last)
            continue;
        // One pixel per step along the longer axis; each pixel holds the point it contains.
        const double length = std::max(std::fabs(end[0] - start[0]), std::fabs(end[1] - start[1])) * (last - first);
        const int32_t steps = int32_t(std::ceil(length));
        for (int32_t step = 0; step <= steps; ++step) {
            const double t = first + (steps ? (last - first) * step / steps : 0);
            const double x = start[0] + (end[0] - start[0]) * t;
            const double y = start[1] + (end[1] - start[1]) * t;
            blendPixel(toPixel(std::floor(x)), height_ - 1 - toPixel(std::floor(y)), state_.stroke, 255);
        }
    }
}

void TextBitmapContext::setTextPosition(double x, double y)
{
    state_.textMatrix.tx = x;
    state_.textMatrix.ty = y;
}

void TextBitmapContext::setFont(const Font* font)
{
    state_.fontPath = font ? font->path() : std::string();
    state_.fontFaceIndex = font ? int32_t(font->faceIndex()) : 0;
}

void TextBitmapContext::drawGlyph(uint16_t glyph, double x, double y)
{
    // The glyph's em square through the font size, the text matrix and the transform.
    AffineTransform size;
    size.a = size.d = state_.fontSize / kNominalPixelsPerEm;
    AffineTransform text = state_.textMatrix;
    text.tx = text.ty = 0;
    AffineTransform linear = state_.ctm;
    linear.tx = linear.ty = 0;
    const AffineTransform glyphToDevice = AffineTransform::concat(AffineTransform::concat(size, text), linear);

    double originX, originY;
    state_.textMatrix.apply(x, y, originX, originY);
    state_.ctm.apply(originX, originY, originX, originY);
    if (std::fabs(originX) > kCoordinateLimit || std::fabs(originY) > kCoordinateLimit)
        return;
    const double wholeX = std::floor(originX), wholeY = std::floor(originY);

    FaceCache::shared().withFace(state_.fontPath, state_.fontFaceIndex, [&](FT_Face face) {
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(kNominalPixelsPerEm)) != 0)
            return;
        FT_Matrix matrix{toFixed16(glyphToDevice.a), toFixed16(glyphToDevice.c), toFixed16(glyphToDevice.b),
                         toFixed16(glyphToDevice.d)};
        FT_Vector delta{FT_Pos(std::lround((originX - wholeX) * 64)), FT_Pos(std::lround((originY - wholeY) * 64))};
        FT_Set_Transform(face, &matrix, &delta);
        const bool rendered = FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
                              FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
        FT_Set_Transform(face, nullptr, nullptr);
        if (!rendered)
            return;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            return;
        // Row j of the glyph covers user y from top - j - 1 to top - j.
        const int32_t left = int32_t(wholeX) + face->glyph->bitmap_left;
        const int32_t firstRow = height_ - int32_t(wholeY) - face->glyph->bitmap_top;
        for (uint32_t j = 0; j < bitmap.rows; ++j) {
            const uint8_t* coverage = bitmap.buffer + int64_t(j) * bitmap.pitch;
            for (uint32_t i = 0; i < bitmap.width; ++i)
                blendPixel(left + int32_t(i), firstRow + int32_t(j), state_.fill, coverage[i]);
        }
    });
}

void TextBitmapContext::showGlyphsWithAdvances(const uint16_t* glyphs, const Point* advances, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (drawable() && !state_.fontPath.empty())
            drawGlyph(glyphs[i], 0, 0);
        const double dx = advances[i].x + state_.characterSpacing;
        const double dy = advances[i].y;
        state_.textMatrix.tx += state_.textMatrix.a * dx + state_.textMatrix.c * dy;
        state_.textMatrix.ty += state_.textMatrix.b * dx + state_.textMatrix.d * dy;
    }
}

void TextBitmapContext::showGlyphsAtPositions(const uint16_t* glyphs, const Point* positions, int32_t count)
{
    if (!drawable() || state_.fontPath.empty())
        return;
    for (int32_t i = 0; i < count; ++i)
        drawGlyph(glyphs[i], positions[i].x, positions[i].y);
}

void TextBitmapContext::glyphsForCharacters(const std::u16string& text, std::vector<uint16_t>& glyphs, std::vector<Point>& advances) const
{
    glyphs.clear();
    advances.clear();
    if (state_.fontPath.empty())
        return;
    FaceCache::shared().withFace(state_.fontPath, state_.fontFaceIndex, [&](FT_Face face) {
        const double perUnit = face->units_per_EM > 0 ? state_.fontSize / face->units_per_EM : 0;
        for (size_t i = 0; i < text.size(); ++i) {
            char32_t c = text[i];
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
            const FT_UInt glyph = FT_Get_Char_Index(face, c);
            const bool loaded = glyph != 0 && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0;
            glyphs.push_back(uint16_t(glyph));
            advances.push_back({loaded ? face->glyph->advance.x * perUnit : 0, 0});
        }
    });
}

uint32_t TextBitmapContext::pixelAt(int32_t x, int32_t y) const
{
    if (!pixels_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const uint8_t* pixel = pixels_ + int64_t(y) * rowBytes_ + int64_t(x) * 4;
    return uint32_t(pixel[0]) | uint32_t(pixel[1]) << 8 | uint32_t(pixel[2]) << 16 | uint32_t(pixel[3]) << 24;
}

} // namespace platform::cg
