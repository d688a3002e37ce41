#include "text/natives/TextLineObject.h"

#include "text/natives/ContentElementView.h"
#include "text/natives/LineClientArea.h"
#include "text/natives/TextBlockObject.h"
#include "text/natives/TextDumpWriter.h"
#include "text/natives/TextEngineNames.h"
#include "text/natives/TextEngineContext.h"
#include "text/natives/TextEngineGlobals.h"
#include "text/natives/TextScriptHost.h"

#include "fonts/core/FontFace.h"
#include "fonts/core/TextRotation.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/LineDisplayList.h"
#include "fonts/layout/LineRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace text {

namespace {

using Error = TextScriptHost::ErrorClass;

constexpr double kRegionTolerance = 0.1;

ContentElementView* graphicOf(const uint8_t* clientArea)
{
    ContentElementView* graphic = nullptr;
    std::memcpy(&graphic, clientArea + kClientGraphic, sizeof graphic);
    return graphic;
}

// The glyphs of [first, end) taken from a fallback font get the colour, embedded runs included.
void markFallbackGlyphs(fonts::ElementArray* array, uint32_t first, uint32_t end, uint32_t colour)
{
    for (uint32_t i = first; i < end && i < array->count; ++i) {
        if (array->kind(i) == fonts::ElementArray::kEmbeddedRun) {
            if (fonts::ElementArray* child = array->embeddedRun(i))
                markFallbackGlyphs(child, 0, child->count, colour);
        } else if (array->usesFallbackFont(i)) {
            const uint32_t word = (colour & 0xFFFFFF) | 0xFF000000u;
            std::memcpy(array->elements[i].clientArea + kClientColour, &word, sizeof word);
        }
    }
}

// Tells apart the cluster standing for a whole embedded run, which repeats the run's inner
// clusters and is no atom of its own. It is the one covering exactly the text of the inner
// clusters; the engine may report it right after the run ends or after a cluster left pending
// from before the run.
class EmbeddedRunClusters
{
public:
    void begin() { open_.push_back({INT32_MAX, INT32_MIN}); }
    void end()
    {
        if (open_.empty())
            return;
        runs_.push_back(open_.back());
        open_.pop_back();
        if (!open_.empty())
            widen(runs_.back().first, runs_.back().second);
    }
    // True for a run's own cluster, which is then forgotten.
    bool isRunCluster(const fonts::CursorCluster& c)
    {
        const int32_t low = int32_t(std::min(c.leadingOffset, c.trailingOffset));
        const int32_t high = int32_t(std::max(c.leadingOffset, c.trailingOffset));
        for (auto it = runs_.begin(); it != runs_.end(); ++it) {
            if (it->first == low && it->second == high) {
                runs_.erase(it);
                return true;
            }
        }
        widen(low, high);
        return false;
    }

private:
    void widen(int32_t low, int32_t high)
    {
        if (open_.empty())
            return;
        open_.back().first = std::min(open_.back().first, low);
        open_.back().second = std::max(open_.back().second, high);
    }

    std::vector<std::pair<int32_t, int32_t>> open_;
    std::vector<std::pair<int32_t, int32_t>> runs_;
};

} // namespace

// Follows the origin and rotation of a line's replay as embedded runs move and turn them.
class LineOriginWalk : public fonts::LineRenderer
{
public:
    LineOriginWalk(uint32_t rotation, int32_t x, int32_t y) : originX_(x), originY_(y), rotation_(rotation) {}

    void beginEmbeddedRun(uint32_t, int32_t x, int32_t y, uint32_t rotation, int32_t, int32_t) override
    {
        saved_.push_back({originX_, originY_, rotation_});
        offsetForRotation(originX_, originY_, rotation_, x, y, &originX_, &originY_);
        rotation_ = fonts::combineTextRotation(rotation_, rotation);
    }

    void endEmbeddedRun() override
    {
        if (saved_.empty())
            return;
        originX_ = saved_.back().x, originY_ = saved_.back().y, rotation_ = saved_.back().rotation;
        saved_.pop_back();
    }

protected:
    ~LineOriginWalk() = default;
    // A point of the current run in line coordinates.
    void place(int32_t x, int32_t y, int32_t* px, int32_t* py) const
    {
        offsetForRotation(originX_, originY_, rotation_, x, y, px, py);
    }

    int32_t originX_, originY_;
    uint32_t rotation_;

private:
    struct Saved
    {
        int32_t x, y;
        uint32_t rotation;
    };
    std::vector<Saved> saved_;
};

namespace {

// Replays a line for its glyph counts, atom count, inline graphics and ink bounds.
class LineMeasure final : public LineOriginWalk
{
public:
    LineMeasure(uint32_t rotation, std::vector<ContentElementView*>& graphics)
        : LineOriginWalk(rotation, 0, 0), graphics_(graphics)
    {
    }

    void glyph(fonts::FontFace* face, uint32_t, fonts::Fixed11 size, const uint8_t*, int32_t x, int32_t y,
               uint32_t rotation) override
    {
        const uint32_t combined = fonts::combineTextRotation(rotation_, rotation);
        if (!run_.active || run_.face != face || run_.size != size || run_.rotation != combined) {
            flush();
            run_ = Run{true, face, size, combined, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
        }
        int32_t px = 0, py = 0;
        place(x, y, &px, &py);
        run_.minX = std::min(run_.minX, px);
        run_.maxX = std::max(run_.maxX, px);
        run_.minY = std::min(run_.minY, py);
        run_.maxY = std::max(run_.maxY, py);
        if (face && face->isSystemFont())
            ++deviceGlyphs;
        else
            ++embeddedGlyphs;
    }

    void graphic(uint32_t, const uint8_t* clientArea, int32_t, int32_t y, uint32_t rotation) override
    {
        ContentElementView* element = graphicOf(clientArea);
        if (!element)
            return;
        int32_t x0 = 0, x1 = fonts::toFixed11(element->elementWidth()), y0 = 0,
                y1 = -fonts::toFixed11(element->elementHeight());
        fonts::rotateExtents(rotation, x0, x1, y0, y1);
        topExtent = std::max(topExtent, std::max(y0, y1) + y);
        bottomExtent = std::min(bottomExtent, std::min(y0, y1) + y);
        graphics_.push_back(element);
    }

    void beginEmbeddedRun(uint32_t reserved, int32_t x, int32_t y, uint32_t rotation, int32_t extent1,
                          int32_t extent2) override
    {
        flush();
        runs_.begin();
        LineOriginWalk::beginEmbeddedRun(reserved, x, y, rotation, extent1, extent2);
    }

    void endEmbeddedRun() override
    {
        flush();
        runs_.end();
        LineOriginWalk::endEmbeddedRun();
    }

    void cluster(const fonts::CursorCluster& c) override
    {
        if (!runs_.isRunCluster(c))
            ++atomCount;
    }

    // Ink bounds in twips with a pixel of margin right and below.
    void finish(int32_t out[4])
    {
        flush();
        if (!hasInk_)
            return;
        out[0] = int32_t(std::floor(inkMinX_ / 2048.0 * 20));
        out[1] = int32_t(std::ceil((double(inkMaxX_) + 2048) / 2048.0 * 20));
        out[2] = int32_t(std::floor(-double(inkMaxY_) / 2048.0 * 20));
        out[3] = int32_t(std::ceil((2048 - double(inkMinY_)) / 2048.0 * 20));
    }

    uint32_t deviceGlyphs = 0;
    uint32_t embeddedGlyphs = 0;
    int32_t atomCount = 0;
    int32_t topExtent = 0;
    int32_t bottomExtent = 0;

private:
    struct Run
    {
        bool active;
        fonts::FontFace* face;
        fonts::Fixed11 size;
        uint32_t rotation;
        int32_t minX, maxX, minY, maxY;
    };

    // The run's face box at its size, turned with the run and spread over its glyph points.
    void flush()
    {
        if (!run_.active)
            return;
        run_.active = false;
        int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (run_.face) {
            fonts::EngineError error = 0;
            fonts::FontBox box = run_.face->boundingBox();
            const int32_t upem = std::max(fonts::FontFace::unitsPerEm(&error, run_.face), 1);
            // Synthetic bold widens the glyphs both ways and raises them; synthetic slant leans
            // the top right and the bottom left by 410/2048 of the height.
            const int32_t bold = run_.face->syntheticBoldWidth();
            box.xMin -= bold;
            box.xMax += bold;
            box.yMax += run_.face->syntheticBoldHeight();
            if (run_.face->syntheticItalic()) {
                constexpr int32_t kSlant = 410;
                if (box.yMin < 0)
                    box.xMin += box.yMin * kSlant / 2048;
                if (box.yMax > 0)
                    box.xMax += box.yMax * kSlant / 2048;
            }
            x0 = fonts::FixedMulDiv(box.xMin, run_.size, upem);
            x1 = fonts::FixedMulDiv(box.xMax, run_.size, upem);
            y0 = fonts::FixedMulDiv(box.yMin, run_.size, upem);
            y1 = fonts::FixedMulDiv(box.yMax, run_.size, upem);
            fonts::rotateExtents(run_.rotation, x0, x1, y0, y1);
        }
        const int32_t minX = run_.minX + std::min(x0, x1), maxX = run_.maxX + std::max(x0, x1);
        const int32_t minY = run_.minY + std::min(y0, y1), maxY = run_.maxY + std::max(y0, y1);
        if (!hasInk_) {
            hasInk_ = true;
            inkMinX_ = minX, inkMaxX_ = maxX, inkMinY_ = minY, inkMaxY_ = maxY;
        } else {
            inkMinX_ = std::min(inkMinX_, minX), inkMaxX_ = std::max(inkMaxX_, maxX);
            inkMinY_ = std::min(inkMinY_, minY), inkMaxY_ = std::max(inkMaxY_, maxY);
        }
    }

    std::vector<ContentElementView*>& graphics_;
    Run run_{};
    EmbeddedRunClusters runs_;
    bool hasInk_ = false;
    int32_t inkMinX_ = 0, inkMaxX_ = 0, inkMinY_ = 0, inkMaxY_ = 0;
};

// Replays a line's graphics with the origin and rotation moved by embedded runs.
class GraphicPlacer final : public LineOriginWalk
{
public:
    GraphicPlacer(TextScriptHost& host, TextLineObject& line, void* container, int32_t x, int32_t y)
        : LineOriginWalk(line.rotation(), x, y), host_(host), line_(line), container_(container)
    {
    }

    void graphic(uint32_t, const uint8_t* clientArea, int32_t x, int32_t y, uint32_t) override
    {
        ContentElementView* element = graphicOf(clientArea);
        if (!element || !element->hasGraphic())
            return;
        int32_t px = 0, py = 0;
        place(x, y, &px, &py);
        uint32_t colour = 0;
        std::memcpy(&colour, clientArea + kClientColour, sizeof colour);
        host_.placeGraphic(line_, container_, element, px, -py, rotation_, (colour >> 24) / 255.0);
    }

private:
    TextScriptHost& host_;
    TextLineObject& line_;
    void* container_;
};

// Replays a line for the glyphs it draws.
class GlyphCollector final : public LineOriginWalk
{
public:
    GlyphCollector(uint32_t rotation, std::vector<TextLineObject::PaintedGlyph>& out)
        : LineOriginWalk(rotation, 0, 0), out_(out)
    {
    }

    void glyph(fonts::FontFace* face, uint32_t glyph, fonts::Fixed11 size, const uint8_t* clientArea, int32_t x,
               int32_t y, uint32_t rotation) override
    {
        if (!face)
            return;
        TextLineObject::PaintedGlyph painted{face, glyph, size, 0, 0, 0, fonts::combineTextRotation(rotation_, rotation)};
        std::memcpy(&painted.colour, clientArea + kClientColour, sizeof painted.colour);
        place(x, y, &painted.x, &painted.y);
        out_.push_back(painted);
    }

private:
    std::vector<TextLineObject::PaintedGlyph>& out_;
};

} // namespace

// Replays the line to find one atom by index, text index or point.
class TextLineObject::AtomSearch final : public LineOriginWalk
{
public:
    AtomSearch(TextLineObject& line, AtomMode mode, int32_t x, int32_t y, int32_t charIndex, int32_t atomIndex)
        : LineOriginWalk(line.rotation_, 0, 0), line_(line), mode_(mode), x_(x), y_(y), charIndex_(charIndex),
          atomIndex_(atomIndex)
    {
    }

    void graphic(uint32_t, const uint8_t* clientArea, int32_t x, int32_t y, uint32_t rotation) override
    {
        graphic_ = graphicOf(clientArea);
        graphicX_ = x, graphicY_ = y, graphicRotation_ = rotation;
    }

    void beginEmbeddedRun(uint32_t reserved, int32_t x, int32_t y, uint32_t rotation, int32_t extent1,
                          int32_t extent2) override
    {
        runs_.begin();
        LineOriginWalk::beginEmbeddedRun(reserved, x, y, rotation, extent1, extent2);
    }

    void endEmbeddedRun() override
    {
        runs_.end();
        LineOriginWalk::endEmbeddedRun();
    }

    void cluster(const fonts::CursorCluster& c) override
    {
        if (found || runs_.isRunCluster(c))
            return;
        int32_t box[5];
        atomBox(c.xLeft, c.xRight, c.xCenter, box);
        const bool odd = c.depth & 1;
        const int32_t lead = int32_t(c.leadingOffset), trail = int32_t(c.trailingOffset);
        bool match = false;
        switch (mode_) {
        case AtomMode::byIndex:
            match = counter == atomIndex_;
            break;
        case AtomMode::byCharIndex:
            match = odd ? charIndex_ >= trail && charIndex_ < lead : charIndex_ >= lead && charIndex_ < trail;
            break;
        case AtomMode::byPoint:
            match = box[0] <= x_ && x_ <= box[2] && box[3] <= y_ && y_ <= box[1];
            break;
        }
        if (!match) {
            ++counter;
            return;
        }
        found = true;
        AtomCache& cache = line_.atom_;
        cache.index = counter;
        cache.left = box[0], cache.bottom = box[1], cache.right = box[2], cache.top = box[3], cache.centre = box[4];
        cache.beginIndex = odd ? trail : lead;
        cache.endIndex = odd ? lead : trail;
        cache.rotation = rotation_;
        cache.bidiLevel = c.depth;
        cache.wordBoundaryOnLeft = c.leadingWordBoundary != 0;
        cache.graphic = graphic_ && graphicX_ == c.xLeft ? graphic_ : nullptr;
    }

    bool found = false;
    int32_t counter = 0;

private:
    // left, bottom, right, top and centre in line coordinates, y downwards.
    void atomBox(int32_t a, int32_t b, int32_t c, int32_t out[5]) const
    {
        int32_t ascent = line_.ascent_, descent = line_.descent_;
        if (graphic_ && graphicX_ == a) {
            int32_t x0 = 0, x1 = fonts::toFixed11(graphic_->elementWidth()), y0 = 0,
                    y1 = -fonts::toFixed11(graphic_->elementHeight());
            fonts::rotateExtents(graphicRotation_, x0, x1, y0, y1);
            ascent = std::max(ascent, std::max(y0, y1) + graphicY_);
            descent = std::min(descent, std::min(y0, y1) + graphicY_);
        }
        const int32_t ox = originX_, oy = originY_;
        switch (rotation_ & 3) {
        case 1:
            out[0] = ox - ascent, out[1] = -(oy + a), out[2] = ox - descent, out[3] = -(oy + b), out[4] = -(oy + c);
            break;
        case 2:
            out[0] = ox - b, out[1] = ascent - oy, out[2] = ox - a, out[3] = descent - oy, out[4] = ox - c;
            break;
        case 3:
            out[0] = ox + descent, out[1] = b - oy, out[2] = ox + ascent, out[3] = a - oy, out[4] = c - oy;
            break;
        default:
            out[0] = ox + a, out[1] = -(oy + descent), out[2] = ox + b, out[3] = -(oy + ascent), out[4] = ox + c;
            break;
        }
    }

    TextLineObject& line_;
    AtomMode mode_;
    int32_t x_, y_, charIndex_, atomIndex_;
    EmbeddedRunClusters runs_;
    ContentElementView* graphic_ = nullptr;
    int32_t graphicX_ = 0, graphicY_ = 0;
    uint32_t graphicRotation_ = 0;
};

TextLineObject::TextLineObject(TextScriptHost& host) : host_(host) {}

TextLineObject::~TextLineObject()
{
    dropMirrorRegions();
    releaseDisplayList();
}

void TextLineObject::dropMirrorRegions()
{
    // Regions of other lines chain to these: they must not keep pointing at them.
    for (const auto& region : mirrorRegions_) {
        if (region->previousRegion && region->previousRegion->textLine != this)
            region->previousRegion->nextRegion = nullptr;
        if (region->nextRegion && region->nextRegion->textLine != this)
            region->nextRegion->previousRegion = nullptr;
    }
    hasMirrorRegions_ = false;
    mirrorRegions_.clear();
    ++mirrorGeneration_;
}

void TextLineObject::releaseDisplayList()
{
    if (displayList_)
        fonts::LineDisplayList::destroy(displayListAllocator_, displayList_);
    displayList_ = nullptr;
}

void TextLineObject::initialize(TextBlockObject* block, TextLineObject* previousLine, TextLineObject* nextLine,
                                uint32_t start, int32_t beginIndex, int32_t visibleIndex, int32_t endIndex,
                                double width, fonts::ElementArray* paragraph, const int32_t metrics[8],
                                uint32_t rotation, const fonts::LineResult& result, bool fitSomething, bool reused,
                                bool glyphPath)
{
    block_ = block;
    beginIndex_ = beginIndex;
    rawTextLength_ = endIndex - beginIndex;
    specifiedWidth_ = width;
    previous_ = previousLine;
    if (previousLine)
        previousLine->next_ = this;
    next_ = nextLine;
    if (nextLine)
        nextLine->previous_ = this;
    paragraphStart_ = start;
    fitSomething_ = fitSomething;
    dropMirrorRegions();
    graphics_.clear();
    glyphPath_ = glyphPath;
    deviceGlyphs_ = embeddedGlyphs_ = 0;
    atomCount_ = 0;

    unjustifiedTextWidth_ = result.naturalWidth / 2048.0;
    textWidth_ = result.justifiedWidth / 2048.0;
    lineEnd_ = result.lineEnd;
    visibleEnd_ = result.visibleEnd;
    hasTabs_ = result.pendingTab != 0;
    carriesOver_ = result.breakClass != 0;
    atom_ = AtomCache{};
    std::copy(metrics, metrics + 6, baselines_);
    ascent_ = metrics[6];
    descent_ = metrics[7];
    rotation_ = rotation;
    topExtent_ = bottomExtent_ = 0;

    const int32_t w = int32_t(std::ceil(textWidth_ * 20));
    const int32_t a = int32_t(std::floor(-ascent_ / 2048.0 * 20));
    const int32_t d = int32_t(std::ceil(-descent_ / 2048.0 * 20));
    int32_t* box = drawingBox_;
    switch (rotation & 3) {
    case 1:
        box[0] = std::min(a, d), box[1] = std::max(a, d), box[2] = std::min(0, -w), box[3] = std::max(0, -w);
        break;
    case 2:
        box[0] = std::min(0, -w), box[1] = std::max(0, -w), box[2] = std::min(-a, -d), box[3] = std::max(-a, -d);
        break;
    case 3:
        box[0] = std::min(-a, -d), box[1] = std::max(-a, -d), box[2] = std::min(0, w), box[3] = std::max(0, w);
        break;
    default:
        box[0] = std::min(0, w), box[1] = std::max(0, w), box[2] = std::min(a, d), box[3] = std::max(a, d);
        break;
    }

    buildDisplayList(paragraph, metrics);
    if (reused) {
        validity_ = TextLineValidity::valid;
        host_.resetLineDisplay(*this);
    }
    placeGraphics(nullptr, 0, 0);
    if (block && block->hasEventMirrors() && block->content()) {
        std::vector<ContentElementView*> groups;
        bool stop = false;
        buildMirrorRegions(block->content(), beginIndex, visibleIndex, groups, stop);
    }
}

void TextLineObject::buildDisplayList(fonts::ElementArray* paragraph, const int32_t metrics[8])
{
    releaseDisplayList();
    std::fill(inkBounds_, inkBounds_ + 4, kEmptyBound);
    if (!paragraph || lineEnd_ <= paragraphStart_)
        return;
    uint32_t colour = 0;
    if (host_.showsFontFallback(&colour))
        markFallbackGlyphs(paragraph, paragraphStart_, lineEnd_, colour);
    const uint32_t extents[2] = {uint32_t(metrics[6]), uint32_t(metrics[7])};
    displayList_ = fonts::LineDisplayList::build(paragraph, paragraphStart_, visibleEnd_, lineEnd_, extents);
    displayListAllocator_ = paragraph->allocator;
    if (!displayList_ || fonts::hasEngineError(&paragraph->error)) {
        host_.throwEngineError(paragraph->error);
        return;
    }
    LineMeasure measure(rotation_, graphics_);
    fonts::LineDisplayList::replay(displayList_, &measure);
    measure.finish(inkBounds_);
    deviceGlyphs_ = measure.deviceGlyphs;
    embeddedGlyphs_ = measure.embeddedGlyphs;
    atomCount_ = measure.atomCount;
    topExtent_ = measure.topExtent;
    bottomExtent_ = measure.bottomExtent;
}

double TextLineObject::totalAscent() const
{
    return std::max(ascent_, topExtent_) / 2048.0;
}

double TextLineObject::totalDescent() const
{
    return std::max(-descent_, -bottomExtent_) / 2048.0;
}

void TextLineObject::setValidity(const char* value)
{
    if (!value)
        host_.throwError(Error::typeError, 2007, "validity");
    TextLineValidity next = validity_;
    if (!parseTextLineValidity(value, &next))
        host_.throwError(Error::argumentError, 2008, "validity");
    if (next == validity_)
        return;
    const bool fromLive = validity_ == TextLineValidity::valid || validity_ == TextLineValidity::possiblyInvalid;
    const bool allowed = (fromLive && (next == TextLineValidity::invalid || next == TextLineValidity::staticLine)) ||
                         (validity_ == TextLineValidity::invalid && next == TextLineValidity::staticLine);
    if (!allowed)
        host_.throwError(Error::argumentError, 2008, "validity");
    applyValidity(next, true);
}

void TextLineObject::applyValidity(TextLineValidity value, bool notify)
{
    validity_ = value;
    if (value == TextLineValidity::staticLine) {
        block_ = nullptr;
        placeGraphics(nullptr, 0, 0);
    }
    if (block_ && notify)
        block_->markFirstInvalidLineDirty();
}

void TextLineObject::placeGraphics(void* container, double x, double y)
{
    if (graphics_.empty() || !displayList_)
        return;
    GraphicPlacer placer(host_, *this, container, fonts::toFixed11(x), -fonts::toFixed11(y));
    fonts::LineDisplayList::replay(displayList_, &placer);
}

void TextLineObject::collectGlyphs(std::vector<PaintedGlyph>& out) const
{
    if (!displayList_)
        return;
    GlyphCollector collector(rotation_, out);
    fonts::LineDisplayList::replay(displayList_, &collector);
}

bool TextLineObject::findAtom(AtomMode mode, int32_t x, int32_t y, int32_t charIndex, int32_t atomIndex)
{
    if (!displayList_)
        return false;
    AtomSearch search(*this, mode, x, y, charIndex, atomIndex);
    fonts::LineDisplayList::replay(displayList_, &search);
    return search.found;
}

void TextLineObject::selectAtom(int32_t atomIndex)
{
    if (atomIndex < 0 || atomIndex >= atomCount_)
        host_.throwError(Error::rangeError, 2006);
    if (atomIndex != atom_.index)
        findAtom(AtomMode::byIndex, 0, 0, 0, atomIndex);
}

int32_t TextLineObject::atomIndexAtCharIndex(int32_t charIndex)
{
    return findAtom(AtomMode::byCharIndex, 0, 0, charIndex, 0) ? atom_.index : -1;
}

int32_t TextLineObject::atomIndexAtPoint(double x, double y)
{
    const auto toLine = [](double v) {
        const double twips = std::trunc((std::isnan(v) ? 0.0 : v) * 20);
        return fonts::toFixed11(twips / 20);
    };
    return findAtom(AtomMode::byPoint, toLine(x), toLine(y), 0, 0) ? atom_.index : -1;
}

TextLineObject::Rect TextLineObject::atomBounds(int32_t atomIndex)
{
    selectAtom(atomIndex);
    return Rect{atom_.left / 2048.0, atom_.top / 2048.0, (atom_.right - atom_.left) / 2048.0,
                (atom_.bottom - atom_.top) / 2048.0};
}

double TextLineObject::atomCenter(int32_t atomIndex)
{
    selectAtom(atomIndex);
    return atom_.centre / 2048.0;
}

int32_t TextLineObject::atomBidiLevel(int32_t atomIndex)
{
    selectAtom(atomIndex);
    return int32_t(atom_.bidiLevel);
}

int32_t TextLineObject::atomTextBlockBeginIndex(int32_t atomIndex)
{
    selectAtom(atomIndex);
    return atom_.beginIndex;
}

int32_t TextLineObject::atomTextBlockEndIndex(int32_t atomIndex)
{
    selectAtom(atomIndex);
    return atom_.endIndex;
}

bool TextLineObject::atomWordBoundaryOnLeft(int32_t atomIndex)
{
    selectAtom(atomIndex);
    return atom_.wordBoundaryOnLeft;
}

const char* TextLineObject::atomTextRotation(int32_t atomIndex)
{
    selectAtom(atomIndex);
    return atom_.rotation < 4 ? kRotationNames[atom_.rotation] : nullptr;
}

ContentElementView* TextLineObject::atomGraphic(int32_t atomIndex)
{
    selectAtom(atomIndex);
    return atom_.graphic;
}

double TextLineObject::baselinePosition(const char* baseline)
{
    if (!baseline)
        host_.throwError(Error::typeError, 2007, "baseline");
    for (uint32_t k = 0; k < 6; ++k) {
        if (std::strcmp(baseline, kBaselineNames[k]) == 0)
            return -baselines_[k] / 2048.0;
    }
    host_.throwError(Error::argumentError, 2008, "baseline");
    return 0;
}

std::optional<std::string> TextLineObject::dump()
{
    if (validity_ != TextLineValidity::valid)
        return std::nullopt;
    TextEngineGuard guard(host_.engineGlobals().lock());
    TextDumpWriter writer(*this, 0);
    writer.writeLine();
    return "<?xml version='1.0' encoding='UTF-8'?>\n" + writer.text();
}

void TextLineObject::buildMirrorRegions(ContentElementView* element, int32_t first, int32_t end,
                                        std::vector<ContentElementView*>& groups, bool& stop)
{
    const int32_t c = element->textBlockBeginIndex();
    const int32_t d = c + (element->hasText() ? int32_t(element->rawText().size()) : 0);
    if (c >= end) {
        stop = true;
        return;
    }
    if (d <= first)
        return;
    if (element->kind() == ContentElementView::Kind::group) {
        const bool pushed = element->eventMirror() != nullptr;
        if (pushed)
            groups.push_back(element);
        for (uint32_t k = 0; k < element->elementCount() && !stop; ++k) {
            if (ContentElementView* child = element->elementAt(k))
                buildMirrorRegions(child, first, end, groups, stop);
        }
        if (pushed)
            groups.pop_back();
        return;
    }
    if (!element->eventMirror() && groups.empty())
        return;
    if (element->kind() == ContentElementView::Kind::graphic && element->hasGraphic()) {
        if (findAtom(AtomMode::byCharIndex, 0, 0, c, 0)) {
            const auto twips = [](int32_t v) { return std::round(v / 2048.0 * 20) / 20; };
            emitRegion(element, groups,
                       {twips(atom_.left), twips(atom_.top), twips(atom_.right), twips(atom_.bottom)});
        }
        return;
    }
    const int32_t low = std::max(c, first), high = std::min(d, end);
    bool pending = false;
    TextLineMirrorRegion::Bounds rect{};
    const auto near = [](double a, double b) { return std::fabs(a - b) < kRegionTolerance; };
    for (int32_t k = 0; k < atomCount_; ++k) {
        if (!findAtom(AtomMode::byIndex, 0, 0, 0, k))
            break;
        const TextLineMirrorRegion::Bounds box{atom_.left / 2048.0, atom_.top / 2048.0, atom_.right / 2048.0,
                                               atom_.bottom / 2048.0};
        const bool inside = atom_.beginIndex >= low && atom_.beginIndex < high;
        if (!inside) {
            if (pending)
                emitRegion(element, groups, rect);
            pending = false;
            continue;
        }
        if (!pending) {
            rect = box, pending = true;
        } else if (near(rect.left, box.right)) {
            rect.left = box.left;
        } else if (near(rect.right, box.left)) {
            rect.right = box.right;
        } else if (near(rect.top, box.bottom)) {
            rect.top = box.top;
        } else if (near(rect.bottom, box.top)) {
            rect.bottom = box.bottom;
        } else {
            emitRegion(element, groups, rect);
            rect = box;
        }
    }
    if (pending)
        emitRegion(element, groups, rect);
}

void TextLineObject::emitRegion(ContentElementView* element, const std::vector<ContentElementView*>& groups,
                                const TextLineMirrorRegion::Bounds& bounds)
{
    hasMirrorRegions_ = true;
    for (ContentElementView* group : groups)
        newMirrorRegion(group, group->eventMirror(), bounds);
    if (element->eventMirror())
        newMirrorRegion(element, element->eventMirror(), bounds);
}

TextLineMirrorRegion* TextLineObject::newMirrorRegion(ContentElementView* element, void* mirror,
                                                      const TextLineMirrorRegion::Bounds& bounds)
{
    TextLineMirrorRegion* previous = nullptr;
    for (auto it = mirrorRegions_.rbegin(); it != mirrorRegions_.rend() && !previous; ++it) {
        if ((*it)->element == element)
            previous = it->get();
    }
    if (!previous && previous_ && previous_->hasMirrorRegions_) {
        for (auto it = previous_->mirrorRegions_.rbegin(); it != previous_->mirrorRegions_.rend() && !previous; ++it) {
            if ((*it)->element == element)
                previous = it->get();
        }
    }
    auto region = std::make_unique<TextLineMirrorRegion>();
    region->textLine = this;
    region->mirror = mirror;
    region->element = element;
    region->bounds = bounds;
    region->previousRegion = previous;
    if (previous)
        previous->nextRegion = region.get();
    mirrorRegions_.push_back(std::move(region));
    return mirrorRegions_.back().get();
}

bool TextLineObject::mirrorsListen(const char* type) const
{
    if (!hasMirrorRegions_)
        return false;
    if (std::strcmp(type, "mouseMove") == 0 || std::strcmp(type, "rollOut") == 0)
        return true;
    for (const auto& region : mirrorRegions_) {
        if (host_.mirrorListens(region->mirror, type))
            return true;
    }
    return false;
}

void TextLineObject::mirrorEvent(const char* type, bool mouseEvent, bool targetIsLine, double x, double y)
{
    if (validity_ != TextLineValidity::valid || !hasMirrorRegions_)
        return;
    bool stopped = false;
    // A stopped event ends its own delivery; the events made for each region are separate.
    const auto deliver = [&](TextLineMirrorRegion& region, const char* eventType, bool synthesized) {
        if ((synthesized || !stopped) && host_.mirrorListens(region.mirror, eventType)) {
            const bool stoppedHere = host_.sendToMirror(region.mirror, eventType, synthesized, x, y);
            stopped = stopped || (!synthesized && stoppedHere);
        }
    };
    if (!mouseEvent) {
        for (const auto& region : mirrorRegions_)
            deliver(*region, type, false);
        return;
    }
    const auto is = [type](const char* name) { return std::strcmp(type, name) == 0; };
    if (is("mouseOver") || is("mouseOut") || is("rollOver"))
        return;
    if (is("rollOut")) {
        if (!targetIsLine)
            return;
        for (const auto& region : mirrorRegions_) {
            if (region->over) {
                region->over = false;
                deliver(*region, "mouseOut", true);
            }
        }
        return;
    }
    for (const auto& region : mirrorRegions_) {
        if (region->bounds.contains(x, y))
            deliver(*region, type, false);
    }
    if (!is("mouseMove"))
        return;
    for (const auto& region : mirrorRegions_) {
        if (region->bounds.contains(x, y) && !region->over) {
            region->over = true;
            deliver(*region, "mouseOver", true);
        }
    }
    for (const auto& region : mirrorRegions_) {
        if (!region->bounds.contains(x, y) && region->over) {
            region->over = false;
            deliver(*region, "mouseOut", true);
        }
    }
}

ContentElementView* TextLineMirrorRegion::elementChecked(bool lenient, TextScriptHost& host) const
{
    if (textLine && textLine->validity() == TextLineValidity::valid)
        return element;
    if (!lenient)
        host.throwError(TextScriptHost::ErrorClass::illegalOperationError, 2160);
    return nullptr;
}

} // namespace text
