#include "platform/ios/shell/StageComposition.h"

#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewDisplayContext.h"
#include "render/soft/raster/BitmapSurface.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// The shown part of the picture scaled to its rectangle by the nearest source pixel, clipped to
// the frame and to the picture. The source column of each frame column is worked out once.
void drawPicture(const VideoPlane::ShownPicture& picture, std::vector<uint32_t>& under, std::vector<int32_t>& columns, int32_t width,
                 int32_t height)
{
    const VideoPlane::Rect& dest = picture.dest;
    const int32_t left = std::max(picture.source.xMin, 0), right = std::min(picture.source.xMax, picture.width);
    const int32_t top = std::max(picture.source.yMin, 0), bottom = std::min(picture.source.yMax, picture.height);
    const int32_t destWidth = dest.xMax - dest.xMin, destHeight = dest.yMax - dest.yMin;
    const int32_t firstX = std::max(dest.xMin, 0), endX = std::min(dest.xMax, width);
    if (destWidth <= 0 || destHeight <= 0 || left >= right || top >= bottom || firstX >= endX)
        return;
    const int64_t sourceWidth = picture.source.xMax - picture.source.xMin, sourceHeight = picture.source.yMax - picture.source.yMin;
    columns.resize(size_t(endX - firstX));
    for (int32_t x = firstX; x < endX; ++x) {
        const int32_t sourceX = picture.source.xMin + int32_t(int64_t(x - dest.xMin) * sourceWidth / destWidth);
        columns[size_t(x - firstX)] = sourceX < left || sourceX >= right ? -1 : sourceX;
    }
    for (int32_t y = std::max(dest.yMin, 0); y < std::min(dest.yMax, height); ++y) {
        const int32_t sourceY = picture.source.yMin + int32_t(int64_t(y - dest.yMin) * sourceHeight / destHeight);
        if (sourceY < top || sourceY >= bottom)
            continue;
        const uint8_t* row = picture.pixels + std::ptrdiff_t(sourceY) * picture.rowBytes;
        uint32_t* to = under.data() + size_t(y) * size_t(width) + size_t(firstX);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] < 0)
                continue;
            uint32_t pixel;
            std::memcpy(&pixel, row + 4 * std::ptrdiff_t(columns[i]), 4);
            to[i] = pixel | kOpaque;
        }
    }
}

// Premultiplied over: what the stage leaves uncovered shows the video. Opaque stage pixels stay
// and clear ones are the video's, as the general sum gives them.
uint32_t stageOver(uint32_t stage, uint32_t below)
{
    const uint32_t alpha = stage >> 24;
    if (alpha == 0xFF)
        return stage;
    if (stage == 0)
        return below | kOpaque;
    const uint32_t clear = 255u - alpha;
    uint32_t out = kOpaque;
    for (int32_t channel = 0; channel < 3; ++channel) {
        const uint32_t front = (stage >> (8 * channel)) & 0xFFu, back = (below >> (8 * channel)) & 0xFFu;
        out |= std::min(255u, front + (back * clear + 127) / 255) << (8 * channel);
    }
    return out;
}

} // namespace

void StageComposition::composeOverVideos(const coreplayer::View& view, render::BitmapSurface& frame)
{
    videos_.clear();
    // A screen that draws its planes under the stage itself leaves the layer nothing to show through.
    const ViewDisplayContext* context = view.displayContext();
    if (!context || !context->drawsVideoPlanes())
        for (int32_t index = 0; coreplayer::StageVideo* video = view.stageVideoAt(index); ++index)
            videos_.push_back(video);
    // As the View gives out the planes' layers: by depth, equal depths in list order.
    std::stable_sort(videos_.begin(), videos_.end(), [](const coreplayer::StageVideo* a, const coreplayer::StageVideo* b) {
        return a->depth() < b->depth();
    });
    planes_.clear();
    for (const coreplayer::StageVideo* video : videos_)
        if (const VideoPlane* plane = video->plane())
            planes_.push_back(plane);
    composeOverPlanes(planes_, frame);
}

void StageComposition::composeOverPlanes(const std::vector<const VideoPlane*>& planes, render::BitmapSurface& frame)
{
    const int32_t width = frame.width(), height = frame.height();
    bool shown = false;
    for (const VideoPlane* plane : planes) {
        plane->readShownPicture([&](const VideoPlane::ShownPicture& picture) {
            if (!shown)
                under_.assign(size_t(width) * size_t(height), kOpaque);
            shown = true;
            drawPicture(picture, under_, columns_, width, height);
        });
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = frame.rowAddress(y);
        const uint32_t* below = shown ? under_.data() + size_t(y) * size_t(width) : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, row + 4 * std::ptrdiff_t(x), 4);
            pixel = below ? stageOver(pixel, below[x]) : pixel | kOpaque;
            std::memcpy(row + 4 * std::ptrdiff_t(x), &pixel, 4);
        }
    }
}

} // namespace platform
