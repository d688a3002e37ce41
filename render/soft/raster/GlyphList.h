#pragma once

#include "display/Geometry.h"
#include "render/soft/raster/LanePixel.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace render {

// One glyph of a coverage fill: where its image lies on the target and how it blends.
struct GlyphRecord {
    // Pixels; the image covers columns [left, left + imageWidth) and rows [top, top + imageHeight).
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    // Premultiplied ARGB.
    uint32_t colour = 0;
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;
    // Rows bottom-up: one coverage byte per pixel (grey), or one 32-bit entry per pixel (sub-pixel).
    const void* image = nullptr;
    // What the image source renders the image from.
    const void* source = nullptr;
    uint16_t matrixIndex = 0;
    // 1: there is nothing to render.
    uint8_t imageReady = 0;
    // Sub-pixel glyphs: 0, 1 or 2 thirds of a pixel.
    uint8_t phase = 0;
    uint8_t gammaBlend = 0;
    uint8_t colourClass = 3;
};

// Renders glyph images on demand and takes them back; the lock guards both.
class GlyphImageSource {
 public:
    virtual ~GlyphImageSource() = default;
    // Sets the record's image and size; false when none can be made.
    virtual bool renderImage(GlyphRecord& glyph) = 0;
    virtual void releaseImage(GlyphRecord& glyph) = 0;

    std::mutex lock;
};

// A glyph drawn as an outline by the GPU renderer instead of from a coverage image.
struct GlyphOutline {
    uint32_t colour = 0;
    const void* font = nullptr;
    uint32_t glyphId = 0;
    display::MATRIX matrix;
};

// The glyphs of a coverage fill (kinds 3 and 4), indexed by top row, with the glyphs that meet one pixel
// row kept sorted by column so that spans of the row find theirs without a search. Rows are scanned
// top to bottom; each painting thread has a row state of its own.
class GlyphList {
 public:
    static constexpr int32_t noRow = 0x7fff;
    // The main thread and the fifteen band jobs.
    static constexpr int32_t threadSlots = 16;

    explicit GlyphList(GlyphImageSource* imageSource = nullptr);
    ~GlyphList();
    GlyphList(const GlyphList&) = delete;
    GlyphList& operator=(const GlyphList&) = delete;

    void reserve(int32_t extra);
    // Stores the matrix once for glyphs that share it. A list already sorted for painting starts over.
    void addGlyph(const GlyphRecord& glyph, const display::MATRIX& matrix);
    void appendGlyph(const GlyphRecord& glyph, uint16_t matrixIndex);
    void addOutline(const GlyphOutline& outline);
    // Returns every rendered image to the image source and empties the list.
    void reset();
    // Sorts the index and forgets every thread's row: the list is about to be painted.
    void sortIndex();

    // Blends the coverage of the glyphs meeting pixel row y into buffer pixels [x0, x1) (buffer[0] is x0).
    void greyCoverageSpan(int32_t thread, int32_t y, int32_t x0, int32_t x1, LanePixel* buffer);
    void lcdCoverageSpan(int32_t thread, int32_t y, int32_t x0, int32_t x1, LanePixel* buffer);

    int32_t glyphCount() const { return int32_t(glyphs_.size()); }
    const std::vector<display::MATRIX>& matrices() const { return matrices_; }
    const std::vector<GlyphOutline>& outlines() const { return outlines_; }
    // How many times glyphs were looked up in the index for a thread's rows (row lists built).
    int32_t rowListsBuilt(int32_t thread) const { return rows_[thread].built; }
    // The row-list entry at which the thread's last span started its scan.
    int32_t rowScanStart(int32_t thread) const { return rows_[thread].scanStart; }

 private:
    struct IndexEntry {
        int32_t top;
        int32_t glyph;
    };
    struct RowEntry {
        int32_t left;
        int32_t right;
        int32_t glyph;
    };
    struct RowState {
        int32_t row = noRow;
        int32_t validTop = -noRow;
        int32_t validBottom = -noRow;
        int32_t cursor = 0;
        int32_t rowCursor = 0;
        int32_t lastX = 0;
        int32_t built = 0;
        int32_t scanStart = 0;
        std::vector<RowEntry> list;
    };

    void setRow(RowState& state, int32_t y);
    // Calls blend(glyph, imageRow, first, end) for every glyph meeting [x0, x1) of row y; reach is how far
    // past its image a glyph paints.
    template <typename Blend>
    void scanRow(int32_t thread, int32_t y, int32_t x0, int32_t x1, Blend&& blend);
    bool hasImage(GlyphRecord& glyph);

    GlyphImageSource* imageSource_;
    std::vector<GlyphRecord> glyphs_;
    std::vector<IndexEntry> index_;
    std::vector<GlyphOutline> outlines_;
    std::vector<display::MATRIX> matrices_;
    bool sorted_ = false;
    RowState rows_[threadSlots];
};

} // namespace render
