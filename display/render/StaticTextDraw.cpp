#include "display/render/StaticTextDraw.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/ScriptPlayer.h"
#include "display/StaticText.h"
#include "display/SwfReader.h"
#include "display/TextSelection.h"
#include "display/render/BitmapDraw.h"
#include "display/render/GlyphCoverageEngine.h"
#include "display/render/IGPURenderInterface.h"
#include "display/render/RColor.h"
#include "display/render/Rasterizer.h"
#include "display/render/RenderTransform.h"
#include "display/render/ShapeParser.h"

#include <memory>

namespace display {

namespace {

constexpr uint8_t defineFontCode = 10;
constexpr uint8_t defineText2Code = 33;
constexpr uint8_t defineFont3Code = 75;
constexpr uint8_t wideOffsetsFlag = 0x08;
constexpr int32_t maxFieldBits = 32;
// Glyphs up to this size in screen twips go to the anti-aliasing engine, larger ones are outlines.
constexpr float maxCoverageTwips = 5120;

int32_t entrySizeOf(const SCharacter& font)
{
    return (font.font->flags & wideOffsetsFlag) && font.tagCode != defineFontCode ? 4 : 2;
}

// The text's rendering settings ask for advanced anti-aliasing: their first byte's top two bits read 1.
bool asksForAdvancedAntiAliasing(const SCharacter& text)
{
    const uint8_t* bytes = text.movie ? text.movie->movieBytes() : nullptr;
    return bytes && text.textSettings.present() && text.textSettings.length >= 1 &&
           (bytes[text.textSettings.position] >> 6) == 1;
}

// The settings' grid-fit bits: 0 none, 2 sub-pixel, anything else whole pixels.
CoverageFitting fittingOf(const SCharacter& text)
{
    switch ((text.movie->movieBytes()[text.textSettings.position] >> 3) & 7) {
    case 0:
        return CoverageFitting::None;
    case 2:
        return CoverageFitting::Subpixel;
    default:
        return CoverageFitting::Pixel;
    }
}

// The anti-aliased glyph path of static text, when its settings ask for it and the text is drawn
// plainly: through the software's engine or the GPU renderer's, content of version 6 on, upright and
// unskewed, outside clips and masks.
std::unique_ptr<GlyphCoverageRun> beginStaticTextCoverage(const SObject& object, const SCharacter& text, const MATRIX& composed,
                                                          IGPURenderInterface* gpu)
{
    DisplayList* list = object.displayList();
    GlyphCoverageEngine* engine = list && list->rasterizer ? list->rasterizer->glyphCoverageEngine() : nullptr;
    if ((!engine && !gpu) || !list || !asksForAdvancedAntiAliasing(text) || list->pixelScale() >= maxCoveragePixelScale ||
        text.movie->version() < 6 || list->graphicsCapture || insideClipOrMask(object) || composed.getB() != 0 ||
        composed.getC() != 0 || !(composed.getA() > 0) || !(composed.getD() > 0))
        return nullptr;
    return gpu ? gpu->beginGlyphCoverage(list->pixelScale(), fittingOf(text)) : engine->beginRun(list->pixelScale(), fittingOf(text));
}

} // namespace

bool insideClipOrMask(const SObject& object)
{
    for (const SObject* o = &object; o; o = o->parent) {
        if (o->clipDepth() || ((o->flags & SObject::IsMask) && o->maskPartner()))
            return true;
    }
    return false;
}

uint32_t throughColorTransform(const ColorTransform& transform, uint32_t argb)
{
    if (transform.isIdentity())
        return argb;
    uint16_t lanes[4] = {uint16_t(argb & 0xff), uint16_t((argb >> 8) & 0xff), uint16_t((argb >> 16) & 0xff), uint16_t(argb >> 24)};
    transform.applyToLanes(lanes, 1);
    return uint32_t(lanes[3]) << 24 | uint32_t(lanes[2]) << 16 | uint32_t(lanes[1]) << 8 | lanes[0];
}

bool addCoverageFill(SObject& object, GlyphCoverageRun& run, int32_t number, bool buildPaint)
{
    auto* fill = new RColor;
    SRECT box;
    if (!run.attachTo(*fill, box)) {
        delete fill;
        return false;
    }
    fill->layerKey = number & 0xffff;
    fill->next = object.colors;
    object.colors = fill;
    DisplayList* list = object.displayList();
    if (list && list->rasterizer && buildPaint)
        list->rasterizer->buildCache(*fill);
    addRectEdges(box, MATRIX(), fill, RectEdgeOptions(), object);
    return true;
}

GlyphFont glyphFontOf(const SCharacter* font)
{
    GlyphFont result;
    if (!font || font->kind != SCharacter::Font || !font->font || font->font->isFont4 || !font->data.present() || !font->movie ||
        !font->movie->movieBytes())
        return result;
    result.character = font;
    result.unitsPerEm = font->tagCode == defineFont3Code ? 20480 : 1024;
    result.glyphCount = font->font->glyphCount;
    if (font->tagCode == defineFontCode && font->data.length >= 2) {
        const uint8_t* table = font->movie->movieBytes() + font->data.position;
        result.glyphCount = (table[0] | table[1] << 8) / 2;
    }
    return result;
}

MATRIX glyphScale(int32_t height, int32_t unitsPerEm, bool swf8Rules)
{
    if (swf8Rules)
        return MATRIX::scaleFloat(float(height) / float(unitsPerEm), float(height) / float(unitsPerEm));
    return MATRIX::scaleFixed(height * (65536 / unitsPerEm), height * (65536 / unitsPerEm));
}

MATRIX glyphMatrixAt(const MATRIX& scale, SPOINT pen, const MATRIX& composed)
{
    MATRIX placed = scale;
    placed.tx = pen.x;
    placed.ty = pen.y;
    MATRIX through = composed;
    return MATRIX::concat(placed, through);
}

int32_t glyphShapeStart(const SCharacter& font, int32_t glyph)
{
    if (!font.font || !font.movie || !font.movie->movieBytes())
        return -1;
    const SCharacter::Range& data = font.data;
    const int32_t entrySize = entrySizeOf(font);
    const int64_t entry = int64_t(glyph) * entrySize;
    if (entry + entrySize > data.length)
        return -1;
    const uint8_t* at = font.movie->movieBytes() + data.position + entry;
    int64_t offset = at[0] | at[1] << 8;
    if (entrySize == 4)
        offset |= int64_t(at[2]) << 16 | int64_t(at[3]) << 24;
    if (offset >= data.length)
        return -1;
    return int32_t(data.position + offset);
}

RColor* newObjectFill(SObject& object, int32_t number)
{
    auto* fill = new RColor;
    fill->layerKey = number & 0xffff;
    fill->next = object.colors;
    object.colors = fill;
    return fill;
}

RColor* newObjectSolidFill(SObject& object, int32_t number, uint32_t argb, const RenderTransform& rt, bool buildPaint)
{
    RColor* fill = newObjectFill(object, number);
    fill->setSolidColour(&rt.colorTransform, int32_t((argb >> 16) & 0xff), int32_t((argb >> 8) & 0xff), int32_t(argb & 0xff),
                         int32_t(argb >> 24));
    DisplayList* list = object.displayList();
    if (list && list->rasterizer && buildPaint)
        list->rasterizer->buildCache(*fill);
    return fill;
}

bool drawGlyphOutline(SObject& object, const GlyphFont& font, int32_t glyph, const MATRIX& scale, SPOINT pen,
                      const MATRIX& composed, const RenderTransform& rt, RColor* fill)
{
    if (!font.character || glyph < 0 || glyph >= font.glyphCount)
        return true;
    const int32_t shapeStart = glyphShapeStart(*font.character, glyph);
    if (shapeStart < 0)
        return false;
    const MATRIX glyphMatrix = glyphMatrixAt(scale, pen, composed);
    const SCharacter::Range& fontData = font.character->data;
    DisplayList* list = object.displayList();
    ShapeParser parser(list, font.character->movie, font.character->movie->movieBytes(), shapeStart,
                       fontData.position + fontData.length, glyphMatrix);
    parser.colorTransform = rt.colorTransform;
    parser.rasterizer = list ? list->rasterizer : nullptr;
    buildGlyphEdges(object, parser, fill);
    return !parser.error();
}

namespace {

struct GpuHighlights {
    IGPURenderInterface& gpu;
    const RenderTransform& rt;
    uint32_t color;
};

bool drawGpuHighlight(const GlyphVisit& glyph, void* user)
{
    auto& highlights = *static_cast<GpuHighlights*>(user);
    SRECT box;
    if (glyph.selected && glyphBounds(*glyph.object, glyph.font, glyph.glyph, box)) {
        rectInflate(box, selectionMargin);
        highlights.gpu.fillShapeRect(box, glyph.matrix, highlights.rt, highlights.color);
    }
    return true;
}

// Software: the glyphs' edges and fills go to the object; GPU: each glyph is drawn at once.
void drawStaticText(SObject& object, const RenderTransform& rt, uint32_t drawFlags, IGPURenderInterface* gpu)
{
    SCharacter* text = object.character;
    ScriptPlayer* movie = text ? text->movie : nullptr;
    if (!movie || !text->data.present() || !movie->movieBytes())
        return;
    DisplayList* list = object.displayList();
    DisplayTree* tree = list ? list->player() : nullptr;
    PlayerServices* player = tree ? &tree->services() : nullptr;
    const bool buildPaint = !(drawFlags & 1);
    const uint8_t* bytes = movie->movieBytes();
    auto malformed = [player] {
        if (player)
            player->reportBadContent();
    };

    SwfReader reader;
    reader.init(bytes, text->data.position, text->data.position + text->data.length);
    MATRIX textMatrix = reader.readMatrix();
    MATRIX outer = rt.matrix;
    const MATRIX composed = MATRIX::concat(textMatrix, outer);
    const int32_t glyphBits = reader.readU8();
    const int32_t advanceBits = reader.readU8();
    if (glyphBits > maxFieldBits || advanceBits > maxFieldBits || reader.error())
        return malformed();

    // A clip layer's glyphs all fill its clip.
    RColor* clip = nullptr;
    if (object.clipDepth() && !gpu) {
        RColor* none = nullptr;
        clip = RColor::newClip(none);
    }
    const bool swf8Rules = tree ? tree->isSwf8OrLater() : object.swfVersion() >= 8;
    const bool capturing = list && list->graphicsCapture;
    GlyphFont font;
    RColor* fill = clip;
    int32_t fillNumber = 0;
    // The highlight's fill comes first, so that the glyphs lie over it.
    const TextSelection* selection = capturing ? nullptr : object.aux().textSelection.get();
    if (selection && gpu) {
        GpuHighlights highlights {*gpu, rt, selection->color()};
        walkGlyphs(object, &outer, drawGpuHighlight, &highlights);
        selection = nullptr;
    }
    RColor* highlight = selection ? clip : nullptr;
    if (selection && !clip)
        highlight = newObjectSolidFill(object, ++fillNumber, selection->color(), rt, buildPaint);
    std::unique_ptr<GlyphCoverageRun> coverage = beginStaticTextCoverage(object, *text, composed, gpu);
    // Screen twips per text twip, for the size limit of the anti-aliased glyphs; in single precision
    // as the engine works, so that a limit reached exactly is not missed by a rounding.
    const float coverageScale = coverage ? float(composed.getA()) * 20 / float(list->pixelScale()) : 0;
    // The GPU's glyph colour, once a record has given one; the anti-aliased glyphs' colour.
    bool coloured = false;
    uint32_t color = 0;
    uint32_t coverageColor = 0;
    int32_t glyphIndex = 0;
    int32_t height = 0;
    MATRIX scale;
    int32_t x = 0;
    int32_t y = 0;
    for (;;) {
        if (player && player->fatalError())
            break;
        if (reader.position() >= reader.end()) {
            malformed();
            break;
        }
        const uint8_t flags = reader.readU8();
        if (flags == 0)
            break;
        if (flags & 0x08)
            font = glyphFontOf(movie->findCharacter(reader.readU16()));
        if (flags & 0x04) {
            const uint32_t argb = reader.readColor(text->tagCode == defineText2Code);
            coloured = true;
            color = argb;
            coverageColor = throughColorTransform(rt.colorTransform, argb);
            if (!clip && !gpu)
                fill = newObjectSolidFill(object, ++fillNumber, argb, rt, buildPaint);
        } else if (capturing && fill && !clip) {
            // Captured graphics take each record as a fill of its own.
            fill = newObjectSolidFill(object, ++fillNumber, color, rt, buildPaint);
        }
        if (flags & 0x01)
            x = int16_t(reader.readU16());
        if (flags & 0x02)
            y = int16_t(reader.readU16());
        if (flags & 0x08) {
            height = reader.readU16();
            scale = glyphScale(height, font.unitsPerEm, swf8Rules);
        }
        const int32_t count = reader.readU8();
        if (reader.error()) {
            malformed();
            break;
        }
        reader.resetBits();
        bool stop = false;
        for (int32_t i = 0; i < count && !stop; ++i) {
            // The entry's bits must lie inside the text.
            const int32_t missingBits = glyphBits + advanceBits - reader.bufferedBits();
            if (missingBits > 0 && reader.end() - reader.position() < (missingBits + 7) >> 3) {
                malformed();
                stop = true;
                break;
            }
            const int32_t glyph = int32_t(reader.getBits(glyphBits));
            const int32_t advance = reader.getSBits(advanceBits);
            SRECT box;
            if (highlight && selection->isSelected(glyphIndex++) && glyphBounds(object, font.character, glyph, box)) {
                rectInflate(box, selectionMargin);
                addRectEdges(box, glyphMatrixAt(scale, {x, y}, composed), highlight, RectEdgeOptions(), object);
            }
            // A clip layer's glyphs only shape its clip: they need no colour.
            const bool painted = gpu ? coloured || object.clipDepth() : fill != nullptr;
            if (!font.character || !painted) {
                x += advance;
                continue;
            }
            if (glyph >= font.glyphCount)
                continue;
            if (coverage && float(height) * coverageScale <= maxCoverageTwips) {
                CoverageGlyph placed;
                placed.font = font.character;
                placed.glyph = uint16_t(glyph);
                placed.matrix = glyphMatrixAt(scale, {x, y}, composed);
                placed.unitsPerEm = font.unitsPerEm;
                placed.color = coverageColor;
                if (coverage->addGlyph(placed)) {
                    x += advance;
                    continue;
                }
            }
            const bool drawn = gpu ? drawGpuGlyph(*gpu, font, glyph, glyphMatrixAt(scale, {x, y}, composed), rt, color)
                                   : drawGlyphOutline(object, font, glyph, scale, {x, y}, composed, rt, fill);
            if (!drawn) {
                malformed();
                stop = true;
                break;
            }
            x += advance;
        }
        if (stop)
            break;
        reader.syncBits();
    }
    // The GPU's glyphs are drawn before whatever comes next.
    if (coverage && gpu)
        gpu->flushPendingBatch();
    else if (coverage)
        addCoverageFill(object, *coverage, ++fillNumber, buildPaint);
    if (clip) {
        clip->next = object.colors;
        object.colors = clip;
    }
}

} // namespace

void drawStaticText(SObject& object, const RenderTransform& rt, uint32_t drawFlags)
{
    drawStaticText(object, rt, drawFlags, nullptr);
}

void drawStaticText(SObject& object, const RenderTransform& rt, IGPURenderInterface& gpu)
{
    drawStaticText(object, rt, 0, &gpu);
}

bool drawGpuGlyph(IGPURenderInterface& gpu, const GlyphFont& font, int32_t glyph, const MATRIX& matrix, const RenderTransform& rt,
                  uint32_t argb)
{
    if (!font.character || glyph < 0 || glyph >= font.glyphCount)
        return true;
    const int32_t shapeStart = glyphShapeStart(*font.character, glyph);
    return shapeStart >= 0 && gpu.drawGlyph(*font.character, glyph, shapeStart, matrix, rt, argb);
}

} // namespace display
