#include "render/soft/raster/GlyphList.h"

#include "render/soft/raster/GlyphCoverage.h"

#include <algorithm>

namespace render {

namespace {

constexpr int32_t maxSpanStart = 32766;

} // namespace

GlyphList::GlyphList(GlyphImageSource* imageSource) : imageSource_(imageSource)
{
    glyphs_.reserve(32);
    index_.reserve(32);
    outlines_.reserve(8);
    matrices_.reserve(2);
}

GlyphList::~GlyphList()
{
    reset();
}

void GlyphList::reserve(int32_t extra)
{
    glyphs_.reserve(glyphs_.size() + std::size_t(std::max(extra, 0)));
    index_.reserve(glyphs_.capacity());
}

void GlyphList::addGlyph(const GlyphRecord& glyph, const display::MATRIX& matrix)
{
    auto same = std::find(matrices_.begin(), matrices_.end(), matrix);
    if (same == matrices_.end()) {
        matrices_.push_back(matrix);
        same = matrices_.end() - 1;
    }
    appendGlyph(glyph, uint16_t(same - matrices_.begin()));
}

void GlyphList::appendGlyph(const GlyphRecord& glyph, uint16_t matrixIndex)
{
    if (sorted_)
        reset();
    glyphs_.push_back(glyph);
    glyphs_.back().matrixIndex = matrixIndex;
    index_.push_back({glyph.top, int32_t(glyphs_.size() - 1)});
}

void GlyphList::addOutline(const GlyphOutline& outline)
{
    outlines_.push_back(outline);
}

void GlyphList::reset()
{
    if (imageSource_) {
        std::lock_guard<std::mutex> hold(imageSource_->lock);
        for (GlyphRecord& glyph : glyphs_) {
            if (glyph.image)
                imageSource_->releaseImage(glyph);
            glyph.image = nullptr;
        }
    }
    glyphs_.clear();
    index_.clear();
    outlines_.clear();
    sorted_ = false;
    for (RowState& state : rows_)
        state = RowState{};
}

void GlyphList::sortIndex()
{
    std::stable_sort(index_.begin(), index_.end(), [](const IndexEntry& a, const IndexEntry& b) { return a.top < b.top; });
    sorted_ = true;
    for (RowState& state : rows_) {
        state.row = noRow;
        state.validTop = state.validBottom = -noRow;
        state.cursor = 0;
        state.list.clear();
    }
}

bool GlyphList::hasImage(GlyphRecord& glyph)
{
    if (!imageSource_)
        return glyph.image != nullptr;
    // Threads painting other bands may render the same glyph.
    std::lock_guard<std::mutex> hold(imageSource_->lock);
    if (!glyph.image && !glyph.imageReady) {
        if (!imageSource_->renderImage(glyph))
            glyph.image = nullptr;
        glyph.imageReady = 1;
    }
    return glyph.image != nullptr;
}

void GlyphList::setRow(RowState& state, int32_t y)
{
    if (y == state.row)
        return;
    if (y < state.row) {
        state.cursor = 0;
        state.validTop = state.validBottom = -noRow;
    }
    state.row = y;
    if (y >= state.validTop && y < state.validBottom)
        return;
    ++state.built;
    state.list.clear();
    const int32_t count = int32_t(index_.size());
    while (state.cursor < count && glyphs_[std::size_t(index_[std::size_t(state.cursor)].glyph)].bottom < y)
        ++state.cursor;
    state.validTop = y;
    state.validBottom = noRow;
    for (int32_t i = state.cursor; i < count; ++i) {
        GlyphRecord& glyph = glyphs_[std::size_t(index_[std::size_t(i)].glyph)];
        if (glyph.top > y) {
            state.validBottom = glyph.top;
            break;
        }
        // A glyph that ended above this row stays until the list is rebuilt; its rows are checked when painted.
        if (glyph.bottom < y || !hasImage(glyph))
            continue;
        const int32_t reach = glyph.phase ? 1 : 0;
        state.list.push_back({glyph.left, std::max(glyph.right, glyph.left + glyph.imageWidth + reach), index_[std::size_t(i)].glyph});
    }
    std::sort(state.list.begin(), state.list.end(),
              [](const RowEntry& a, const RowEntry& b) { return a.left != b.left ? a.left < b.left : a.right < b.right; });
    state.rowCursor = 0;
    state.lastX = 0;
}

template <typename Blend>
void GlyphList::scanRow(int32_t thread, int32_t y, int32_t x0, int32_t x1, Blend&& blend)
{
    if (x0 > maxSpanStart || thread < 0 || thread >= threadSlots)
        return;
    RowState& state = rows_[thread];
    setRow(state, y);
    const int32_t count = int32_t(state.list.size());
    if (x0 < state.lastX)
        state.rowCursor = 0;
    state.lastX = x0;
    while (state.rowCursor < count && state.list[std::size_t(state.rowCursor)].right <= x0)
        ++state.rowCursor;
    state.scanStart = state.rowCursor;
    for (int32_t i = state.rowCursor; i < count; ++i) {
        const RowEntry& entry = state.list[std::size_t(i)];
        if (entry.left >= x1)
            break;
        if (entry.right <= x0)
            continue;
        const GlyphRecord& glyph = glyphs_[std::size_t(entry.glyph)];
        if (y < glyph.top || y >= glyph.top + glyph.imageHeight)
            continue;
        blend(glyph, glyph.imageHeight - 1 - (y - glyph.top));
    }
}

void GlyphList::greyCoverageSpan(int32_t thread, int32_t y, int32_t x0, int32_t x1, LanePixel* buffer)
{
    scanRow(thread, y, x0, x1, [&](const GlyphRecord& glyph, int32_t imageRow) {
        const auto* row = static_cast<const uint8_t*>(glyph.image) + std::size_t(imageRow) * glyph.imageWidth;
        const int32_t end = std::min(glyph.left + int32_t(glyph.imageWidth), x1);
        for (int32_t x = std::max(glyph.left, x0); x < end; ++x)
            blendGreyCoverage(buffer[x - x0], glyph.colour, row[x - glyph.left], glyph.gammaBlend != 0, glyph.colourClass);
    });
}

void GlyphList::lcdCoverageSpan(int32_t thread, int32_t y, int32_t x0, int32_t x1, LanePixel* buffer)
{
    scanRow(thread, y, x0, x1, [&](const GlyphRecord& glyph, int32_t imageRow) {
        const auto* row = static_cast<const uint32_t*>(glyph.image) + std::size_t(imageRow) * glyph.imageWidth;
        blendLcdCoverageRow(row, glyph.imageWidth, glyph.left, x0, x1, glyph.colour, glyph.phase, glyph.gammaBlend != 0, buffer);
    });
}

} // namespace render
