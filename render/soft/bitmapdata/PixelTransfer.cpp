#include "render/soft/bitmapdata/PixelLock.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/layers/SurfaceOperations.h"

#include <cstddef>
#include <vector>

namespace render {

using display::SPOINT;
using display::SRECT;

namespace {

// The clipped rectangles of a transfer from one bitmap to another, with both surfaces locked.
struct TransferRows {
    TransferRows(PlayerBitmapData& source, PlayerBitmapData& destination, const SRECT& sourceRect, SPOINT point)
        : sourceLock(source), destinationLock(destination), from(source), to(destination)
    {
        clipped = source.surface() && destination.surface() &&
                  clipCopyRects(source.width(), source.height(), destination.width(), destination.height(), sourceRect,
                                point, sourceArea, destinationArea) &&
                  sourceLock.held() && destinationLock.held();
        // Within one bitmap rows written early would be read again: the source is read from a copy.
        const bool overlapping = sourceArea.xmin < destinationArea.xmax && destinationArea.xmin < sourceArea.xmax &&
                                 sourceArea.ymin < destinationArea.ymax && destinationArea.ymin < sourceArea.ymax;
        if (clipped && &source == &destination && overlapping) {
            snapshot.reserve(std::size_t(width()) * std::size_t(height()));
            for (int32_t y = 0; y < height(); ++y) {
                const uint32_t* row = from.pixelRow(sourceArea.ymin + y) + sourceArea.xmin;
                snapshot.insert(snapshot.end(), row, row + width());
            }
        }
    }
    int32_t width() const { return sourceArea.xmax - sourceArea.xmin; }
    int32_t height() const { return sourceArea.ymax - sourceArea.ymin; }
    const uint32_t* sourceRow(int32_t y) const
    {
        if (!snapshot.empty())
            return snapshot.data() + std::ptrdiff_t(y) * width();
        return from.pixelRow(sourceArea.ymin + y) + sourceArea.xmin;
    }
    uint32_t* destinationRow(int32_t y) const { return to.pixelRow(destinationArea.ymin + y) + destinationArea.xmin; }

    PixelLock sourceLock;
    PixelLock destinationLock;
    PlayerBitmapData& from;
    PlayerBitmapData& to;
    SRECT sourceArea;
    SRECT destinationArea;
    bool clipped = false;
    std::vector<uint32_t> snapshot;
};

uint32_t straightOf(uint32_t stored, bool transparent)
{
    return transparent ? display::unpremultiplyPixel(stored) : stored;
}

// One loop per comparison: the comparison is chosen once per call.
template <typename Passes>
int32_t thresholdRows(const TransferRows& rows, uint32_t mask, uint32_t color, bool copySource, Passes passes)
{
    int32_t count = 0;
    for (int32_t y = 0; y < rows.height(); ++y) {
        const uint32_t* s = rows.sourceRow(y);
        uint32_t* d = rows.destinationRow(y);
        for (int32_t x = 0; x < rows.width(); ++x) {
            if (passes(s[x] & mask)) {
                d[x] = color;
                ++count;
            } else if (copySource) {
                d[x] = s[x];
            }
        }
    }
    return count;
}

int32_t channelShift(int32_t channel)
{
    switch (channel) {
    case 1: return 16;
    case 2: return 8;
    case 4: return 0;
    case 8: return 24;
    default: return -1;
    }
}

} // namespace

int32_t PlayerBitmapData::threshold(PlayerBitmapData& source, PlayerBitmapData& destination, const SRECT& sourceRect,
                                    SPOINT point, uint32_t thresholdValue, uint32_t color, uint32_t mask,
                                    int32_t operation, bool copySource)
{
    if (operation < 0 || operation > 5)
        return 0;
    TransferRows rows(source, destination, sourceRect, point);
    if (!rows.clipped)
        return 0;
    const uint32_t t = thresholdValue & mask;
    switch (operation) {
    case 0: return thresholdRows(rows, mask, color, copySource, [t](uint32_t v) { return v < t; });
    case 1: return thresholdRows(rows, mask, color, copySource, [t](uint32_t v) { return v > t; });
    case 2: return thresholdRows(rows, mask, color, copySource, [t](uint32_t v) { return v == t; });
    case 3: return thresholdRows(rows, mask, color, copySource, [t](uint32_t v) { return v != t; });
    case 4: return thresholdRows(rows, mask, color, copySource, [t](uint32_t v) { return v <= t; });
    default: return thresholdRows(rows, mask, color, copySource, [t](uint32_t v) { return v >= t; });
    }
}

void PlayerBitmapData::paletteMap(PlayerBitmapData& source, PlayerBitmapData& destination, const SRECT& sourceRect,
                                  SPOINT point, const uint32_t* red, const uint32_t* green, const uint32_t* blue,
                                  const uint32_t* alpha)
{
    TransferRows rows(source, destination, sourceRect, point);
    if (!rows.clipped)
        return;
    const bool sourceTransparent = source.transparent();
    const bool destinationTransparent = destination.transparent();
    for (int32_t y = 0; y < rows.height(); ++y) {
        const uint32_t* s = rows.sourceRow(y);
        uint32_t* d = rows.destinationRow(y);
        for (int32_t x = 0; x < rows.width(); ++x) {
            const uint32_t c = straightOf(s[x], sourceTransparent);
            // Added with wrap-around, not or'ed: table entries may reach into other channels.
            const uint32_t sum = (red ? red[(c >> 16) & 0xFF] : c & 0x00FF0000u) +
                                 (green ? green[(c >> 8) & 0xFF] : c & 0x0000FF00u) +
                                 (blue ? blue[c & 0xFF] : c & 0xFFu) + (alpha ? alpha[c >> 24] : c & 0xFF000000u);
            d[x] = storedColor(sum, destinationTransparent);
        }
    }
}

void PlayerBitmapData::merge(PlayerBitmapData& destination, PlayerBitmapData& source, const SRECT& sourceRect,
                             SPOINT point, int32_t redMultiplier, int32_t greenMultiplier, int32_t blueMultiplier,
                             int32_t alphaMultiplier)
{
    TransferRows rows(source, destination, sourceRect, point);
    if (!rows.clipped)
        return;
    const bool sourceTransparent = source.transparent();
    const bool destinationTransparent = destination.transparent();
    const int32_t multipliers[4] = {blueMultiplier, greenMultiplier, redMultiplier, alphaMultiplier};
    const int32_t channels = destinationTransparent ? 4 : 3;
    for (int32_t y = 0; y < rows.height(); ++y) {
        const uint32_t* s = rows.sourceRow(y);
        uint32_t* d = rows.destinationRow(y);
        for (int32_t x = 0; x < rows.width(); ++x) {
            const uint32_t sc = straightOf(s[x], sourceTransparent);
            const uint32_t dc = straightOf(d[x], destinationTransparent);
            uint32_t out = 0xFF000000u;
            for (int32_t c = 0; c < channels; ++c) {
                const int32_t shift = 8 * c;
                const int32_t m = multipliers[c];
                const int64_t mixed = (int64_t((dc >> shift) & 0xFF) * (256 - m) + int64_t((sc >> shift) & 0xFF) * m) >> 8;
                out = (out & ~(0xFFu << shift)) | (uint32_t(mixed) & 0xFF) << shift;
            }
            d[x] = storedColor(out, destinationTransparent);
        }
    }
}

void PlayerBitmapData::copyChannel(PlayerBitmapData& destination, PlayerBitmapData& source, const SRECT& sourceRect,
                                   SPOINT point, int32_t sourceChannel, int32_t destinationChannel)
{
    const int32_t toShift = channelShift(destinationChannel);
    if (toShift < 0)
        return;
    TransferRows rows(source, destination, sourceRect, point);
    if (!rows.clipped)
        return;
    const int32_t fromShift = channelShift(sourceChannel);
    const bool sourceTransparent = source.transparent();
    const bool destinationTransparent = destination.transparent();
    for (int32_t y = 0; y < rows.height(); ++y) {
        const uint32_t* s = rows.sourceRow(y);
        uint32_t* d = rows.destinationRow(y);
        for (int32_t x = 0; x < rows.width(); ++x) {
            const uint32_t value = fromShift < 0 ? 0 : (straightOf(s[x], sourceTransparent) >> fromShift) & 0xFF;
            const uint32_t dc = straightOf(d[x], destinationTransparent);
            d[x] = storedColor((dc & ~(0xFFu << toShift)) | value << toShift, destinationTransparent);
        }
    }
}

PlayerBitmapData* PlayerBitmapData::compare(PlayerBitmapData& self, PlayerBitmapData* other)
{
    if (!other || self.width() != other->width() || self.height() != other->height())
        return nullptr;
    PixelLock selfLock(self);
    PixelLock otherLock(*other);
    if (!self.surface() || !other->surface() || !selfLock.held() || !otherLock.held())
        return nullptr;
    const bool selfTransparent = self.transparent();
    const bool otherTransparent = other->transparent();
    const uint32_t selfOpaque = selfTransparent ? 0 : 0xFF000000u;
    const uint32_t otherOpaque = otherTransparent ? 0 : 0xFF000000u;
    PlayerBitmapData* result = nullptr;
    for (int32_t y = 0; y < self.height(); ++y) {
        const uint32_t* g = self.pixelRow(y);
        const uint32_t* h = other->pixelRow(y);
        for (int32_t x = 0; x < self.width(); ++x) {
            const uint32_t gw = g[x] | selfOpaque;
            const uint32_t hw = h[x] | otherOpaque;
            if (gw == hw)
                continue;
            if (!result)
                result = new PlayerBitmapData(*self.services_, self.width(), self.height(), true, 0);
            const uint32_t gs = straightOf(gw, selfTransparent);
            const uint32_t hs = straightOf(hw, otherTransparent);
            uint32_t difference;
            if ((gs & 0xFFFFFF) != (hs & 0xFFFFFF)) {
                difference = 0xFF000000u;
                for (int32_t shift = 0; shift < 24; shift += 8)
                    difference |= (((gs >> shift) - (hs >> shift)) & 0xFF) << shift;
            } else {
                difference = 0x00FFFFFFu | (((gs >> 24) - (hs >> 24)) & 0xFF) << 24;
            }
            result->setPixel32(x, y, difference);
        }
    }
    return result;
}

} // namespace render
