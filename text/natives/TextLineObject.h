#pragma once

#include "fonts/core/FixedPoint.h"
#include "fonts/layout/LineBreaker.h"
#include "text/natives/TextLineMirrorRegion.h"
#include "text/natives/TextLineValidity.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fonts {
struct ElementArray;
struct FontFace;
struct EngineAllocator;
struct LineDisplayList;
}

namespace text {

class ContentElementView;
class TextBlockObject;
class TextScriptHost;

// The native side of a script TextLine: one line of a text block with its metrics, validity, the
// replayable display list of its glyphs, its atoms and its mirror regions.
class TextLineObject
{
public:
    // The last queried atom; index -1 when empty. Boxes are Fixed11 in line coordinates, y down.
    struct AtomCache
    {
        int32_t index = -1;
        int32_t left = 0, bottom = 0, right = 0, top = 0;
        int32_t centre = 0;
        int32_t beginIndex = 0, endIndex = 0;
        uint32_t rotation = 0;
        uint32_t bidiLevel = 0;
        bool wordBoundaryOnLeft = false;
        ContentElementView* graphic = nullptr;
    };
    struct Rect
    {
        double x, y, width, height;
    };
    // A glyph as drawn: its point in line coordinates (Fixed11 pixels, y up), the colour word with
    // alpha in bits 24-31 and the rotation code combined with the line's.
    struct PaintedGlyph
    {
        fonts::FontFace* face;
        uint32_t glyph;
        fonts::Fixed11 size;
        uint32_t colour;
        int32_t x, y;
        uint32_t rotation;
    };
    static constexpr int32_t kEmptyBound = 0x7FFFFFF;

    explicit TextLineObject(TextScriptHost& host);
    ~TextLineObject();
    TextLineObject(const TextLineObject&) = delete;
    TextLineObject& operator=(const TextLineObject&) = delete;

    // Fills the line from a line-breaking result; metrics are the six baselines and the two extents.
    void initialize(TextBlockObject* block, TextLineObject* previousLine, TextLineObject* nextLine, uint32_t start,
                    int32_t beginIndex, int32_t visibleIndex, int32_t endIndex, double width,
                    fonts::ElementArray* paragraph, const int32_t metrics[8], uint32_t rotation,
                    const fonts::LineResult& result, bool fitSomething, bool reused, bool glyphPath);

    TextBlockObject* textBlock() const { return block_; }
    void setTextBlock(TextBlockObject* block) { block_ = block; }
    TextLineObject* nextLine() const { return next_; }
    TextLineObject* previousLine() const { return previous_; }
    void setNextLine(TextLineObject* line) { next_ = line; }
    void setPreviousLine(TextLineObject* line) { previous_ = line; }

    TextLineValidity validity() const { return validity_; }
    // TypeError 2007 for null; ArgumentError 2008 for a change that is not allowed.
    void setValidity(const char* value);
    // Stores without checks; "static" detaches the line from its block.
    void applyValidity(TextLineValidity value, bool notify);

    uint32_t paragraphStart() const { return paragraphStart_; }
    uint32_t lineEnd() const { return lineEnd_; }
    bool carriesOver() const { return carriesOver_; }
    int32_t textBlockBeginIndex() const { return beginIndex_; }
    int32_t rawTextLength() const { return rawTextLength_; }
    void setRawTextLength(int32_t length) { rawTextLength_ = length; }
    double specifiedWidth() const { return specifiedWidth_; }
    bool fitSomething() const { return fitSomething_; }
    double textWidth() const { return textWidth_; }
    double unjustifiedTextWidth() const { return unjustifiedTextWidth_; }
    bool hasTabs() const { return hasTabs_; }
    bool hasGraphicElement() const { return !graphics_.empty(); }
    bool glyphPath() const { return glyphPath_; }
    int32_t atomCount() const { return atomCount_; }
    uint32_t rotation() const { return rotation_; }
    double ascent() const { return ascent_ / 2048.0; }
    double descent() const { return -descent_ / 2048.0; }
    double textHeight() const { return (ascent_ - descent_) / 2048.0; }
    double totalAscent() const;
    double totalDescent() const;
    double totalHeight() const { return totalAscent() + totalDescent(); }
    uint32_t deviceGlyphCount() const { return deviceGlyphs_; }
    uint32_t embeddedGlyphCount() const { return embeddedGlyphs_; }
    const std::vector<ContentElementView*>& graphics() const { return graphics_; }
    // Twips: x min, x max, y min, y max.
    const int32_t* drawingBox() const { return drawingBox_; }
    const int32_t* inkBounds() const { return inkBounds_; }
    const fonts::LineDisplayList* displayList() const { return displayList_; }

    // Places the line's inline graphics into the container (null: the line itself) with the line's
    // origin at (x, y) pixels.
    void placeGraphics(void* container, double x, double y);
    // The line's glyphs in drawing order; none without a display list.
    void collectGlyphs(std::vector<PaintedGlyph>& out) const;

    // Atom queries; the getters throw RangeError 2006 for an index outside [0, atomCount).
    int32_t atomIndexAtCharIndex(int32_t charIndex);
    // A point in line pixels; NaN counts as 0.
    int32_t atomIndexAtPoint(double x, double y);
    Rect atomBounds(int32_t atomIndex);
    double atomCenter(int32_t atomIndex);
    int32_t atomBidiLevel(int32_t atomIndex);
    int32_t atomTextBlockBeginIndex(int32_t atomIndex);
    int32_t atomTextBlockEndIndex(int32_t atomIndex);
    bool atomWordBoundaryOnLeft(int32_t atomIndex);
    // Null for a code above 3.
    const char* atomTextRotation(int32_t atomIndex);
    ContentElementView* atomGraphic(int32_t atomIndex);
    // TypeError 2007 for null, ArgumentError 2008 for an unknown baseline.
    double baselinePosition(const char* baseline);

    // The XML dump; nothing unless the line is valid.
    std::optional<std::string> dump();

    // Null until a region is made.
    const std::vector<std::unique_ptr<TextLineMirrorRegion>>* mirrorRegions() const
    {
        return hasMirrorRegions_ ? &mirrorRegions_ : nullptr;
    }
    // Changes whenever the regions are dropped: what was taken from the old ones is stale.
    uint32_t mirrorGeneration() const { return mirrorGeneration_; }
    // Whether the line answers for a mouse event type because of its regions.
    bool mirrorsListen(const char* type) const;
    // Mirrors a mouse event at a point of the line (pixels) to the regions; other events go to all.
    void mirrorEvent(const char* type, bool mouseEvent, bool targetIsLine, double x, double y);

private:
    friend class TextBlockObject;
    friend class TextDumpWriter;
    class AtomSearch;

    enum class AtomMode : uint8_t { byIndex, byCharIndex, byPoint };
    bool findAtom(AtomMode mode, int32_t x, int32_t y, int32_t charIndex, int32_t atomIndex);
    void selectAtom(int32_t atomIndex);
    void buildDisplayList(fonts::ElementArray* paragraph, const int32_t metrics[8]);
    void releaseDisplayList();
    void dropMirrorRegions();
    void buildMirrorRegions(ContentElementView* element, int32_t first, int32_t end,
                            std::vector<ContentElementView*>& groups, bool& stop);
    void emitRegion(ContentElementView* element, const std::vector<ContentElementView*>& groups,
                    const TextLineMirrorRegion::Bounds& bounds);
    TextLineMirrorRegion* newMirrorRegion(ContentElementView* element, void* mirror,
                                          const TextLineMirrorRegion::Bounds& bounds);

    TextScriptHost& host_;
    TextBlockObject* block_ = nullptr;
    TextLineObject* next_ = nullptr;
    TextLineObject* previous_ = nullptr;
    TextLineValidity validity_ = TextLineValidity::valid;
    bool hasMirrorRegions_ = false;
    uint32_t mirrorGeneration_ = 0;
    std::vector<std::unique_ptr<TextLineMirrorRegion>> mirrorRegions_;
    uint32_t paragraphStart_ = 0;
    uint32_t visibleEnd_ = 0;
    uint32_t lineEnd_ = 0;
    int32_t beginIndex_ = 0;
    int32_t rawTextLength_ = 0;
    double specifiedWidth_ = 0;
    double unjustifiedTextWidth_ = 0;
    double textWidth_ = 0;
    bool hasTabs_ = false;
    bool carriesOver_ = false;
    bool fitSomething_ = false;
    bool glyphPath_ = false;
    std::vector<ContentElementView*> graphics_;
    uint32_t deviceGlyphs_ = 0;
    uint32_t embeddedGlyphs_ = 0;
    int32_t atomCount_ = 0;
    AtomCache atom_;
    int32_t baselines_[6] = {};
    int32_t ascent_ = 0;
    int32_t descent_ = 0;
    uint32_t rotation_ = 0;
    int32_t topExtent_ = 0;
    int32_t bottomExtent_ = 0;
    fonts::LineDisplayList* displayList_ = nullptr;
    fonts::EngineAllocator* displayListAllocator_ = nullptr;
    int32_t drawingBox_[4] = {};
    int32_t inkBounds_[4] = {kEmptyBound, kEmptyBound, kEmptyBound, kEmptyBound};
};

} // namespace text
