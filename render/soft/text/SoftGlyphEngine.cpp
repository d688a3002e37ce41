#include "render/soft/text/SoftGlyphEngine.h"

#include "display/FontFace.h"
#include "display/SCharacter.h"
#include "display/ScriptPlayer.h"
#include "display/render/RColor.h"
#include "display/render/ShapeParser.h"
#include "display/render/StaticTextDraw.h"
#include "render/soft/raster/GlyphCoverage.h"
#include "render/soft/raster/SoftFillPainter.h"
#include "render/soft/text/GlyphImage.h"
#include "render/soft/text/GlyphPlacement.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>

namespace render {

namespace {

using display::CoverageFitting;
using display::CoverageGlyph;
using display::SCharacter;

constexpr uint8_t defineFontCode = 10;
constexpr uint8_t wideCodesFlag = 0x04;
constexpr uint8_t wideOffsetsFlag = 0x08;
// Faces give their outlines at 1024 units to the em: 1024 in 16.16.
constexpr int32_t faceOutlineScale = 0x4000000;
constexpr int32_t faceUnitsPerEm = 1024;
// Larger glyphs are left to their outlines: their images would cost more than their edges.
constexpr float maxPixelsPerEm = 1024;
// Pens are kept to a quarter of a pixel, so that the images of a glyph at four positions serve all.
constexpr int32_t penSteps = 4;
constexpr size_t maxAnalysedFonts = 64;
constexpr int32_t keyWords = 8;
// The fitting word of a turned or slanted glyph's key, apart from every fitting.
constexpr uint32_t mappedKey = 0x100;

struct Fnv {
    uint64_t value = 0xcbf29ce484222325ull;
    void add(const void* bytes, size_t count)
    {
        const auto* at = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < count; ++i)
            value = (value ^ at[i]) * 0x100000001b3ull;
    }
    void add(float v) { add(&v, sizeof v); }
    void add(int32_t v) { add(&v, sizeof v); }
};

const uint8_t* fontBytes(const SCharacter& font)
{
    if (font.kind != SCharacter::Font || !font.font || font.font->isFont4 || !font.movie || !font.movie->movieBytes() ||
        !font.data.present())
        return nullptr;
    return font.movie->movieBytes() + font.data.position;
}

// Closes each contour with a line back to its start: the renderer walks closed outlines.
void closeContour(std::vector<OutlineElement>& elements, size_t start)
{
    if (start >= elements.size())
        return;
    const OutlineElement& first = elements[start];
    const OutlineElement& last = elements.back();
    if (last.x != first.x || last.y != first.y)
        elements.push_back({OutlineElement::Line, first.x, first.y, 0, 0});
}

bool extractEmbedded(const CoverageGlyph& glyph, GlyphOutlineRecord& record)
{
    const SCharacter& font = *glyph.font;
    const uint8_t* bytes = fontBytes(font);
    const display::GlyphFont layout = display::glyphFontOf(&font);
    if (!bytes || glyph.glyph >= layout.glyphCount)
        return false;
    const int32_t start = display::glyphShapeStart(font, glyph.glyph);
    if (start < 0)
        return false;
    display::ShapeParser parser(nullptr, font.movie, font.movie->movieBytes(), start, font.data.position + font.data.length,
                                display::MATRIX());
    display::RColor unused;
    if (!parser.readGlyphStyles(&unused))
        return false;
    size_t contour = 0;
    display::SPOINT at{INT32_MIN, INT32_MIN};
    display::ShapeParser::Edge edge;
    for (int step = parser.readRecord(edge); step != display::ShapeParser::EndRecord && !parser.error();
         step = parser.readRecord(edge)) {
        if (step != display::ShapeParser::EdgeRecord)
            continue;
        if (edge.start.x != at.x || edge.start.y != at.y) {
            closeContour(record.elements, contour);
            contour = record.elements.size();
            record.elements.push_back({OutlineElement::Move, float(edge.start.x), -float(edge.start.y), 0, 0});
        }
        if (edge.straight)
            record.elements.push_back({OutlineElement::Line, float(edge.anchor.x), -float(edge.anchor.y), 0, 0});
        else
            record.elements.push_back({OutlineElement::Curve, float(edge.anchor.x), -float(edge.anchor.y),
                                       float(edge.control.x), -float(edge.control.y)});
        at = edge.anchor;
    }
    if (parser.error())
        return false;
    closeContour(record.elements, contour);
    record.unitSize = float(glyph.unitsPerEm);
    return true;
}

bool extractFace(const CoverageGlyph& glyph, GlyphOutlineRecord& record)
{
    std::vector<display::OutlineCommand> commands;
    const int32_t matrix[4] = {faceOutlineScale, 0, 0, faceOutlineScale};
    if (!glyph.face->outline(glyph.glyph, matrix, commands))
        return false;
    auto units = [](int32_t v) { return float(v) / 65536.0f; };
    size_t contour = 0;
    for (const display::OutlineCommand& command : commands) {
        switch (command.kind) {
        case display::OutlineCommand::Move:
            closeContour(record.elements, contour);
            contour = record.elements.size();
            record.elements.push_back({OutlineElement::Move, units(command.point.x), units(command.point.y), 0, 0});
            break;
        case display::OutlineCommand::Line:
            record.elements.push_back({OutlineElement::Line, units(command.point.x), units(command.point.y), 0, 0});
            break;
        case display::OutlineCommand::Quadratic:
            record.elements.push_back({OutlineElement::Curve, units(command.point.x), units(command.point.y),
                                       units(command.control.x), units(command.control.y)});
            break;
        default:
            return false;
        }
    }
    closeContour(record.elements, contour);
    record.unitSize = float(faceUnitsPerEm);
    return true;
}

void measure(ExtractedOutline& out)
{
    GlyphOutlineRecord& record = out.record;
    Fnv hash;
    hash.add(record.unitSize);
    bool first = true;
    for (const OutlineElement& element : record.elements) {
        hash.add(element.kind);
        hash.add(element.x);
        hash.add(element.y);
        const bool curve = element.kind == OutlineElement::Curve;
        if (curve) {
            hash.add(element.controlX);
            hash.add(element.controlY);
        }
        const float xs[2] = {element.x, curve ? element.controlX : element.x};
        const float ys[2] = {element.y, curve ? element.controlY : element.y};
        for (int i = 0; i < 2; ++i) {
            record.minX = first ? xs[i] : std::min(record.minX, xs[i]);
            record.maxX = first ? xs[i] : std::max(record.maxX, xs[i]);
            record.minY = first ? ys[i] : std::min(record.minY, ys[i]);
            record.maxY = first ? ys[i] : std::max(record.maxY, ys[i]);
            first = false;
        }
    }
    out.hash = hash.value;
}

// Where an embedded font's code table starts and how wide its codes are; false without one.
bool codeTable(const SCharacter& font, const uint8_t*& codes, int32_t& codeSize, int32_t& count)
{
    const uint8_t* bytes = fontBytes(font);
    if (!bytes || font.tagCode == defineFontCode)
        return false;
    count = font.font->glyphCount;
    const int32_t entrySize = (font.font->flags & wideOffsetsFlag) ? 4 : 2;
    codeSize = (font.font->flags & wideCodesFlag) ? 2 : 1;
    const int64_t entry = int64_t(count) * entrySize;
    if (entry + entrySize > font.data.length)
        return false;
    const uint8_t* at = bytes + entry;
    int64_t offset = at[0] | at[1] << 8;
    if (entrySize == 4)
        offset |= int64_t(at[2]) << 16 | int64_t(at[3]) << 24;
    if (offset < 0 || offset + int64_t(count) * codeSize > font.data.length)
        return false;
    codes = bytes + offset;
    return true;
}

uint32_t codeAt(const uint8_t* codes, int32_t codeSize, int32_t index)
{
    return codeSize == 2 ? uint32_t(codes[2 * index] | codes[2 * index + 1] << 8) : codes[index];
}

// A font's glyphs by character code, for measuring the font's zones.
class OutlinesByCode final : public GlyphOutlineSource {
 public:
    explicit OutlinesByCode(const CoverageGlyph& glyph) : glyph_(glyph) {}

    const GlyphOutlineRecord* outline(uint32_t code) override
    {
        auto known = outlines_.find(code);
        if (known != outlines_.end())
            return &known->second.record;
        CoverageGlyph wanted = glyph_;
        if (!glyphOf(code, wanted.glyph))
            return nullptr;
        ExtractedOutline extracted;
        if (!extractGlyphOutline(wanted, extracted) || extracted.record.elements.empty())
            return nullptr;
        return &outlines_.emplace(code, std::move(extracted)).first->second.record;
    }
    void release(uint32_t, const GlyphOutlineRecord*) override {}

 private:
    bool glyphOf(uint32_t code, uint16_t& glyph) const
    {
        if (glyph_.face)
            return glyph_.face->glyphForCode(code, glyph) && glyph != 0;
        const uint8_t* codes = nullptr;
        int32_t codeSize = 0;
        int32_t count = 0;
        if (!glyph_.font || !codeTable(*glyph_.font, codes, codeSize, count))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            if (codeAt(codes, codeSize, i) == code) {
                glyph = uint16_t(i);
                return true;
            }
        }
        return false;
    }

    CoverageGlyph glyph_;
    std::map<uint32_t, ExtractedOutline> outlines_;
};

uint32_t premultiplied(uint32_t argb)
{
    const uint32_t a = argb >> 24;
    if (a >= 255)
        return argb;
    auto channel = [a](uint32_t c) { return (c * (a + 1)) >> 8; };
    return a << 24 | channel((argb >> 16) & 0xff) << 16 | channel((argb >> 8) & 0xff) << 8 | channel(argb & 0xff);
}

int64_t floorDivide(int64_t value, int64_t divisor)
{
    const int64_t q = value / divisor;
    return q * divisor > value ? q - 1 : q;
}

void deleteGlyphList(display::RColor& fill)
{
    delete static_cast<GlyphList*>(fill.data);
}

// A font's identity for its zones.
uint64_t fontKeyOf(const CoverageGlyph& glyph)
{
    Fnv hash;
    if (glyph.face) {
        const auto address = reinterpret_cast<uintptr_t>(glyph.face);
        hash.add(&address, sizeof address);
        return hash.value;
    }
    const uint8_t* bytes = glyph.font ? fontBytes(*glyph.font) : nullptr;
    if (!bytes)
        return 0;
    hash.add(int32_t(glyph.font->tagCode));
    hash.add(int32_t(glyph.font->font->flags));
    hash.add(bytes, size_t(glyph.font->data.length));
    return hash.value;
}

} // namespace

uint64_t GlyphFontKeys::keyOf(const CoverageGlyph& glyph, CoverageFitting fitting)
{
    if (fitting == CoverageFitting::None)
        return 0;
    const void* font = glyph.face ? static_cast<const void*>(glyph.face) : glyph.font;
    auto known = keys_.find(font);
    if (known != keys_.end())
        return known->second;
    return keys_.emplace(font, fontKeyOf(glyph)).first->second;
}

namespace {

class SoftGlyphRun final : public display::GlyphCoverageRun {
 public:
    SoftGlyphRun(SoftGlyphEngine& engine, int32_t pixelScale, CoverageFitting fitting)
        : engine_(engine), pixelScale_(pixelScale), fitting_(fitting), glyphs_(std::make_unique<GlyphList>(&engine))
    {
    }

    bool addGlyph(const CoverageGlyph& glyph) override
    {
        GlyphRecord record;
        if (!engine_.place(glyph, pixelScale_, fitting_, fontKeys_.keyOf(glyph, fitting_), record))
            return false;
        if (!record.image)
            return true;
        glyphs_->addGlyph(record, display::MATRIX());
        if (glyphs_->glyphCount() == 1) {
            box_ = {record.left, record.right, record.top, record.bottom + 1};
        } else {
            box_.xmin = std::min(box_.xmin, record.left);
            box_.xmax = std::max(box_.xmax, record.right);
            box_.ymin = std::min(box_.ymin, record.top);
            box_.ymax = std::max(box_.ymax, record.bottom + 1);
        }
        return true;
    }

    bool attachTo(display::RColor& fill, display::SRECT& deviceBox) override
    {
        if (glyphs_->glyphCount() == 0)
            return false;
        setGlyphFill(fill, display::RColor::kindGreyGlyph, glyphs_.release());
        fill.dataRelease = deleteGlyphList;
        deviceBox = {box_.xmin * pixelScale_, box_.xmax * pixelScale_, box_.ymin * pixelScale_, box_.ymax * pixelScale_};
        glyphs_ = std::make_unique<GlyphList>(&engine_);
        return true;
    }

 private:
    SoftGlyphEngine& engine_;
    GlyphFontKeys fontKeys_;
    int32_t pixelScale_;
    CoverageFitting fitting_;
    std::unique_ptr<GlyphList> glyphs_;
    display::SRECT box_;
};

// Where a glyph's matrix puts it in pixels: its size and width ratio, and its pen as a whole pixel
// and a step of a quarter pixel. A turned or slanted glyph keeps its map, per pixel of its size, in linear.
struct GlyphGeometry {
    float size = 0;
    float xScale = 1;
    int64_t baseX = 0;
    int64_t baseY = 0;
    int32_t stepX = 0;
    int32_t stepY = 0;
    bool mapped = false;
    float linear[4] = {1, 0, 0, 1};
};

// False when the size is beyond what is rendered, or, unless mappedAllowed, the matrix is not a plain
// positive scale.
bool geometryOf(const CoverageGlyph& glyph, int32_t pixelScale, bool mappedAllowed, GlyphGeometry& out)
{
    const display::MATRIX& m = glyph.matrix;
    if (pixelScale <= 0 || glyph.unitsPerEm <= 0)
        return false;
    const bool plain = m.getB() == 0 && m.getC() == 0 && m.getA() > 0 && m.getD() > 0;
    if (plain) {
        const double xPerUnit = m.getA() / pixelScale;
        const double yPerUnit = m.getD() / pixelScale;
        out.size = float(yPerUnit * glyph.unitsPerEm);
        out.xScale = float(xPerUnit / yPerUnit);
    } else {
        if (!mappedAllowed)
            return false;
        // The size is the longer of the em's two sides on the target; the map keeps the rest.
        const double across = std::hypot(m.getA(), m.getB()) / pixelScale * glyph.unitsPerEm;
        const double down = std::hypot(m.getC(), m.getD()) / pixelScale * glyph.unitsPerEm;
        out.size = float(std::max(across, down));
        if (!(out.size > 0) || !std::isfinite(out.size))
            return false;
        const double perSize = double(glyph.unitsPerEm) / (double(pixelScale) * out.size);
        // Placement has turned the outline's y down already, as the matrix's font units run.
        out.linear[0] = float(m.getA() * perSize);
        out.linear[1] = float(m.getC() * perSize);
        out.linear[2] = float(m.getB() * perSize);
        out.linear[3] = float(m.getD() * perSize);
        out.mapped = true;
    }
    if (!(out.size > 0) || out.size > maxPixelsPerEm)
        return false;
    const int64_t penX = std::llround(double(m.tx) * penSteps / pixelScale);
    const int64_t penY = std::llround(double(m.ty) * penSteps / pixelScale);
    out.baseX = floorDivide(penX, penSteps);
    out.baseY = floorDivide(penY, penSteps);
    out.stepX = int32_t(penX - out.baseX * penSteps);
    out.stepY = int32_t(penY - out.baseY * penSteps);
    return true;
}

PlacementParameters placementOf(const GlyphGeometry& geometry, CoverageFitting fitting)
{
    PlacementParameters parameters;
    parameters.penX = float(geometry.stepX) / penSteps;
    parameters.penY = float(geometry.stepY) / penSteps;
    parameters.size = geometry.size;
    parameters.xScale = geometry.xScale;
    // Outlines are held y up; the target's rows run down.
    parameters.yScale = -1;
    parameters.fitting = fitting == CoverageFitting::Pixel      ? PlacementParameters::WholePixels
                         : fitting == CoverageFitting::Subpixel ? PlacementParameters::Thirds
                                                                : PlacementParameters::NoFitting;
    parameters.insideCutoff = -0.5f;
    parameters.outsideCutoff = 0.5f;
    return parameters;
}

} // namespace

bool extractGlyphOutline(const CoverageGlyph& glyph, ExtractedOutline& out)
{
    out = ExtractedOutline{};
    const bool read = glyph.face ? extractFace(glyph, out.record) : glyph.font && extractEmbedded(glyph, out.record);
    if (!read)
        return false;
    measure(out);
    return true;
}

uint32_t embeddedGlyphCode(const SCharacter& font, int32_t glyph)
{
    const uint8_t* codes = nullptr;
    int32_t codeSize = 0;
    int32_t count = 0;
    if (glyph < 0 || !codeTable(font, codes, codeSize, count) || glyph >= count)
        return 0;
    return codeAt(codes, codeSize, glyph);
}

SoftGlyphEngine& SoftGlyphEngine::shared()
{
    // Never destroyed: coverage fills of objects that outlive static destruction still return their images.
    static SoftGlyphEngine* engine = new SoftGlyphEngine;
    return *engine;
}

SoftGlyphEngine::SoftGlyphEngine()
{
    GlyphCacheSettings settings;
    settings.maxBytes = 4u << 20;
    settings.maxEntries = 4096;
    settings.mode = GlyphImageCache::shared;
    settings.log2Buckets = 10;
    settings.keyWords = keyWords;
    cache_ = GlyphImageCache::create(settings);
}

SoftGlyphEngine::~SoftGlyphEngine() = default;

std::unique_ptr<display::GlyphCoverageRun> SoftGlyphEngine::beginRun(int32_t pixelScale, CoverageFitting fitting)
{
    if (pixelScale <= 0 || !cache_)
        return nullptr;
    return std::make_unique<SoftGlyphRun>(*this, pixelScale, fitting);
}

bool SoftGlyphEngine::renderImage(GlyphRecord&)
{
    return false;
}

void SoftGlyphEngine::releaseImage(GlyphRecord& glyph)
{
    cache_->release(static_cast<GlyphImage*>(const_cast<void*>(glyph.source)));
    glyph.source = nullptr;
}

FontZones* SoftGlyphEngine::zonesFor(const CoverageGlyph& glyph, uint64_t key)
{
    auto known = zones_.find(key);
    if (known != zones_.end())
        return known->second.get();
    if (zones_.size() >= maxAnalysedFonts)
        zones_.clear();
    OutlinesByCode outlines(glyph);
    return zones_.emplace(key, analyzeFontZones(outlines)).first->second.get();
}

void SoftGlyphEngine::fitZones(const CoverageGlyph& glyph, CoverageFitting fitting, uint64_t fontKey,
                               GlyphOutlineRecord& record)
{
    if (fitting == CoverageFitting::None)
        return;
    const uint32_t code = glyph.code ? glyph.code : glyph.font ? embeddedGlyphCode(*glyph.font, glyph.glyph) : 0;
    if (FontZones* zones = zonesFor(glyph, fontKey))
        analyzeGlyphZones(*zones, record, code);
}

int32_t SoftGlyphEngine::analysisState(const SCharacter& font)
{
    CoverageGlyph first;
    first.font = &font;
    ExtractedOutline outline;
    return extractGlyphOutline(first, outline) ? 1 : 0;
}

bool SoftGlyphEngine::measureGlyph(const CoverageGlyph& glyph, int32_t pixelScale, CoverageFitting fitting,
                                   display::CoverageAdvance& out)
{
    GlyphGeometry geometry;
    ExtractedOutline outline;
    if (!geometryOf(glyph, pixelScale, false, geometry) || !extractGlyphOutline(glyph, outline))
        return false;
    out = display::CoverageAdvance{};
    if (outline.record.elements.empty())
        return true;
    std::lock_guard<std::mutex> hold(engineLock_);
    fitZones(glyph, fitting, GlyphFontKeys().keyOf(glyph, fitting), outline.record);
    GlyphRenderParameters render;
    ImagePlacement placed;
    PlacementShifts shifts;
    placeOutline(outline.record, placementOf(geometry, fitting), render, placed, shifts, nullptr, true);
    // The advance scales as the glyph's width was scaled to fit its stems; the pen carries the stem's shift.
    if (shifts.unfittedXSize > 0 && std::isfinite(shifts.fittedXSize)) {
        constexpr int32_t one = 65536;
        out.ratio[0] = int32_t(std::clamp(std::lround(double(shifts.fittedXSize) / shifts.unfittedXSize * one), 0L, 16L * one));
        out.ratio[1] = one;
    }
    out.pixelAddend = std::isfinite(shifts.xShift) ? shifts.xShift : 0;
    return true;
}

bool SoftGlyphEngine::place(const CoverageGlyph& glyph, int32_t pixelScale, CoverageFitting fitting, uint64_t fontKey,
                            GlyphRecord& out)
{
    GlyphGeometry geometry;
    if (!geometryOf(glyph, pixelScale, true, geometry))
        return false;
    ExtractedOutline outline;
    if (!extractGlyphOutline(glyph, outline))
        return false;
    out = GlyphRecord{};
    if (outline.record.elements.empty())
        return true;

    std::lock_guard<std::mutex> hold(engineLock_);
    // A mapped glyph's image is keyed by its map too; it is never fitted.
    Fnv shape;
    shape.value = outline.hash;
    if (geometry.mapped)
        shape.add(geometry.linear, sizeof geometry.linear);
    const uint32_t fittingWord = geometry.mapped ? mappedKey : uint32_t(fitting);
    const uint32_t key[keyWords] = {uint32_t(shape.value), uint32_t(shape.value >> 32), std::bit_cast<uint32_t>(geometry.size),
                                    std::bit_cast<uint32_t>(geometry.xScale), fittingWord,
                                    uint32_t(geometry.stepX | geometry.stepY << 8), uint32_t(fontKey), uint32_t(fontKey >> 32)};
    bool found = false;
    GlyphImageCache::InsertionPlace where;
    GlyphImage* image = cache_->lookup(key, true, found, where, ++stamp_);
    if (found) {
        cache_->retain(image);
    } else {
        GlyphOutlineRecord& record = outline.record;
        GlyphRenderParameters render;
        ImagePlacement placed;
        if (geometry.mapped) {
            placeOutlineMapped(record, placementOf(geometry, CoverageFitting::None), geometry.linear, render, placed, true);
        } else {
            fitZones(glyph, fitting, fontKey, record);
            PlacementShifts shifts;
            placeOutline(record, placementOf(geometry, fitting), render, placed, shifts, nullptr, true);
        }
        if (placed.width == 0 || placed.height == 0)
            return true;
        image = newGlyphImage(GlyphImage::bytePixels, placed.width, placed.height, 2);
        if (!image)
            return false;
        renderGlyphImage(normalizeOutline(record), render, *image);
        // Coverage fills read their rows bottom-up.
        std::vector<uint8_t> row(image->width);
        for (int32_t top = 0, bottom = image->height - 1; top < bottom; ++top, --bottom) {
            uint8_t* upper = image->pixels + size_t(top) * image->width;
            uint8_t* lower = image->pixels + size_t(bottom) * image->width;
            std::memcpy(row.data(), upper, image->width);
            std::memcpy(upper, lower, image->width);
            std::memcpy(lower, row.data(), image->width);
        }
        image->extra[0] = uint32_t(placed.originX);
        image->extra[1] = uint32_t(placed.originY);
        image->refCount = 1;
        cache_->insert(where, key, image, stamp_);
    }
    out.left = int32_t(geometry.baseX) + int32_t(image->extra[0]);
    out.top = int32_t(geometry.baseY) + int32_t(image->extra[1]);
    out.imageWidth = image->width;
    out.imageHeight = image->height;
    out.right = out.left + image->width;
    out.bottom = out.top + image->height - 1;
    out.image = image->pixels;
    out.source = image;
    out.colour = premultiplied(glyph.color);
    out.colourClass = uint8_t(textColourClass(glyph.color));
    out.gammaBlend = 1;
    out.imageReady = 1;
    return true;
}

} // namespace render
