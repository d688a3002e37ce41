#include "fonts/truetype/TrueTypeDriver.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FixedPoint.h"
#include "fonts/core/FontFace.h"
#include "fonts/scaler/OutlineSink.h"
#include "fonts/truetype/TrueTypeInterpreter.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace fonts {

namespace {

constexpr uint32_t kGlyphWorkLimit = 512000;
// Larger instance memory (storage, definitions, control values, programs, twilight points) makes the
// font run unhinted rather than let a hostile "maxp" or "cvt " claim memory.
constexpr uint32_t kFontInstanceLimit = 2u << 20;
constexpr uint32_t kGuardWord = 0x73666E74;
constexpr uint16_t kElementSignature = 0x4447;

enum ElementState : int32_t {
    kSimple = 0,
    kReadingComponents = 1,
    kCompositeReady = 2,
    kOpen = 3,
};

} // namespace

struct GlyphElement
{
    uint16_t signature;
    GlyphElement* firstChild;
    GlyphElement* lastChild;
    GlyphElement* next;
    GlyphElement* parent;
    GlyphDataBlock block;
    int32_t state;
    uint16_t glyph;
    GlyphBounds bounds;
    int32_t depth;
    int32_t componentCount;
    ComponentRecord component; // how this element sits in its parent
    ComponentMatrix accumulated;
    bool scaledUniformly;
    bool childrenVisited;
    bool componentWantsInstructions;
    bool hasChildMetrics;
    int32_t scanType;
    uint32_t instructionLength;
    const uint8_t* instructions;
    int32_t metricsX[kPhantomPointCount], metricsY[kPhantomPointCount];
    int32_t metricsOriginalX[kPhantomPointCount], metricsOriginalY[kPhantomPointCount];
    HintZone zone;
};

namespace {

// Hands out aligned pieces of a block; over a null base it only measures.
struct Carver
{
    uint8_t* base;
    size_t used = 0;

    template <typename T>
    T* take(size_t count)
    {
        used = (used + 7) & ~size_t(7);
        T* piece = base ? reinterpret_cast<T*>(base + used) : nullptr;
        used += count * sizeof(T);
        return piece;
    }
};

void carveZone(Carver& carver, HintZone* zone, int32_t points, int32_t contours)
{
    zone->x = carver.take<int32_t>(size_t(points));
    zone->y = carver.take<int32_t>(size_t(points));
    zone->originalX = carver.take<int32_t>(size_t(points));
    zone->originalY = carver.take<int32_t>(size_t(points));
    zone->designX = carver.take<int32_t>(size_t(points));
    zone->designY = carver.take<int32_t>(size_t(points));
    zone->onCurve = carver.take<uint8_t>(size_t(points + 1) & ~size_t(1));
    zone->touch = carver.take<uint8_t>(size_t(points));
    zone->contourStarts = carver.take<int16_t>(size_t(contours));
    zone->contourEnds = carver.take<int16_t>(size_t(contours));
    zone->contourCount = 0;
    zone->pointCount = uint16_t(points);
}

int32_t atLeast(int32_t v, int32_t floor)
{
    return v > floor ? v : floor;
}

void writeGuard(uint8_t* block, uint32_t size)
{
    if (block && size >= 4)
        std::memcpy(block + size - 4, &kGuardWord, 4);
}

struct ControlValueSnapshot
{
    GraphicsStateParams defaults;
    GraphicsStateParams working;
};

size_t snapshotSize(const TrueTypeDriver& d)
{
    return sizeof(ControlValueSnapshot) + (size_t(d.cvtCount) + d.font.maxp.maxStorage) * 4 +
           size_t(d.twilight.pointCount) * 24;
}

void transformPoint(const ComponentMatrix& m, int32_t* x, int32_t* y)
{
    const int32_t nx = FixedMul(*x, m.xx) + FixedMul(*y, m.yx);
    const int32_t ny = FixedMul(*x, m.xy) + FixedMul(*y, m.yy);
    *x = nx;
    *y = ny;
}

bool scanControlApplies(uint32_t v, uint32_t t)
{
    const uint32_t size = t & 0xFF;
    return ((v & 0x100) && (size <= (v & 0xFF) || (v & 0xFF) == 0xFF)) || ((v & 0x200) && (t & 0x400)) ||
           ((v & 0x400) && (t & 0x1000));
}

int32_t roundToPixel(int32_t v)
{
    return int32_t((int64_t(v) + 0x8000) & ~int64_t(0xFFFF));
}

} // namespace

HintRasterInput TrueTypeDriver::rasterInput() const
{
    HintRasterInput raster;
    raster.renderingMode = input->renderingMode;
    raster.flags = &input->resultFlags;
    raster.overscale = input->overscale;
    raster.xFactor = input->xFactor;
    raster.yFactor = input->yFactor;
    raster.largestFactor = input->largestFactor;
    return raster;
}

int32_t TrueTypeDriver::openFont(TrueTypeDriverInput* in, FontFace* face, uint32_t* glyphWorkBytes,
                                 uint32_t* fontInstanceBytes)
{
    if (sequence != 0)
        return kDriverOutOfSequence;
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    if (in->map == nullptr)
        return kDriverNoMapFunction;
    if (in->unmap == nullptr)
        return kDriverNoUnmapFunction;
    input = in;
    font.face = face;
    font.mapBlock = in->map;
    font.unmapBlock = in->unmap;
    font.client = in->client;
    font.collectTableSizes();
    if (const uint32_t status = font.readFontHeader(&unitsPerEm, &integerPpem, &font.maxp))
        return int32_t(status);
    const MaxProfile& m = font.maxp;
    if (m.maxPoints > 0xFFF7 || m.maxCompositePoints > 0xFFF7 || m.maxContours >= 0x8000 ||
        m.maxCompositeContours >= 0x8000)
        return kTrueTypeBadLimits;
    const uint32_t cvtBytes = font.tables[TrueTypeScalerState::kCvtTable].length;
    cvtCount = cvtBytes > 0x7FFFFFF ? 0 : cvtBytes / 2;

    glyphCapacityPoints = atLeast(m.maxPoints, m.maxCompositePoints) + kPhantomPointCount;
    glyphCapacityContours = atLeast(m.maxContours, m.maxCompositeContours) + 1;
    elementCount = atLeast(m.maxComponentDepth + 1, 2) + atLeast(m.maxComponentElements, 3);
    layOutMemory();
    if (glyphWorkSize > kGlyphWorkLimit)
        return kTrueTypeBadLimits;
    *glyphWorkBytes = glyphWorkSize;
    *fontInstanceBytes = fontInstanceSize;
    sequence = kFontOpened;
    return 0;
}

// Measures (over null blocks) or carves both memory blocks.
void TrueTypeDriver::layOutMemory()
{
    const MaxProfile& m = font.maxp;
    Carver glyphWork{input ? input->glyphWork : nullptr};
    carveZone(glyphWork, &glyphZone, glyphCapacityPoints, glyphCapacityContours);
    elementFree = glyphWork.take<uint8_t>(size_t(elementCount));
    elements = glyphWork.take<GlyphElement>(size_t(elementCount));
    global.stackSize = atLeast(m.maxStackElements, 1);
    global.stack = glyphWork.take<int32_t>(size_t(global.stackSize));
    glyphWorkSize = uint32_t(glyphWork.used + 4);

    Carver instance{input ? input->fontInstance : nullptr};
    const uint32_t fpgmLength = font.tables[TrueTypeScalerState::kFpgmTable].length;
    const uint32_t prepLength = font.tables[TrueTypeScalerState::kPrepTable].length;
    const int32_t twilightPoints = atLeast(m.maxTwilightPoints, 1);
    const uint64_t wanted = uint64_t(m.maxStorage) * 4 + uint64_t(m.maxFunctionDefs) * sizeof(HintFunctionDef) +
                            uint64_t(m.maxInstructionDefs) * sizeof(HintInstructionDef) + uint64_t(cvtCount) * 4 +
                            fpgmLength + prepLength + uint64_t(twilightPoints) * 28 + 64;
    instanceTooLarge = wanted > kFontInstanceLimit;
    if (instanceTooLarge) {
        fontInstanceSize = 0;
        return;
    }
    global.storage = instance.take<int32_t>(m.maxStorage);
    global.functions = instance.take<HintFunctionDef>(m.maxFunctionDefs);
    global.instructions = instance.take<HintInstructionDef>(m.maxInstructionDefs);
    global.cvt = instance.take<int32_t>(cvtCount);
    fontProgram = instance.take<uint8_t>(fpgmLength);
    controlValueProgram = instance.take<uint8_t>(prepLength);
    carveZone(instance, &twilight, twilightPoints, 2);
    // The control values and everything after them span at least 1 KiB.
    fontInstanceSize = uint32_t(instance.used + 4);
    if (fontInstanceSize < 1024)
        fontInstanceSize = 1024;
}

int32_t TrueTypeDriver::newTransformation(TrueTypeDriverInput* in)
{
    if (!(sequence & kFontOpened))
        return kDriverOutOfSequence;
    if (in->glyphWork == nullptr || (in->fontInstance == nullptr && fontInstanceSize > 0))
        return kDriverMemoryMissing;
    input = in;
    font.mapBlock = in->map;
    font.unmapBlock = in->unmap;
    font.client = in->client;
    writeGuard(in->glyphWork, glyphWorkSize);
    writeGuard(in->fontInstance, fontInstanceSize);
    const bool firstTime = !programsCopied && !fontProgramRun;
    hintingUsable = !instanceTooLarge && !budgetSpent;
    layOutMemory();
    laidOutGlyphWork = in->glyphWork;
    laidOutFontInstance = in->fontInstance;
    global.initialise();
    global.limits = font.maxp;
    global.cvtCount = uint16_t(cvtCount > 0xFFFF ? 0xFFFF : cvtCount);
    global.hinting = 1;

    if (hintingUsable && !programsCopied) {
        if (const uint32_t status = font.copyPrograms(fontProgram, controlValueProgram)) {
            in->resultFlags |= kGridFittingOff;
            hintingUsable = false;
            instanceTooLarge = true; // no programs for the rest of the instance
            return int32_t(status);
        }
        programsCopied = true;
    }
    if (hintingUsable) {
        const uint32_t fpgmLength = font.tables[TrueTypeScalerState::kFpgmTable].length;
        const uint32_t prepLength = font.tables[TrueTypeScalerState::kPrepTable].length;
        global.programs[kFontProgram] = {fpgmLength ? fontProgram : nullptr, fpgmLength};
        global.programs[kControlValueProgram] = {prepLength ? controlValueProgram : nullptr, prepLength};
    }

    TrueTypeMatrix matrix = in->transform;
    int32_t yPpem = 0;
    global.setTransformation(integerPpem, matrix, unitsPerEm, in->pointSize, in->xResolution, in->yResolution,
                             &yPpem);
    global.setUnhintedScale(matrix, unitsPerEm);
    global.setGrayscale(in->renderingMode == 7);
    const int32_t (&mm)[3][3] = matrix.m;
    transformFlags = global.ppem() > 255 ? 255 : global.ppem();
    if (!matrix.isAxisAligned())
        transformFlags |= 0x2000;
    if (!matrix.isUniformScale()) {
        transformFlags |= 0x1000;
        if (mm[0][1] != 0 || mm[1][0] != 0)
            transformFlags |= 0x400;
    }
    has45Degrees = matrix.has45Degrees();

    if (hintingUsable && firstTime) {
        twilight.clear(twilight.pointCount, 1);
        twilight.setSingleContour(twilight.pointCount, 1);
        glyphZone.contourCount = 0;
        const uint32_t status = global.runFontProgram(&twilight, &glyphZone, rasterInput());
        fontProgramRun = true;
        if (status != 0) {
            hintingUsable = false;
            instanceTooLarge = true;
            in->resultFlags = (in->resultFlags & ~kNonOversampledAxisHinted) | kGridFittingOff;
        }
    } else if (fontProgramRun && instanceTooLarge) {
        hintingUsable = false;
    }
    controlValuePending[0] = controlValuePending[1] = true;
    sequence |= kTransformationSet;
    return 0;
}

int32_t TrueTypeDriver::newGlyph(TrueTypeDriverInput* in)
{
    if ((sequence & (kFontOpened | kTransformationSet)) != (kFontOpened | kTransformationSet))
        return kDriverOutOfSequence;
    if (in->glyph >= font.maxp.numGlyphs)
        return kDriverBadGlyph;
    glyphIndex = in->glyph;
    hintingRequested = in->hinting;
    sequence |= kGlyphSet;
    return 0;
}

// The control-value program's results: parameters, control values, storage and twilight points.
void TrueTypeDriver::copySnapshot(int32_t* block, bool save)
{
    auto* snapshot = reinterpret_cast<ControlValueSnapshot*>(block);
    uint8_t* p = reinterpret_cast<uint8_t*>(snapshot + 1);
    auto copy = [&p, save](void* live, size_t bytes) {
        if (save)
            std::memcpy(p, live, bytes);
        else
            std::memcpy(live, p, bytes);
        p += bytes;
    };
    if (save) {
        snapshot->defaults = global.defaults;
        snapshot->working = global.working;
    } else {
        global.defaults = snapshot->defaults;
        global.working = snapshot->working;
    }
    copy(global.cvt, cvtCount * 4);
    copy(global.storage, size_t(font.maxp.maxStorage) * 4);
    for (int32_t* a : {twilight.x, twilight.y, twilight.originalX, twilight.originalY, twilight.designX,
                       twilight.designY})
        copy(a, size_t(twilight.pointCount) * 4);
}

int32_t TrueTypeDriver::runControlValueProgram()
{
    const int32_t r = input->resolutionFactor > 1 ? 1 : 0;
    if (controlValuePending[r]) {
        global.setDefaults(input->pixelDiameter);
        if (const uint32_t status = font.readControlValues(global.cvt))
            return int32_t(status);
        global.scaleControlValues(global.cvt);
        twilight.clear(twilight.pointCount, 1);
        twilight.setSingleContour(twilight.pointCount, 1);
        glyphZone.contourCount = 0;
        if (const uint32_t status = global.runControlValueProgram(&twilight, &glyphZone, rasterInput()))
            return int32_t(status);
        if (controlValueCache[r] == nullptr) {
            controlValueCache[r] = static_cast<int32_t*>(input->allocator->allocate(input->allocator, snapshotSize(*this)));
            if (controlValueCache[r] == nullptr)
                return kDriverCacheAllocationFailed;
        }
        copySnapshot(controlValueCache[r], true);
        controlValuePending[r] = false;
        return 0;
    }
    if (controlValueCache[r] == nullptr)
        return kDriverNoControlValueResults;
    copySnapshot(controlValueCache[r], false);
    std::memset(twilight.touch, 0, twilight.pointCount);
    return 0;
}

int32_t TrueTypeDriver::contours(TrueTypeDriverInput* in, bool gridFit, TrueTypeGlyphResult* result)
{
    const uint32_t needed = kFontOpened | kTransformationSet | kGlyphSet;
    if ((sequence & needed) != needed)
        return kDriverOutOfSequence;
    input = in;
    font.mapBlock = in->map;
    font.unmapBlock = in->unmap;
    font.client = in->client;
    if (in->glyphWork != laidOutGlyphWork || in->fontInstance != laidOutFontInstance) {
        layOutMemory();
        laidOutGlyphWork = in->glyphWork;
        laidOutFontInstance = in->fontInstance;
    }
    if (budgetSpent)
        hintingUsable = false;
    if (hintingUsable) {
        const int32_t status = runControlValueProgram();
        if (status != 0) {
            hintingUsable = false;
            in->resultFlags |= kGridFittingOff;
            return status;
        }
        in->resultFlags &= ~kNonOversampledAxisHinted;
    }
    if (!hintingUsable)
        gridFit = false;
    const int32_t status = runGlyph(gridFit, result);
    if (status != 0)
        return status;
    sequence |= kContoursDone;
    return 0;
}

int32_t TrueTypeDriver::runGlyph(bool gridFit, TrueTypeGlyphResult* result)
{
    const MaxProfile& m = font.maxp;
    for (int32_t i = 0; i < elementCount; ++i) {
        elementFree[i] = 1;
        elements[i].signature = 0;
    }
    auto takeElement = [&]() -> GlyphElement* {
        for (int32_t i = 0; i < elementCount; ++i) {
            if (elementFree[i]) {
                elementFree[i] = 0;
                GlyphElement* e = &elements[i];
                std::memset(static_cast<void*>(e), 0, sizeof *e);
                e->signature = kElementSignature;
                e->bounds = GlyphBounds{0x7fff, 0x7fff, -0x8000, -0x8000};
                e->accumulated = ComponentMatrix{};
                e->component.transform = ComponentMatrix{};
                e->scaledUniformly = true;
                e->scanType = -1;
                return e;
            }
        }
        return nullptr;
    };
    auto freeElement = [&](GlyphElement* e) {
        font.closeGlyph(&e->block);
        e->signature = 0;
        elementFree[e - elements] = 1;
    };
    auto freeAll = [&]() {
        for (int32_t i = 0; i < elementCount; ++i)
            if (!elementFree[i])
                freeElement(&elements[i]);
    };

    GlyphElement* root = takeElement();
    if (root == nullptr)
        return kDriverNoFreeElement;
    root->glyph = uint16_t(glyphIndex);
    root->state = kOpen;
    root->zone = glyphZone;
    root->zone.contourCount = 0;
    root->zone.pointCount = uint16_t(glyphCapacityPoints);

    int32_t pointTotal = 0, contourTotal = 0;
    bool scaledOffsets = false;
    bool hadInstructions = false;
    int32_t status = 0;
    const int32_t depthLimit = atLeast(m.maxComponentDepth, 1);
    const int32_t countLimit = atLeast(m.maxComponentElements, 3);
    const int32_t pointLimit = atLeast(m.maxPoints, m.maxCompositePoints);
    const int32_t contourLimit = atLeast(m.maxContours, m.maxCompositeContours);

    GlyphElement* e = root;
    while (e != nullptr && status == 0) {
        if (e->state == kOpen) {
            if (e->parent) {
                e->accumulated = e->component.transform;
                e->accumulated.concat(e->parent->accumulated);
                e->scaledUniformly = e->accumulated.xy == 0 && e->accumulated.yx == 0 &&
                                     std::abs(e->accumulated.xx) == 0x10000 && std::abs(e->accumulated.yy) == 0x10000;
            }
            bool composite = false, simple = false;
            int32_t contourCount = 0;
            status = int32_t(font.openGlyph(e->glyph, &e->block, &composite, &simple, &contourCount, &e->bounds,
                                            m.numGlyphs));
            if (status != 0)
                break;
            if (composite) {
                e->state = kReadingComponents;
                continue;
            }
            status = int32_t(readSimpleGlyph(&e->zone, &e->block, m, simple, contourCount, &e->instructionLength,
                                             &e->instructions, &pointTotal, &contourTotal));
            if (status != 0)
                break;
            e->state = kSimple;
        }
        if (e->state == kReadingComponents) {
            ComponentRecord record{};
            do {
                status = int32_t(readComponent(&e->block, &scaledOffsets, &record));
                if (status != 0)
                    break;
                if (e->depth + 1 > depthLimit || e->componentCount + 1 > countLimit) {
                    status = kDriverCompositeTooDeep;
                    break;
                }
                GlyphElement* child = takeElement();
                if (child == nullptr) {
                    status = kDriverNoFreeElement;
                    break;
                }
                if (record.point1 >= m.maxPoints)
                    record.point1 = 0;
                if (record.point2 >= m.maxPoints)
                    record.point2 = 0;
                child->component = record;
                child->glyph = record.glyph;
                child->depth = e->depth + 1;
                child->parent = e;
                child->state = kOpen;
                if (e->lastChild)
                    e->lastChild->next = child;
                else
                    e->firstChild = child;
                e->lastChild = child;
                ++e->componentCount;
                e->componentWantsInstructions |= record.hasInstructions;
            } while (!record.last);
            if (status != 0)
                break;
            if (e->componentWantsInstructions) {
                status = int32_t(readCompositeInstructions(&e->block, &e->instructions, &e->instructionLength));
                if (status != 0)
                    break;
            }
            e->state = kCompositeReady;
        }
        if (e->state == kCompositeReady && !e->childrenVisited) {
            e->childrenVisited = true;
            if (e->firstChild) {
                e->zone.makeSubZone(&e->firstChild->zone);
                e = e->firstChild;
                continue;
            }
        }

        // The element is complete: phantom points, scaling and its program.
        HintZone& zone = e->zone;
        const bool simpleGlyph = e->state == kSimple;
        const int32_t n = zone.outlinePoints();
        zone.pointCount = uint16_t(n + kPhantomPointCount);
        int32_t advanceWidth = 0, lsb = 0, advanceHeight = 0, tsb = 0;
        status = int32_t(font.glyphMetrics(e->glyph, &advanceWidth, &lsb, &advanceHeight, &tsb, m.numGlyphs));
        if (status != 0)
            break;
        zone.setPhantomPoints(e->bounds.xMin <= e->bounds.xMax ? e->bounds : GlyphBounds{0, 0, 0, 0}, lsb, tsb,
                              advanceWidth, advanceHeight);
        if (simpleGlyph)
            zone.scaleOriginals(global, true);
        zone.scalePhantomOriginals(global, true);
        if (e->hasChildMetrics) {
            std::memcpy(zone.originalX + n, e->metricsOriginalX, sizeof e->metricsOriginalX);
            std::memcpy(zone.originalY + n, e->metricsOriginalY, sizeof e->metricsOriginalY);
        }
        if (gridFit) {
            if (simpleGlyph)
                zone.alignOriginToGrid();
            else
                zone.roundPhantomOrigin();
        }
        if (simpleGlyph)
            zone.restoreCurrentFromOriginal();
        zone.restorePhantomsFromOriginal();
        if (gridFit)
            zone.roundAdvancePoints(global, unitsPerEm, input->renderingMode, input->xFactor, input->yFactor);
        if (e->hasChildMetrics && !gridFit) {
            std::memcpy(zone.x + n, e->metricsX, sizeof e->metricsX);
            std::memcpy(zone.y + n, e->metricsY, sizeof e->metricsY);
        }
        if (hintingUsable && gridFit && e->instructionLength > 0) {
            if (!simpleGlyph) {
                std::memcpy(zone.originalX, zone.x, size_t(n) * 4);
                std::memcpy(zone.originalY, zone.y, size_t(n) * 4);
            }
            zone.clearTouchFlags();
            global.measurementSwitch = simpleGlyph ? 0 : 1;
            uint16_t scanType = 0, scanControl = 0;
            bool scanChanged = false;
            const uint32_t error =
                global.runGlyphProgram(&twilight, &zone, e->instructions, e->instructions + e->instructionLength,
                                       &scanType, &scanControl, &scanChanged, rasterInput());
            global.measurementSwitch = 0;
            if (error != 0) {
                input->resultFlags &= ~kNonOversampledAxisHinted;
                if (error == kHintInstructionBudgetExhausted || error == kHintJumpBudgetExhausted)
                    budgetSpent = true;
                status = int32_t(error);
                break;
            }
            hadInstructions = true;
            if (scanChanged)
                e->scanType = scanControlApplies(scanControl, transformFlags) ? scanType : 2;
        }

        GlyphElement* parent = e->parent;
        if (parent == nullptr)
            break;
        // Merge into the parent: transform, place, adopt the contours.
        const ComponentRecord& c = e->component;
        if (!c.transform.isIdentity()) {
            for (int32_t i = 0; i < n + kPhantomPointCount; ++i) {
                transformPoint(c.transform, &zone.x[i], &zone.y[i]);
                transformPoint(c.transform, &zone.originalX[i], &zone.originalY[i]);
            }
        }
        int32_t dx = 0, dy = 0;
        if (c.xyArgs) {
            global.scaleComponentOffset(c.xOffset, c.yOffset, c.roundXY && gridFit, true, scaledOffsets,
                                        c.transform.xx, c.transform.xy, c.transform.yx, c.transform.yy, &dx, &dy);
        } else {
            const int32_t parentPoints = parent->zone.outlinePoints();
            if (c.point1 >= parentPoints || c.point2 >= n) {
                status = kDriverCompositeTooDeep;
                break;
            }
            dx = parent->zone.x[c.point1] - zone.x[c.point2];
            dy = parent->zone.y[c.point1] - zone.y[c.point2];
        }
        if (c.useMyMetrics) {
            parent->hasChildMetrics = true;
            std::memcpy(parent->metricsX, zone.x + n, sizeof parent->metricsX);
            std::memcpy(parent->metricsY, zone.y + n, sizeof parent->metricsY);
            std::memcpy(parent->metricsOriginalX, zone.originalX + n, sizeof parent->metricsOriginalX);
            std::memcpy(parent->metricsOriginalY, zone.originalY + n, sizeof parent->metricsOriginalY);
        }
        if (dx != 0 || dy != 0) {
            for (int32_t i = 0; i < n; ++i) {
                zone.x[i] += dx;
                zone.y[i] += dy;
                zone.originalX[i] += dx;
                zone.originalY[i] += dy;
            }
        }
        if (n > 0 && e->state == kSimple && zone.contourCount == 1 && n == 1 && e->instructionLength == 0 &&
            e->bounds.xMin == 0 && e->bounds.xMax == 0 && e->bounds.yMin == 0 && e->bounds.yMax == 0) {
            // An empty component adds nothing to its parent.
        } else {
            status = int32_t(parent->zone.appendComponentContours(zone, pointLimit, contourLimit));
            if (status != 0)
                break;
        }
        if (e->scanType != -1)
            parent->scanType = parent->scanType == -1 ? e->scanType : parent->scanType & ((e->scanType & 3) | 4);
        GlyphElement* next = e->next;
        freeElement(e);
        if (next) {
            parent->zone.makeSubZone(&next->zone);
            e = next;
        } else {
            e = parent;
        }
    }
    if (status != 0) {
        freeAll();
        return status;
    }
    result->scanType = root->scanType;
    result->hadInstructions = hadInstructions;
    glyphZone.contourCount = root->zone.contourCount;
    glyphZone.pointCount = root->zone.pointCount;
    freeAll();
    return postProcess(gridFit, hadInstructions, result);
}

int32_t TrueTypeDriver::postProcess(bool gridFit, bool hadInstructions, TrueTypeGlyphResult* result)
{
    HintZone& zone = glyphZone;
    const int32_t n = zone.outlinePoints();
    const bool compatibility = input->renderingMode == 7;
    const bool xOversampled = input->xFactor > 1;
    result->gridFitted = gridFit;

    if (compatibility && gridFit) {
        if ((input->requestOptions & kRequestHinting) && hadInstructions &&
            !(input->resultFlags & kNonOversampledAxisHinted))
            return kDriverRenderUnhinted;
        // Pull the oversampled axis back toward its unhinted shape: the hinter only knows whole pixels
        // there.
        int32_t* g = xOversampled ? zone.x : zone.y;
        const int32_t* f = xOversampled ? zone.originalX : zone.originalY;
        if (n > 0) {
            int64_t sf = 0, sg = 0, sff = 0, sfg = 0;
            int32_t gMin = g[0], gMax = g[0];
            for (int32_t i = 0; i < n; ++i) {
                sf += f[i];
                sg += g[i];
                sff += int64_t(f[i]) * f[i];
                sfg += int64_t(f[i]) * g[i];
                gMin = g[i] < gMin ? g[i] : gMin;
                gMax = g[i] > gMax ? g[i] : gMax;
            }
            const int64_t covariance = (sfg - sf * sg / n) >> 6;
            const int64_t factorF = covariance == 0 ? 64 : 64 * (sff - sf * sf / n) / covariance;
            const int32_t range = gMax - gMin;
            int64_t h = range < 64 ? 64 : (range + 64) / (range >> 6);
            if (h > 72)
                h = 72;
            const int64_t l = factorF > h ? h : (factorF > 4096 / h ? factorF : 4096 / h);
            int64_t offset = (sf - ((l * sg) >> 6)) / n;
            offset = offset < -64 ? -64 : (offset > 64 ? 64 : offset);
            for (int32_t i = 0; i < n; ++i)
                g[i] = int32_t(((l * g[i]) >> 6) + offset);
        }
    }

    if ((input->requestOptions & kRequestDensityCheck) && global.yScale <= (32 << 16) && gridFit &&
        hintingUsable) {
        const int32_t* a = xOversampled ? zone.x : zone.y;
        int64_t sum = 0;
        for (int32_t c = 0; c < zone.contourCount; ++c)
            for (int32_t i = zone.contourStarts[c]; i < zone.contourEnds[c]; ++i)
                sum += std::abs(a[i + 1] - a[i]);
        const int32_t ppemInteger = atLeast(global.ppem(), 1);
        int64_t density = (sum / ppemInteger + 2) / 4;
        if (density > 255)
            density = 255;
        input->resultFlags = (input->resultFlags & ~0xFF) | int32_t(density);
        const int64_t d = atLeast(global.ppem(), 6);
        if (int64_t(input->requestOptions & kRequestDensityLimitMask) < density * 256 / (d * d))
            return kDriverRenderDoubleResolution;
    }

    for (int32_t i = 0; i < n; ++i) {
        zone.x[i] *= 1024;
        zone.y[i] *= 1024;
    }
    result->windingSum = 0;
    if (input->darkenX != 0) {
        const bool hintedAmount = gridFit && hadInstructions && input->resolutionFactor == 1;
        result->windingSum = darkenContours(input->darkenX, hintedAmount ? input->darkenYHinted : input->darkenYOther,
                                            hintedAmount);
    }
    if ((transformFlags & 0x2000) || compatibility || input->resolutionFactor > 1) {
        const int32_t factor = FixedDiv(0x10000, input->resolutionFactor << 16);
        transformPoints(n + kPhantomPointCount, zone.x, zone.y, input->transform, global.xScaleCopy,
                        global.yScaleCopy, factor, factor);
    }
    const int32_t* o = input->outer;
    if (!(o[0] == 0x10000 && o[1] == 0 && o[2] == 0 && o[3] == 0x10000)) {
        for (int32_t i = 0; i < n + kPhantomPointCount; ++i) {
            const int32_t x = zone.x[i], y = zone.y[i];
            zone.x[i] = FixedMul(o[0], x) + FixedMul(o[2], y);
            zone.y[i] = FixedMul(o[1], x) + FixedMul(o[3], y);
        }
    }
    // Phantom points are still 26.6: put the origin on the requested translation.
    int32_t a = int32_t(int64_t(input->translateX) - int64_t(zone.x[n]) * 1024);
    int32_t b = int32_t(int64_t(input->translateY) - int64_t(zone.y[n]) * 1024);
    const int32_t(&mm)[3][3] = input->transform.m;
    if (gridFit && !compatibility) {
        if (mm[0][1] == 0)
            a = roundToPixel(a);
        if (mm[0][0] == 0)
            b = roundToPixel(b);
    }
    if (gridFit) {
        if (mm[0][0] == 0)
            a = roundToPixel(a);
        if (mm[0][1] == 0)
            b = roundToPixel(b);
    }
    int32_t advance[4];
    advance[0] = (zone.x[n + 1] - zone.x[n]) * 1024;
    advance[1] = (zone.y[n + 1] - zone.y[n]) * 1024;
    advance[2] = (zone.x[n + 3] - zone.x[n + 2]) * 1024;
    advance[3] = (zone.y[n + 3] - zone.y[n + 2]) * 1024;
    for (int32_t i = 0; i < n; ++i) {
        zone.x[i] += a;
        zone.y[i] += b;
    }
    result->advanceX = advance[0];
    result->advanceY = advance[1];
    result->verticalAdvanceX = advance[2];
    result->verticalAdvanceY = advance[3];
    result->zone = &glyphZone;
    return 0;
}

namespace {

// One vertex of a contour's control polygon: a point of the zone, or an implied midpoint (-1).
struct DarkenVertex
{
    int32_t point;
    int32_t x, y;
};

struct SegmentOffset
{
    int32_t x, y;    // the offset of the segment
    int32_t keptX;   // the x offset it counts as for the next segments
    bool steep;
};

int32_t signOf(int32_t v)
{
    return (v > 0) - (v < 0);
}

} // namespace

// Offsets every contour's segments outward by the darkening amounts and moves the points so that
// the offset edges meet; returns the winding sum of the control polygons on a y-down device. The
// segments follow the undarkened polygon: moves collect in the original-coordinate arrays, free
// after hinting, and land at the end of each contour.
int64_t TrueTypeDriver::darkenContours(int32_t amountX, int32_t amountY, bool wholePixelsY)
{
    HintZone& z = glyphZone;
    int32_t* moveX = z.originalX;
    int32_t* moveY = z.originalY;
    int64_t winding = 0;
    constexpr int32_t kSevenTenths = 45875;
    for (int32_t c = 0; c < z.contourCount; ++c) {
        const int32_t first = z.contourStarts[c];
        const int32_t last = z.contourEnds[c];
        if (last - first < 1)
            continue;
        for (int32_t p = first; p <= last; ++p)
            moveX[p] = moveY[p] = 0;
        DarkenVertex start;
        int32_t from = first, to = last;
        if (z.onCurve[first] & 1) {
            start = {first, z.x[first], z.y[first]};
            from = first + 1;
        } else if (z.onCurve[last] & 1) {
            start = {last, z.x[last], z.y[last]};
            to = last - 1;
        } else {
            start = {-1, int32_t((int64_t(z.x[first]) + z.x[last]) / 2),
                     int32_t((int64_t(z.y[first]) + z.y[last]) / 2)};
        }
        auto move = [&](const DarkenVertex& v, int32_t dx, int32_t dy) {
            if (v.point < 0)
                return;
            moveX[v.point] += dx;
            moveY[v.point] += dy;
        };
        SegmentOffset history[2] = {{0, 0, 0, false}, {0, 0, 0, false}};
        DarkenVertex before{-1, 0, 0};
        bool hasBefore = false;
        DarkenVertex current = start;
        auto segment = [&](const DarkenVertex& t, bool closing) {
            const DarkenVertex f = current;
            // Measured as on the device, whose y axis points down.
            winding += int64_t(t.x) * f.y - int64_t(f.x) * t.y;
            const int64_t dx = int64_t(t.x) - f.x, dy = int64_t(t.y) - f.y;
            SegmentOffset o{0, 0, 0, 8 * std::llabs(dx) < std::llabs(dy)};
            if (2 * std::llabs(dy) < std::llabs(dx))
                o.y = dx >= 0 ? amountY + std::abs(amountY) : std::abs(amountY) - amountY;
            else if (dy < 0)
                o.x = 2 * std::llabs(dx) < std::llabs(dy) ? amountX : FixedMul(kSevenTenths, amountX);
            else
                o.x = 2 * std::llabs(dx) < dy ? -amountX : FixedMul(-45874, amountX);
            if (wholePixelsY)
                o.y = o.y / 0x10000 * 0x10000;
            o.keptX = o.x;
            const SegmentOffset& previous = history[0];
            if (closing && start.point >= 0) {
                const int32_t mx = moveX[start.point], my = moveY[start.point];
                if (o.steep && f.point >= 0) {
                    move(f, o.x - previous.keptX, 0);
                    move(start, o.x - mx, 0);
                    return;
                }
                if (previous.y == 0)
                    move(f, 0, o.y);
                else if (signOf(previous.y) == -signOf(o.y))
                    move(f, 0, o.y - previous.y);
                if (previous.keptX == 0)
                    move(f, o.x, 0);
                else if (signOf(previous.keptX) == -signOf(o.x) && !o.steep && !previous.steep)
                    move(f, -previous.keptX, 0);
                if (mx == 0)
                    move(start, o.x, 0);
                else if (signOf(mx) == -signOf(o.x))
                    move(start, -mx / 2, 0);
                if (my == 0)
                    move(start, 0, o.y);
                else if (signOf(my) == -signOf(o.y))
                    move(start, 0, o.y - my);
                return;
            }
            move(t, o.x, o.y);
            if (previous.y == 0)
                move(f, 0, o.y);
            else if (signOf(previous.y) == -signOf(o.y))
                move(f, 0, o.y - previous.y);
            if (o.steep && previous.keptX != 0) {
                move(f, o.x - previous.keptX, 0);
            } else if (previous.keptX == 0) {
                move(f, o.x, 0);
            } else if (signOf(previous.keptX) == -signOf(o.x)) {
                if (!o.steep && !previous.steep)
                    move(f, -previous.keptX, 0);
                if (!o.steep)
                    move(t, -(o.x / 2), 0);
                if (hasBefore && !previous.steep && !history[1].steep)
                    move(before, -(history[1].keptX / 2), 0);
                o.keptX = o.x / 2;
            }
            history[1] = history[0];
            history[0] = o;
            before = f;
            hasBefore = true;
            current = t;
        };
        bool previousOff = false;
        for (int32_t p = from; p <= to; ++p) {
            const bool off = !(z.onCurve[p] & 1);
            if (off && previousOff)
                segment({-1, int32_t((int64_t(current.x) + z.x[p]) / 2), int32_t((int64_t(current.y) + z.y[p]) / 2)},
                        false);
            segment({p, z.x[p], z.y[p]}, false);
            previousOff = off;
        }
        segment(start, true);
        for (int32_t p = first; p <= last; ++p) {
            z.x[p] += moveX[p];
            z.y[p] += moveY[p];
        }
    }
    return winding;
}

void TrueTypeDriver::deliverOutline(OutlineSink* sink) const
{
    const HintZone& z = glyphZone;
    auto point = [&](int32_t i) { return OutlinePoint{z.x[i], z.y[i]}; };
    auto mid = [](OutlinePoint p, OutlinePoint q) {
        return OutlinePoint{int32_t((int64_t(p.x) + q.x) / 2), int32_t((int64_t(p.y) + q.y) / 2)};
    };
    for (int32_t c = 0; c < z.contourCount; ++c) {
        const int32_t first = z.contourStarts[c];
        const int32_t last = z.contourEnds[c];
        if (last - first < 1)
            continue;
        OutlinePoint start;
        int32_t i = first;
        int32_t stop = last;
        if (z.onCurve[first] & 1) {
            start = point(first);
            i = first + 1;
        } else if (z.onCurve[last] & 1) {
            start = point(last);
            stop = last - 1;
        } else {
            start = mid(point(last), point(first));
        }
        OutlineElement element{};
        element.operation = OutlineElement::kMove;
        element.pt0 = start;
        element.pt1 = start;
        sink->emit(element);
        OutlinePoint current = start;
        while (i <= stop) {
            if (z.onCurve[i] & 1) {
                element = OutlineElement{OutlineElement::kLine, current, point(i), {}, {}};
                sink->emit(element);
                current = point(i);
                ++i;
                continue;
            }
            const OutlinePoint control = point(i);
            OutlinePoint to;
            if (i < stop) {
                if (z.onCurve[i + 1] & 1) {
                    to = point(i + 1);
                    i += 2;
                } else {
                    to = mid(control, point(i + 1));
                    ++i;
                }
            } else {
                to = start;
                ++i;
            }
            element = OutlineElement{OutlineElement::kQuadratic, current, control, to, {}};
            sink->emit(element);
            current = to;
        }
        if (current.x != start.x || current.y != start.y) {
            element = OutlineElement{OutlineElement::kLine, current, start, {}, {}};
            sink->emit(element);
        }
    }
}

void TrueTypeDriver::release(EngineAllocator* allocator)
{
    for (int32_t*& cache : controlValueCache) {
        if (cache)
            allocator->free(allocator, cache);
        cache = nullptr;
    }
}

} // namespace fonts
