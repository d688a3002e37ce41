#include "render/soft/bitmapdata/PixelLock.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace render {

using display::SPOINT;
using display::SRECT;

namespace {

struct FillSegment {
    int32_t row;
    int32_t left;
    int32_t right;
    int32_t direction;
};

void includeRun(SRECT& changed, int32_t left, int32_t right, int32_t row)
{
    if (changed.isEmpty()) {
        changed = SRECT{left, right, row, row + 1};
        return;
    }
    changed.xmin = std::min(changed.xmin, left);
    changed.xmax = std::max(changed.xmax, right);
    changed.ymin = std::min(changed.ymin, row);
    changed.ymax = std::max(changed.ymax, row + 1);
}

// Saturated: positions come from scripts and may lie anywhere.
int32_t offsetBy(int32_t value, int64_t delta)
{
    return int32_t(std::clamp<int64_t>(value + delta, INT32_MIN, INT32_MAX));
}

SRECT bitmapArea(const PlayerBitmapData& bitmap, SPOINT position)
{
    return SRECT{position.x, offsetBy(position.x, bitmap.width()), position.y, offsetBy(position.y, bitmap.height())};
}

// Overlap of two pixel rectangles; empty (xmax <= xmin or ymax <= ymin) when they do not share pixels.
SRECT overlapOf(const SRECT& a, const SRECT& b)
{
    return SRECT{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin), std::min(a.ymax, b.ymax)};
}

bool coversPixels(const SRECT& r)
{
    return r.xmax > r.xmin && r.ymax > r.ymin;
}

} // namespace

bool PlayerBitmapData::floodFill(const SRECT& clipRect, int32_t x, int32_t y, uint32_t color, SRECT& changed)
{
    const SRECT clip = overlapOf(clipRect, SRECT{0, width(), 0, height()});
    if (clipRect.isEmpty() || x < clip.xmin || x >= clip.xmax || y < clip.ymin || y >= clip.ymax)
        return false;
    PixelLock lock(*this);
    if (!surface_ || !lock.held())
        return false;
    if (!transparent())
        color |= 0xFF000000u;
    const uint32_t old = pixelRow(y)[x];
    if (old == color)
        return false;
    // Inside the clip, still the old word (which differs from the colour, so nothing is filled twice).
    auto fillable = [&](int32_t column, const uint32_t* row) {
        return column >= clip.xmin && column < clip.xmax && row[column] == old;
    };
    auto rowExists = [&](int32_t row) { return row >= clip.ymin && row < clip.ymax; };
    // Grows as far as the area needs: an area is never left partly filled.
    std::vector<FillSegment> stack;
    stack.push_back({y - 1, x, x, 1});
    while (!stack.empty()) {
        const FillSegment segment = stack.back();
        stack.pop_back();
        const int32_t scanRow = segment.row + segment.direction;
        uint32_t* row = pixelRow(scanRow);
        int32_t column = segment.left;
        while (fillable(column, row))
            row[column--] = color;
        int32_t runStart;
        if (column < segment.left) {
            runStart = column + 1;
            includeRun(changed, runStart, segment.left + 1, scanRow);
            if (rowExists(scanRow - segment.direction))
                stack.push_back({scanRow, runStart, segment.left, -segment.direction});
            column = segment.left + 1;
        } else {
            runStart = -1;
        }
        while (true) {
            if (runStart >= 0) {
                const int32_t from = column;
                while (fillable(column, row))
                    row[column++] = color;
                if (column > from)
                    includeRun(changed, from, column, scanRow);
                if (rowExists(scanRow + segment.direction))
                    stack.push_back({scanRow, runStart, column - 1, segment.direction});
                if (column > segment.right + 1 && rowExists(scanRow - segment.direction))
                    stack.push_back({scanRow, segment.right + 1, column - 1, -segment.direction});
            }
            while (column <= segment.right && !fillable(column, row))
                ++column;
            if (column > segment.right)
                break;
            runStart = column;
        }
    }
    return true;
}

bool PlayerBitmapData::colorBoundsRect(const SRECT& rect, uint32_t mask, uint32_t color, bool findColor, SRECT& result)
{
    PixelLock lock(*this);
    if (!surface_ || !lock.held())
        return false;
    result = SRECT{0, 0, 0, 0};
    const SRECT area = overlapOf(rect, SRECT{0, width(), 0, height()});
    if (rect.isEmpty() || !coversPixels(area))
        return true;
    if (!transparent()) {
        color |= 0xFF000000u;
        mask |= 0xFF000000u;
    }
    auto matches = [&](int32_t x, int32_t y) { return ((pixelRow(y)[x] & mask) == color) == findColor; };
    int32_t top = -1, topColumn = 0;
    for (int32_t y = area.ymin; y < area.ymax && top < 0; ++y)
        for (int32_t x = area.xmin; x < area.xmax; ++x)
            if (matches(x, y)) {
                top = y;
                topColumn = x;
                break;
            }
    if (top < 0)
        return true;
    int32_t bottom = top, bottomColumn = topColumn;
    for (int32_t y = area.ymax - 1, found = 0; y >= top && !found; --y)
        for (int32_t x = area.xmax - 1; x >= area.xmin; --x)
            if (matches(x, y)) {
                bottom = y;
                bottomColumn = x;
                found = 1;
                break;
            }
    int32_t left = std::min(topColumn, bottomColumn);
    int32_t right = std::max(topColumn, bottomColumn);
    if (top != bottom) {
        auto columnMatches = [&](int32_t x) {
            for (int32_t y = top; y <= bottom; ++y)
                if (matches(x, y))
                    return true;
            return false;
        };
        for (int32_t x = area.xmin; x < left; ++x)
            if (columnMatches(x)) {
                left = x;
                break;
            }
        for (int32_t x = area.xmax - 1; x > right; --x)
            if (columnMatches(x)) {
                right = x;
                break;
            }
    }
    result = SRECT{offsetBy(left, -int64_t(rect.xmin)), offsetBy(right + 1, -int64_t(rect.xmin)),
                   offsetBy(top, -int64_t(rect.ymin)), offsetBy(bottom + 1, -int64_t(rect.ymin))};
    return true;
}

bool PlayerBitmapData::hitTestPoint(const PlayerBitmapData& bitmap, uint32_t threshold, SPOINT position, SPOINT point)
{
    // Both ends inclusive: the right and bottom edges still belong to an opaque bitmap.
    if (point.x < position.x || point.y < position.y || int64_t(point.x) > int64_t(position.x) + bitmap.width() ||
        int64_t(point.y) > int64_t(position.y) + bitmap.height())
        return false;
    if (!bitmap.transparent())
        return true;
    return bitmap.getPixel32(point.x - position.x, point.y - position.y) > threshold << 24;
}

bool PlayerBitmapData::hitTestRect(PlayerBitmapData& bitmap, uint32_t threshold, SPOINT position, const SRECT& rect)
{
    const SRECT area = overlapOf(bitmapArea(bitmap, position), rect);
    if (rect.isEmpty() || !coversPixels(area))
        return false;
    if (!bitmap.transparent())
        return true;
    PixelLock lock(bitmap);
    if (!bitmap.surface() || !lock.held())
        return false;
    const uint32_t limit = threshold << 24;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const uint32_t* row = bitmap.pixelRow(y - position.y);
        for (int32_t x = area.xmin; x < area.xmax; ++x)
            if (row[x - position.x] >= limit)
                return true;
    }
    return false;
}

bool PlayerBitmapData::hitTestBitmap(PlayerBitmapData& first, uint32_t threshold, SPOINT position,
                                     PlayerBitmapData& second, uint32_t secondThreshold, SPOINT secondPosition)
{
    const SRECT a = bitmapArea(first, position);
    const SRECT b = bitmapArea(second, secondPosition);
    if (!first.transparent() && !second.transparent())
        return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
    if (!first.transparent())
        return hitTestRect(second, secondThreshold, secondPosition, a);
    if (!second.transparent())
        return hitTestRect(first, threshold, position, b);
    const SRECT area = overlapOf(a, b);
    if (!coversPixels(area))
        return false;
    PixelLock firstLock(first);
    PixelLock secondLock(second);
    if (!first.surface() || !second.surface() || !firstLock.held() || !secondLock.held())
        return false;
    const uint32_t firstLimit = threshold << 24;
    const uint32_t secondLimit = (secondThreshold & 0xFF) << 24;
    for (int32_t y = area.ymin; y < area.ymax; ++y) {
        const uint32_t* p = first.pixelRow(y - position.y);
        const uint32_t* q = second.pixelRow(y - secondPosition.y);
        for (int32_t x = area.xmin; x < area.xmax; ++x)
            if (p[x - position.x] >= firstLimit && q[x - secondPosition.x] >= secondLimit)
                return true;
    }
    return false;
}

} // namespace render
