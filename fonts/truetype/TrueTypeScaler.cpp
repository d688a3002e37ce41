#include "fonts/truetype/TrueTypeScaler.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FixedPoint.h"
#include "fonts/core/FontFace.h"
#include "fonts/core/FontTable.h"
#include "fonts/core/FontTag.h"
#include "fonts/scaler/OutlineSink.h"
#include "fonts/truetype/TrueTypeDriver.h"

#include <cstdlib>
#include <cstring>

namespace fonts {

namespace {

constexpr uint32_t kScalerModule = 12;
// What an empty range maps to: no bytes, but a pointer the driver can hand back.
const uint8_t kNothing = 0;

enum RenderCode : int32_t {
    kRenderDone = 0,
    kRenderOpenFailed = -1,
    kRenderOutOfMemory = -4,
    kRenderDriverFailed = -8,
    kRenderMatrixTooLarge = -10,
    kRenderTransformationFailed = -12,
    kRenderBadOversampling = -13,
};

EngineError scalerError(ErrorKind kind, uint32_t site)
{
    return makeEngineError(kind, EngineModule(kScalerModule), site);
}

FontTable* tableForTag(FontFace* face, uint32_t tag)
{
    const struct
    {
        uint32_t tag;
        FontFace::TableSlot slot;
    } slots[] = {{fontTag("cvt "), FontFace::kCvt},  {fontTag("fpgm"), FontFace::kFpgm}, {fontTag("glyf"), FontFace::kGlyf},
                 {fontTag("hdmx"), FontFace::kHdmx}, {fontTag("loca"), FontFace::kLoca}, {fontTag("maxp"), FontFace::kMaxp},
                 {fontTag("prep"), FontFace::kPrep}};
    for (const auto& s : slots)
        if (s.tag == tag)
            return face->table(s.slot);
    return nullptr;
}

} // namespace

// One table range mapped for the driver.
struct BlockNode
{
    BlockNode* next;
    FontTable* table;
    TableBlock block;
    uint32_t tag;
    bool inUse;
};

int32_t trueTypeDarkening(int32_t p, int32_t w)
{
    if (p <= 0)
        return 0;
    const int64_t s = int64_t(w) * p >> 16; // stem width per 1000 units × pixels per em
    auto over = [p](int32_t n) { return FixedDiv(n << 16, p << 16); };
    if (s < 500)
        return over(300);
    if (s < 1000)
        return over(350) - FixedMul(6554, w);
    if (s < 1667)
        return over(250);
    if (s < 2333)
        return over(875) - FixedMul(0x6000, w);
    return 0;
}

TrueTypeScaler* TrueTypeScaler::open(EngineAllocator* allocator, EngineError* error, FontFace* face)
{
    FontTable* maxpTable = face->table(FontFace::kMaxp);
    if (maxpTable == nullptr) {
        setEngineError(error, scalerError(ErrorKind::missingTable, 1));
        return nullptr;
    }
    EngineError readError = 0;
    if (maxpTable->length() != 32 || maxpTable->readUInt32(&readError, 0) != 0x00010000 || readError) {
        setEngineError(error, scalerError(ErrorKind::badFontData, 2));
        return nullptr;
    }
    auto* scaler = allocateRecord<TrueTypeScaler>(allocator);
    auto* input = allocateRecord<TrueTypeDriverInput>(allocator);
    if (scaler == nullptr || input == nullptr) {
        if (scaler)
            allocator->free(allocator, scaler);
        if (input)
            allocator->free(allocator, input);
        setEngineError(error, scalerError(ErrorKind::outOfMemory, 3));
        return nullptr;
    }
    *input = TrueTypeDriverInput{};
    scaler->input = input;
    scaler->allocator = allocator;
    scaler->face = face;
    uint16_t* fields[] = {&scaler->maxp.numGlyphs, &scaler->maxp.maxPoints, &scaler->maxp.maxContours,
                          &scaler->maxp.maxCompositePoints, &scaler->maxp.maxCompositeContours,
                          &scaler->maxp.maxZones, &scaler->maxp.maxTwilightPoints, &scaler->maxp.maxStorage,
                          &scaler->maxp.maxFunctionDefs, &scaler->maxp.maxInstructionDefs,
                          &scaler->maxp.maxStackElements, &scaler->maxp.maxSizeOfInstructions,
                          &scaler->maxp.maxComponentElements, &scaler->maxp.maxComponentDepth};
    scaler->maxp.version = 0x00010000;
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
        *fields[i] = uint16_t(maxpTable->readUInt16(&readError, uint32_t(4 + 2 * i)));
    const int32_t weight = face->weightClass();
    scaler->defaultStemWidth = (weight >= 50 && weight <= 350 ? 50 : weight >= 650 && weight <= 950 ? 110 : 75) << 16;
    scaler->cacheDirty = true;
    scaler->hintingSwitch = true;
    scaler->resolutionFactor = 1;
    scaler->monochromeThreshold = 128;
    return scaler;
}

void TrueTypeScaler::release()
{
    if (driver) {
        driver->release(allocator);
        allocator->free(allocator, driver);
    }
    if (glyphWork)
        allocator->free(allocator, glyphWork);
    if (fontInstance)
        allocator->free(allocator, fontInstance);
    while (blocks) {
        BlockNode* next = blocks->next;
        if (blocks->inUse)
            blocks->table->unmapBlock(&blocks->block);
        allocator->free(allocator, blocks);
        blocks = next;
    }
    allocator->free(allocator, input);
    allocator->free(allocator, this);
}

void TrueTypeScaler::setRenderMode(int32_t mode)
{
    if (mode != renderMode)
        cacheDirty = true;
    renderMode = mode;
}

void TrueTypeScaler::setFlags(uint32_t flags)
{
    const bool hinting = flags & 1;
    const bool darkening = flags & 2;
    if (hinting != hintingSwitch || darkening != darkeningEnabled)
        cacheDirty = true;
    hintingSwitch = hinting;
    darkeningEnabled = darkening;
}

const uint8_t* TrueTypeScaler::mapTableBlock(uint32_t tag, uint32_t offset, uint32_t length, void* client)
{
    auto* self = static_cast<TrueTypeScaler*>(client);
    FontTable* table = tableForTag(self->face, tag);
    if (table == nullptr) {
        setEngineError(&self->errorCell, scalerError(ErrorKind::invalidArgument, 4));
        return nullptr;
    }
    BlockNode* node = self->blocks;
    while (node && node->inUse)
        node = node->next;
    if (node == nullptr) {
        node = allocateRecord<BlockNode>(self->allocator);
        if (node == nullptr) {
            setEngineError(&self->errorCell, scalerError(ErrorKind::outOfMemory, 5));
            return nullptr;
        }
        node->next = self->blocks;
        self->blocks = node;
    }
    node->block = TableBlock{};
    node->block.offset = offset;
    node->block.length = length;
    EngineError error = 0;
    table->mapBlock(&error, &node->block);
    if (error || node->block.length != int64_t(length) || (length > 0 && node->block.bytes == nullptr)) {
        table->unmapBlock(&node->block);
        return nullptr;
    }
    if (length == 0)
        return &kNothing;
    node->table = table;
    node->tag = tag;
    node->inUse = true;
    return node->block.bytes;
}

void TrueTypeScaler::unmapTableBlock(const uint8_t* pointer, void* client)
{
    auto* self = static_cast<TrueTypeScaler*>(client);
    for (BlockNode* node = self->blocks; node; node = node->next) {
        if (node->inUse && node->block.bytes == pointer) {
            node->table->unmapBlock(&node->block);
            node->inUse = false;
            return;
        }
    }
    if (pointer != &kNothing)
        setEngineError(&self->errorCell, scalerError(ErrorKind::outOfMemory, 12));
}

int32_t TrueTypeScaler::setUpInstance()
{
    resultFlags = 0;
    requestOptions = 0;
    switch (renderMode) {
    case 0:
        renderingMode = 0;
        overscale = baseX = baseY = 1;
        break;
    case 1:
        renderingMode = 7;
        overscale = 8;
        baseX = 1;
        baseY = 4;
        break;
    case 2:
        renderingMode = 7;
        overscale = 6;
        baseX = 1;
        baseY = 3;
        break;
    default:
        break;
    }
    if (baseX < 1 || baseY < 1 || baseX > overscale || baseY > overscale)
        return kRenderBadOversampling;
    fullXRatio = int16_t(uint32_t(overscale) / uint32_t(baseX));
    fullYRatio = int16_t(uint32_t(overscale) / uint32_t(baseY));
    xFactor = fullXRatio;
    yFactor = fullYRatio;
    if (xFactor > yFactor)
        yFactor = 1;
    else
        xFactor = 1;
    largestFactor = fullXRatio > fullYRatio ? fullXRatio : fullYRatio;
    const int16_t allowed[] = {1, 2, 3, 4, 6, 8, 9, 10, 16};
    bool known = false;
    for (int16_t a : allowed)
        known |= a == overscale;
    if (!known || (renderingMode != 0 && renderingMode != 7))
        return kRenderBadOversampling;

    TrueTypeDriverInput& in = *input;
    in.pointSize = 72 << 16;
    in.xResolution = in.yResolution = 1;
    in.pixelDiameter = 92682;
    in.map = &TrueTypeScaler::mapTableBlock;
    in.unmap = &TrueTypeScaler::unmapTableBlock;
    in.client = this;
    in.allocator = allocator;
    in.face = face;
    in.renderingMode = renderingMode;
    in.overscale = overscale;
    in.xFactor = xFactor;
    in.yFactor = yFactor;
    in.largestFactor = largestFactor;
    in.resultFlags = 0;

    if (driver == nullptr) {
        stateSize = TrueTypeDriver::stateSize();
        driver = static_cast<TrueTypeDriver*>(allocateZeroed(allocator, stateSize));
        if (driver == nullptr)
            return kRenderOutOfMemory;
    } else {
        driver->release(allocator);
    }
    if (glyphWork)
        allocator->free(allocator, glyphWork);
    if (fontInstance)
        allocator->free(allocator, fontInstance);
    glyphWork = fontInstance = nullptr;
    in.glyphWork = in.fontInstance = nullptr;
    std::memset(static_cast<void*>(driver), 0, stateSize);
    driver->glyphIndex = 0xFFFF;
    if (driver->openFont(&in, face, &glyphWorkSize, &fontInstanceSize) != 0)
        return kRenderOpenFailed;
    transformationPending = true;
    if (fontInstanceSize >= 1) {
        fontInstance = static_cast<uint8_t*>(allocateZeroed(allocator, fontInstanceSize));
        if (fontInstance == nullptr)
            return kRenderOutOfMemory;
    }
    in.fontInstance = fontInstance;

    const int32_t scale = overscale == 1 ? 12 << 16 : FixedDiv(12 << 16, int32_t(overscale) << 16);
    baseMatrix = TrueTypeMatrix::identity();
    baseMatrix.m[0][0] = scale;
    baseMatrix.m[1][1] = -scale;
    const int64_t limit = int64_t(FixedDiv(0x7FFFFFFF, 0x8000000)) * 512;
    for (int row = 0; row < 2; ++row) {
        const int64_t diagonal = std::abs(int64_t(baseMatrix.m[row][row]));
        const int64_t off = std::abs(int64_t(baseMatrix.m[row][1 - row]));
        if (diagonal >= limit - off || baseMatrix.m[row][row] == INT32_MIN)
            return kRenderMatrixTooLarge;
    }
    return 0;
}

int32_t TrueTypeScaler::renderGlyph(uint32_t glyph, TrueTypeGlyphResult* result)
{
    TrueTypeDriverInput& in = *input;
    resultFlags &= kGridFittingOff;
    in.resultFlags = resultFlags;
    in.requestOptions = requestOptions;
    in.map = &TrueTypeScaler::mapTableBlock;
    in.unmap = &TrueTypeScaler::unmapTableBlock;
    in.client = this;
    if (glyphWorkSize > 0) {
        void* grown = glyphWork ? allocator->reallocate(allocator, glyphWork, glyphWorkSize)
                                : allocator->allocate(allocator, glyphWorkSize);
        if (grown == nullptr) {
            if (glyphWork)
                allocator->free(allocator, glyphWork);
            glyphWork = nullptr;
            glyphWorkSize = 0;
            in.glyphWork = nullptr;
            return kRenderOutOfMemory;
        }
        glyphWork = static_cast<uint8_t*>(grown);
        std::memset(glyphWork, 0, glyphWorkSize);
    }
    in.glyphWork = glyphWork;
    in.fontInstance = fontInstance;
    if (transformationPending) {
        if (driver->newTransformation(&in) != 0) {
            resultFlags |= in.resultFlags;
            return kRenderTransformationFailed;
        }
        transformationPending = false;
    }
    // A glyph the driver sent back for an unhinted run comes without the hinting request.
    const bool hinted = hintingSwitch && !unhintedRetry;
    in.glyph = uint16_t(glyph);
    in.hinting = hinted;
    if (driver->newGlyph(&in) != 0)
        return kRenderOutOfMemory;
    int32_t code = driver->contours(&in, hinted, result);
    if (hinted && code != 0 && code != kDriverRenderDoubleResolution && code != kDriverRenderUnhinted) {
        resultFlags |= in.resultFlags;
        code = driver->contours(&in, false, result);
    }
    resultFlags |= in.resultFlags;
    if (code == 0 || code == kDriverRenderDoubleResolution || code == kDriverRenderUnhinted)
        return code;
    return code == kTrueTypeUnmappable ? kRenderOutOfMemory : kRenderDriverFailed;
}

void TrueTypeScaler::prepareDarkening(int32_t pixelsPerEm)
{
    const int32_t p = pixelsPerEm > (4 << 16) ? pixelsPerEm : 4 << 16;
    const int32_t units = face->unitsPerEmValue;
    const int32_t r = units == 0 ? 1000 << 16 : FixedDiv(1000 << 16, units << 16);
    const int32_t ppemInteger = p >> 16;
    int32_t bx = face->syntheticBoldWidth() << 16;
    if (bx > 0 && bx < FixedDiv(units << 16, p))
        bx = FixedDiv(units << 16, p);
    int32_t x = darkeningEnabled && bx == 0 ? trueTypeDarkening(ppemInteger, defaultStemWidth) : 0;
    x = (x + FixedMul(bx, r)) / 2;
    const int32_t by = face->syntheticBoldHeight() << 16;
    darkenYHinted = FixedMul(by, r) / 2;
    darkenYOther = darkeningEnabled && by == 0 ? trueTypeDarkening(ppemInteger, 110 << 16) / 2 : darkenYHinted;
    const int64_t stem = int64_t(defaultStemWidth + x) * ppemInteger / 1000; // 16.16 pixels
    const int64_t threshold = (255 * stem / 2 + 0x8000) >> 16;
    monochromeThreshold = int32_t(threshold < 128 ? threshold : 128);
    const int32_t toPixels = FixedDiv(p, 1000 << 16);
    darkenX = -FixedMul(x, toPixels);
    darkenYHinted = FixedMul(darkenYHinted, toPixels);
    darkenYOther = FixedMul(darkenYOther, toPixels);
}

EngineError TrueTypeScaler::runGlyph(uint32_t glyph, const TrueTypeGlyphRequest& request, OutlineSink* sink,
                                     int32_t* advanceX, int32_t* advanceY)
{
    *advanceX = request.translateX;
    *advanceY = request.translateY;
    errorCell = 0;
    if (glyph >= maxp.numGlyphs)
        return scalerError(ErrorKind::invalidArgument, 6);
    const int32_t hinting[4] = {request.xx, request.xy, request.yx, request.yy};
    const bool transformChanged = std::memcmp(hinting, lastHinting, sizeof hinting) != 0;
    if (cacheDirty || driver == nullptr) {
        if (setUpInstance() != 0)
            return scalerError(ErrorKind::badFontData, 7);
        cacheDirty = false;
        prepareDarkening(request.yy);
    } else if (transformChanged) {
        transformationPending = true;
        prepareDarkening(request.yy);
    }
    std::memcpy(lastHinting, hinting, sizeof hinting);

    TrueTypeDriverInput& in = *input;
    TrueTypeMatrix matrix = TrueTypeMatrix::identity();
    matrix.m[0][0] = request.xx;
    matrix.m[0][1] = request.xy;
    matrix.m[1][0] = request.yx;
    matrix.m[1][1] = request.yy;
    in.transform = matrix;
    std::memcpy(in.outer, request.outer, sizeof in.outer);
    in.translateX = request.translateX;
    in.translateY = request.translateY;
    in.resolutionFactor = 1;
    in.darkenX = darkenX;
    in.darkenYHinted = darkenYHinted;
    in.darkenYOther = darkenYOther;
    requestOptions = 0x180 | (hintingSwitch ? uint32_t(kRequestHinting) : 0);
    unhintedRetry = false;

    TrueTypeGlyphResult result{};
    int32_t code = 0;
    bool reversed = false;
    for (int32_t attempt = 0; attempt < 6; ++attempt) {
        code = renderGlyph(glyph, &result);
        if (code == 0 && in.darkenX != 0 && result.windingSum > 0 && !reversed) {
            // Contours running the other way would be thinned: darken with the amounts negated.
            reversed = true;
            in.darkenX = -in.darkenX;
            in.darkenYHinted = -in.darkenYHinted;
            in.darkenYOther = -in.darkenYOther;
            continue;
        }
        if (code == kDriverRenderUnhinted) {
            requestOptions &= ~uint32_t(kRequestHinting);
            unhintedRetry = true;
            continue;
        }
        if (code == kDriverRenderDoubleResolution && in.resolutionFactor == 1) {
            requestOptions = 0;
            in.resolutionFactor = 2;
            for (int row = 0; row < 2; ++row)
                for (int column = 0; column < 2; ++column)
                    in.transform.m[row][column] *= 2;
            transformationPending = true;
            continue;
        }
        break;
    }
    if (in.resolutionFactor != 1) {
        in.resolutionFactor = 1;
        in.transform = matrix;
        transformationPending = true;
    }
    switch (code) {
    case 0:
        break;
    case kRenderOutOfMemory:
        return scalerError(ErrorKind::outOfMemory, 8);
    case kRenderDriverFailed:
        return scalerError(ErrorKind::limitExceeded, 9);
    case kRenderOpenFailed:
        return scalerError(ErrorKind::badFontData, 10);
    default:
        return scalerError(ErrorKind::invalidArgument, 11);
    }
    driver->deliverOutline(sink);
    *advanceX = request.translateX + result.advanceX;
    *advanceY = request.translateY + result.advanceY;
    return errorCell;
}

} // namespace fonts
