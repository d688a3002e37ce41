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
// the frame and to the picture.
void drawPicture(const VideoPlane::ShownPicture& picture, std::vector<uint32_t>& under, int32_t width, int32_t height)
{
    const VideoPlane::Rect& dest = picture.dest;
    const int32_t left = std::max(picture.source.xMin, 0), right = std::min(picture.source.xMax, picture.width);
    const int32_t top = std::max(picture.source.yMin, 0), bottom = std::min(picture.source.yMax, picture.height);
    const int32_t destWidth = dest.xMax - dest.xMin, destHeight = dest.yMax - dest.yMin;
    if (destWidth <= 0 || destHeight <= 0 || left >= right || top >= bottom)
        return;
    const int64_t sourceWidth = picture.source.xMax - picture.source.xMin, sourceHeight = picture.source.yMax - picture.source.yMin;
    for (int32_t y = std::max(dest.yMin, 0); y < std::min(dest.yMax, height); ++y) {
        const int32_t sourceY = picture.source.yMin + int32_t(int64_t(y - dest.yMin) * sourceHeight / destHeight);
        if (sourceY < top || sourceY >= bottom)
            continue;
        const uint8_t* row = picture.pixels + std::ptrdiff_t(sourceY) * picture.rowBytes;
        uint32_t* to = under.data() + size_t(y) * size_t(width);
        for (int32_t x = std::max(dest.xMin, 0); x < std::min(dest.xMax, width); ++x) {
            const int32_t sourceX = picture.source.xMin + int32_t(int64_t(x - dest.xMin) * sourceWidth / destWidth);
            if (sourceX < left || sourceX >= right)
                continue;
            uint32_t pixel;
            std::memcpy(&pixel, row + 4 * std::ptrdiff_t(sourceX), 4);
            to[x] = pixel | kOpaque;
        }
    }
}

} // namespace

void StageComposition::composeOverVideos(const coreplayer::View& view, render::BitmapSurface& frame)
{
    const int32_t width = frame.width(), height = frame.height();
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
    bool shown = false;
    for (const coreplayer::StageVideo* video : videos_) {
        const VideoPlane* plane = video->plane();
        if (!plane)
            continue;
        plane->readShownPicture([&](const VideoPlane::ShownPicture& picture) {
            if (!shown)
                under_.assign(size_t(width) * size_t(height), kOpaque);
            shown = true;
            drawPicture(picture, under_, width, height);
        });
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = frame.rowAddress(y);
        const uint32_t* below = shown ? under_.data() + size_t(y) * size_t(width) : nullptr;
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = row + 4 * std::ptrdiff_t(x);
            if (below) {
                // Premultiplied over: what the stage leaves uncovered shows the video.
                const uint32_t clear = 255u - pixel[3];
                for (int32_t channel = 0; channel < 3; ++channel) {
                    const uint32_t back = (below[x] >> (8 * channel)) & 0xFFu;
                    pixel[channel] = uint8_t(std::min(255u, pixel[channel] + (back * clear + 127) / 255));
                }
            }
            pixel[3] = 0xFF;
        }
    }
}

} // namespace platform
