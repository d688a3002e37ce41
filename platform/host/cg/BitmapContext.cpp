#include "platform/host/cg/BitmapContext.h"

#include <algorithm>
#include <cmath>

namespace platform::cg {

std::unique_ptr<BitmapContext> BitmapContext::create(void* pixels, int32_t width, int32_t height, int32_t bitsPerComponent,
                                                     int32_t bytesPerRow, uint32_t bitmapInfo)
{
    if (!pixels || width <= 0 || height <= 0)
        return nullptr;
    int32_t bytesPerPixel;
    if ((bitmapInfo == kInfoBGRX || bitmapInfo == kInfoPremultipliedBGRA) && bitsPerComponent == 8)
        bytesPerPixel = 4;
    else if (bitmapInfo == kInfoX555 && bitsPerComponent == 5)
        bytesPerPixel = 2;
    else
        return nullptr;
    if (bytesPerRow < width * bytesPerPixel)
        return nullptr;
    return std::unique_ptr<BitmapContext>(new BitmapContext(static_cast<uint8_t*>(pixels), width, height, bytesPerRow, bitmapInfo));
}

BitmapContext::BitmapContext(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerRow, uint32_t info)
    : pixels_(pixels), width_(width), height_(height), bytesPerRow_(bytesPerRow), info_(info)
{
    state_.clip[0] = 0;
    state_.clip[1] = 0;
    state_.clip[2] = width;
    state_.clip[3] = height;
}

void BitmapContext::saveGState()
{
    saved_.push_back(state_);
}

void BitmapContext::restoreGState()
{
    if (saved_.empty())
        return;
    state_ = saved_.back();
    saved_.pop_back();
}

void BitmapContext::translateCTM(double dx, double dy)
{
    concatCTM({1, 0, 0, 1, dx, dy});
}

void BitmapContext::scaleCTM(double sx, double sy)
{
    concatCTM({sx, 0, 0, sy, 0, 0});
}

void BitmapContext::concatCTM(const AffineTransform& transform)
{
    state_.ctm = AffineTransform::concat(transform, state_.ctm);
}

bool BitmapContext::deviceBox(const Rect& rect, int32_t box[4]) const
{
    double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
    for (const Point corner : {Point{rect.x, rect.y}, Point{rect.x + rect.width, rect.y}, Point{rect.x, rect.y + rect.height},
                               Point{rect.x + rect.width, rect.y + rect.height}}) {
        const Point device = state_.ctm.apply(corner);
        xMin = std::min(xMin, device.x);
        xMax = std::max(xMax, device.x);
        yMin = std::min(yMin, device.y);
        yMax = std::max(yMax, device.y);
    }
    // Pixels whose centres lie inside; rows counted from the top.
    const double left = std::ceil(xMin - 0.5), right = std::ceil(xMax - 0.5);
    const double top = std::ceil(double(height_) - yMax - 0.5), bottom = std::ceil(double(height_) - yMin - 0.5);
    box[0] = int32_t(std::clamp(left, double(state_.clip[0]), double(state_.clip[2])));
    box[2] = int32_t(std::clamp(right, double(state_.clip[0]), double(state_.clip[2])));
    box[1] = int32_t(std::clamp(top, double(state_.clip[1]), double(state_.clip[3])));
    box[3] = int32_t(std::clamp(bottom, double(state_.clip[1]), double(state_.clip[3])));
    return box[0] < box[2] && box[1] < box[3];
}

void BitmapContext::clipToRect(const Rect& rect)
{
    int32_t box[4];
    if (!deviceBox(rect, box))
        box[2] = box[0], box[3] = box[1];
    std::copy(box, box + 4, state_.clip);
}

void BitmapContext::setFillColor(double red, double green, double blue, double alpha)
{
    state_.fill = {red, green, blue, alpha};
}

void BitmapContext::setStrokeColor(double red, double green, double blue, double alpha)
{
    state_.stroke = {red, green, blue, alpha};
}

void BitmapContext::blendPixel(uint8_t* pixel, const Colour& colour)
{
    const double alpha = std::clamp(colour.alpha, 0.0, 1.0);
    const double source[3] = {std::clamp(colour.blue, 0.0, 1.0), std::clamp(colour.green, 0.0, 1.0), std::clamp(colour.red, 0.0, 1.0)};
    if (info_ == kInfoX555) {
        const uint16_t old = uint16_t(pixel[0] | pixel[1] << 8);
        const double below[3] = {double(old & 31) / 31, double(old >> 5 & 31) / 31, double(old >> 10 & 31) / 31};
        uint16_t out = 0;
        for (int i = 0; i < 3; ++i)
            out |= uint16_t(std::lround((source[i] * alpha + below[i] * (1 - alpha)) * 31)) << (5 * i);
        pixel[0] = uint8_t(out);
        pixel[1] = uint8_t(out >> 8);
        return;
    }
    const bool premultiplied = info_ == kInfoPremultipliedBGRA;
    const double belowAlpha = premultiplied ? pixel[3] / 255.0 : 1.0;
    for (int i = 0; i < 3; ++i)
        pixel[i] = uint8_t(std::lround((source[i] * alpha + pixel[i] / 255.0 * (1 - alpha)) * 255));
    pixel[3] = premultiplied ? uint8_t(std::lround((alpha + belowAlpha * (1 - alpha)) * 255)) : 0xFF;
}

void BitmapContext::paintBox(const int32_t box[4], const Colour& colour)
{
    const int32_t bytesPerPixel = info_ == kInfoX555 ? 2 : 4;
    for (int32_t y = box[1]; y < box[3]; ++y)
        for (int32_t x = box[0]; x < box[2]; ++x)
            blendPixel(pixels_ + std::ptrdiff_t(y) * bytesPerRow_ + std::ptrdiff_t(x) * bytesPerPixel, colour);
}

void BitmapContext::fillRect(const Rect& rect)
{
    int32_t box[4];
    if (deviceBox(rect, box))
        paintBox(box, state_.fill);
}

void BitmapContext::strokeRect(const Rect& rect)
{
    int32_t box[4];
    if (!deviceBox(rect, box))
        return;
    const int32_t edges[4][4] = {{box[0], box[1], box[2], box[1] + 1},
                                 {box[0], box[3] - 1, box[2], box[3]},
                                 {box[0], box[1] + 1, box[0] + 1, box[3] - 1},
                                 {box[2] - 1, box[1] + 1, box[2], box[3] - 1}};
    for (const auto& edge : edges)
        if (edge[0] < edge[2] && edge[1] < edge[3])
            paintBox(edge, state_.stroke);
}

} // namespace platform::cg
