#include "fonts/scaler/CffFont.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FontTable.h"
#include "fonts/scaler/ScalerMath.h"

#include <cstring>
#include <initializer_list>

namespace fonts {

namespace {

constexpr EngineModule kFontModule = EngineModule::cff;
constexpr int32_t kDefaultFontScale = 1073742; // 0.001 as 2.30
constexpr uint32_t kMaxFDs = 256;
constexpr int64_t kMantissaLimit = 214748364;

enum DictOperator : uint32_t {
    kDictEscape = 1200,
};

constexpr uint32_t escaped(uint32_t op)
{
    return kDictEscape + op;
}

} // namespace

CffFont* CffFont::open(EngineAllocator* allocator, EngineError* error, FontTable* table, uint64_t start)
{
    auto* font = allocateRecord<CffFont>(allocator);
    if (!font) {
        setEngineError(error, ErrorKind::outOfMemory, kFontModule, 1);
        return nullptr;
    }
    font->allocator = allocator;
    font->error = error;
    font->reader = FontDataReader{table, error, start};
    font->dataStart = start;
    font->matrix = {kDefaultFontScale, 0, 0, kDefaultFontScale, 0, 0};
    font->currentFD = -1;
    font->stack.init(error);
    font->resetPrivate();

    FontDataReader& reader = font->reader;
    font->majorVersion = reader.readByte();
    font->minorVersion = reader.readByte();
    font->headerSize = reader.readByte();
    font->offsetSize = reader.readByte();
    if (font->majorVersion != 1)
        setEngineError(error, ErrorKind::badFontData, kFontModule, 2);
    if (!hasEngineError(error)) {
        uint64_t position = font->readIndex(start + font->headerSize, &font->nameIndex);
        if (font->nameIndex.count != 1)
            setEngineError(error, ErrorKind::badFontData, kFontModule, 3);
        position = font->readIndex(position, &font->topDictIndex);
        position = font->readIndex(position, &font->stringIndex);
        font->readIndex(position, &font->globalSubrs);
    }
    if (!hasEngineError(error)) {
        uint64_t dictPosition = 0;
        uint32_t dictLength = 0;
        font->indexEntry(font->topDictIndex, 0, &dictPosition, &dictLength);
        font->parseDict(dictPosition, dictLength);
        if (!font->hasCharStrings)
            setEngineError(error, ErrorKind::badFontData, kFontModule, 4);
    }
    if (!hasEngineError(error)) {
        font->topMatrix = font->matrix;
        font->readIndex(font->charStringsPosition, &font->charStrings);
        if (font->cidKeyed) {
            if (font->fdArrayPosition) {
                font->readIndex(font->fdArrayPosition, &font->fdArray);
                if (font->fdArray.count < 1 || font->fdArray.count > kMaxFDs)
                    setEngineError(error, ErrorKind::badFontData, kFontModule, 5);
            }
        } else {
            font->loadPrivate();
        }
    }
    if (hasEngineError(error)) {
        close(font);
        return nullptr;
    }
    return font;
}

void CffFont::close(CffFont* font)
{
    if (font)
        font->allocator->free(font->allocator, font);
}

void CffFont::resetPrivate()
{
    privateValues = CffPrivate{};
    privateValues.blueScale = 2597; // 0.039625
    privateValues.blueShift = 7 << 16;
    privateValues.blueFuzz = 1 << 16;
    privateValues.stdHW = -1;
    privateValues.stdVW = -1;
}

uint64_t CffFont::readIndex(uint64_t position, CffIndex* index)
{
    *index = CffIndex{};
    reader.setPosition(position);
    index->count = reader.readUInt16();
    if (index->count == 0)
        return position + 2;
    index->offsetSize = reader.readByte();
    if (index->offsetSize < 1 || index->offsetSize > 4) {
        setEngineError(error, ErrorKind::badFontData, kFontModule, 6);
        index->offsetSize = 1;
    }
    index->offsetArray = position + 3;
    index->dataBase = index->offsetArray + uint64_t(index->count + 1) * index->offsetSize - 1;
    reader.setPosition(index->offsetArray + uint64_t(index->count) * index->offsetSize);
    return index->dataBase + reader.readOffset(index->offsetSize);
}

void CffFont::indexEntry(const CffIndex& index, uint32_t i, uint64_t* position, uint32_t* length)
{
    *position = 0;
    *length = 0;
    if (i >= index.count) {
        setEngineError(error, ErrorKind::badFontData, kFontModule, 7);
        return;
    }
    reader.setPosition(index.offsetArray + uint64_t(i) * index.offsetSize);
    const uint32_t first = reader.readOffset(index.offsetSize);
    const uint32_t next = reader.readOffset(index.offsetSize);
    if (first == 0 || next < first) {
        setEngineError(error, ErrorKind::badFontData, kFontModule, 8);
        return;
    }
    *position = index.dataBase + first;
    *length = next - first;
}

void CffFont::parseDict(uint64_t position, uint64_t length)
{
    const uint64_t end = position + length;
    reader.setPosition(position);
    stack.clear();
    while (reader.position() < end && !hasEngineError(error)) {
        const uint32_t b0 = reader.readByte();
        if (b0 <= 21) {
            const uint32_t op = b0 == 12 ? escaped(reader.readByte()) : b0;
            runOperator(op);
            stack.clear();
        } else if (b0 == 28) {
            stack.push(int16_t(reader.readUInt16()), CffOperandStack::kInteger);
        } else if (b0 == 29) {
            stack.push(int32_t(reader.readUInt32()), CffOperandStack::kInteger);
        } else if (b0 == 30) {
            readReal();
        } else if (b0 >= 32 && b0 <= 246) {
            stack.push(int32_t(b0) - 139, CffOperandStack::kInteger);
        } else if (b0 >= 247 && b0 <= 250) {
            stack.push((int32_t(b0) - 247) * 256 + int32_t(reader.readByte()) + 108, CffOperandStack::kInteger);
        } else if (b0 >= 251 && b0 <= 254) {
            stack.push(-(int32_t(b0) - 251) * 256 - int32_t(reader.readByte()) - 108, CffOperandStack::kInteger);
        } else {
            setEngineError(error, ErrorKind::badFontData, kFontModule, 9);
        }
        if (reader.position() > end)
            setEngineError(error, ErrorKind::badFontData, kFontModule, 10);
    }
}

void CffFont::readReal()
{
    int64_t mantissa = 0;
    int64_t exponent = 0;
    int64_t digitAdjust = 0;
    bool negative = false, negativeExponent = false;
    bool seenPoint = false, inExponent = false, mantissaFull = false, first = true;
    const auto bad = [this](uint32_t site) { setEngineError(error, ErrorKind::badFontData, kFontModule, site); };
    bool done = false;
    while (!done && !hasEngineError(error)) {
        const uint32_t byte = reader.readByte();
        for (uint32_t nibble : {byte >> 4, byte & 0xf}) {
            if (nibble <= 9) {
                if (inExponent) {
                    if (exponent >= kMantissaLimit)
                        return bad(11);
                    exponent = exponent * 10 + nibble;
                } else if (!mantissaFull && mantissa < kMantissaLimit) {
                    mantissa = mantissa * 10 + nibble;
                    digitAdjust -= seenPoint ? 1 : 0;
                } else {
                    if (!mantissaFull && nibble >= 5)
                        ++mantissa;
                    mantissaFull = true;
                    digitAdjust += seenPoint ? 0 : 1;
                }
            } else if (nibble == 0xa) {
                if (seenPoint || inExponent)
                    return bad(12);
                seenPoint = true;
            } else if (nibble == 0xb || nibble == 0xc) {
                if (inExponent)
                    return bad(13);
                inExponent = true;
                negativeExponent = nibble == 0xc;
            } else if (nibble == 0xe && first) {
                negative = true;
            } else if (nibble == 0xf) {
                done = true;
                break;
            } else {
                return bad(14);
            }
            first = false;
        }
    }
    if (hasEngineError(error))
        return;
    const int64_t effective = (negativeExponent ? -exponent : exponent) + digitAdjust;
    if (effective > INT32_MAX || effective < INT32_MIN)
        return bad(15);
    for (int64_t i = 0; i < effective; ++i) {
        mantissa *= 10;
        if (mantissa > 214748363)
            return bad(16);
    }
    uint64_t value = uint64_t(mantissa) << 32;
    if (effective < -18) {
        value = 0;
    } else if (effective < 0) {
        int64_t places = -effective;
        for (; places > 5; places -= 5)
            value /= 100000;
        static constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000};
        value /= kPowers[places];
    }
    const int64_t v = int64_t(value);
    if (!negative) {
        if (v >= 0x7fffffff8001)
            stack.push(int32_t((v + (int64_t{1} << 31)) >> 32), CffOperandStack::kInteger);
        else if (v <= 0x1fffffffd && (v & 0xffff) != 0)
            stack.push(int32_t((v + 2) >> 2), CffOperandStack::kFraction);
        else
            stack.push(int32_t((v + 0x8000) >> 16), CffOperandStack::kFixed);
    } else {
        if (v >= 0x7fffffff0001)
            stack.push(int32_t(((int64_t{1} << 31) - v) >> 32), CffOperandStack::kInteger);
        else if (v <= 0x1fffffffb && (v & 0xffff) != 0)
            stack.push(int32_t((2 - v) >> 2), CffOperandStack::kFraction);
        else
            stack.push(int32_t((0x8000 - v) >> 16), CffOperandStack::kFixed);
    }
}

void CffFont::popDeltaArray(int32_t* values, int32_t* count, int32_t capacity)
{
    // Surplus operands on top of the stack are dropped; the first ones are kept.
    while (int32_t(stack.count()) > capacity)
        stack.popFixed();
    const int32_t n = int32_t(stack.count());
    for (int32_t i = n - 1; i >= 0; --i)
        values[i] = stack.popFixed();
    for (int32_t i = 1; i < n; ++i)
        values[i] = wrapAdd(values[i], values[i - 1]);
    *count = n;
}

void CffFont::runOperator(uint32_t op)
{
    CffPrivate& p = privateValues;
    const auto bad = [this](uint32_t site) { setEngineError(error, ErrorKind::badFontData, kFontModule, site); };
    switch (op) {
    case 0:
        top.versionSid = stack.popInteger();
        break;
    case 1:
        top.noticeSid = stack.popInteger();
        break;
    case 2:
        top.fullNameSid = stack.popInteger();
        break;
    case 3:
        top.familyNameSid = stack.popInteger();
        break;
    case 4:
        top.weightSid = stack.popInteger();
        break;
    case 5:
        for (int i = 3; i >= 0; --i)
            top.fontBBox[i] = stack.popFixed();
        break;
    case 6:
        popDeltaArray(p.blueValues, &p.blueValueCount, 14);
        break;
    case 7:
        popDeltaArray(p.otherBlues, &p.otherBlueCount, 10);
        break;
    case 8:
        popDeltaArray(p.familyBlues, &p.familyBlueCount, 14);
        break;
    case 9:
        popDeltaArray(p.familyOtherBlues, &p.familyOtherBlueCount, 10);
        break;
    case 10:
        p.stdHW = stack.popFixed();
        break;
    case 11:
        p.stdVW = stack.popFixed();
        break;
    case 13:
        top.uniqueId = stack.popInteger();
        break;
    case 14:
    case 15:
    case 16:
        break;
    case 17:
        charStringsPosition = dataStart + uint32_t(stack.popInteger());
        hasCharStrings = true;
        break;
    case 18: {
        const uint32_t offset = uint32_t(stack.popInteger());
        privateSize = uint32_t(stack.popInteger());
        privatePosition = dataStart + offset;
        hasPrivate = true;
        break;
    }
    case 19:
        localSubrsOffset = uint32_t(stack.popInteger());
        hasLocalSubrs = true;
        break;
    case 20:
        p.defaultWidthX = stack.popFixed();
        break;
    case 21:
        p.nominalWidthX = stack.popFixed();
        break;
    case escaped(0):
        top.copyrightSid = stack.popInteger();
        break;
    case escaped(1):
        top.isFixedPitch = stack.popInteger();
        break;
    case escaped(2):
        top.italicAngle = stack.popFixed();
        break;
    case escaped(3):
        top.underlinePosition = stack.popFixed();
        break;
    case escaped(4):
        top.underlineThickness = stack.popFixed();
        break;
    case escaped(5):
        top.paintType = stack.popInteger();
        break;
    case escaped(6): {
        const int32_t type = stack.popInteger();
        if (type != 2 && type != 3)
            bad(20);
        break;
    }
    case escaped(7): {
        int32_t* terms[] = {&matrix.a, &matrix.b, &matrix.c, &matrix.d, &matrix.tx, &matrix.ty};
        for (int i = 5; i >= 0; --i)
            *terms[i] = stack.popFraction();
        break;
    }
    case escaped(8):
        top.strokeWidth = stack.popFixed();
        break;
    case escaped(9): {
        const int32_t scale = stack.popFixed();
        if (scale >= 0)
            p.blueScale = scale;
        break;
    }
    case escaped(10):
        p.blueShift = stack.popFixed();
        break;
    case escaped(11):
        p.blueFuzz = stack.popFixed();
        break;
    case escaped(12):
        popDeltaArray(p.stemSnapH, &p.stemSnapHCount, 12);
        break;
    case escaped(13):
        popDeltaArray(p.stemSnapV, &p.stemSnapVCount, 12);
        break;
    case escaped(15):
        stack.popFixed();
        break;
    case escaped(16):
        if (stack.popInteger() != -1)
            bad(21);
        break;
    case escaped(17):
        p.languageGroup = stack.popInteger();
        break;
    case escaped(20):
    case escaped(39):
        bad(22);
        break;
    case escaped(21):
        top.postScriptSid = stack.popInteger();
        break;
    case escaped(22):
        top.baseFontNameSid = stack.popInteger();
        break;
    case escaped(23):
        break;
    case escaped(24):
    case escaped(25):
    case escaped(26):
    case escaped(27):
    case escaped(28):
    case escaped(29):
        bad(23);
        break;
    case escaped(30):
        top.supplement = stack.popInteger();
        top.orderingSid = stack.popInteger();
        top.registrySid = stack.popInteger();
        cidKeyed = true;
        break;
    case escaped(31):
        top.cidFontVersion = stack.popFixed();
        break;
    case escaped(32):
        top.cidFontRevision = stack.popInteger();
        break;
    case escaped(33):
        if (stack.popInteger() != 0)
            bad(24);
        break;
    case escaped(34):
        top.cidCount = stack.popInteger();
        break;
    case escaped(35):
        top.uidBase = stack.popInteger();
        break;
    case escaped(36):
        fdArrayPosition = dataStart + uint32_t(stack.popInteger());
        break;
    case escaped(37):
        fdSelectPosition = dataStart + uint32_t(stack.popInteger());
        break;
    case escaped(38):
        top.fontNameSid = stack.popInteger();
        break;
    default:
        if (op > escaped(41))
            bad(25);
        break;
    }
}

void CffFont::loadPrivate()
{
    if (!hasPrivate) {
        setEngineError(error, ErrorKind::badFontData, kFontModule, 26);
        return;
    }
    hasLocalSubrs = false;
    localSubrs = CffIndex{};
    parseDict(privatePosition, privateSize);
    if (hasLocalSubrs && !hasEngineError(error))
        readIndex(privatePosition + localSubrsOffset, &localSubrs);
}

uint32_t CffFont::fdForGlyph(uint32_t glyph)
{
    if (!fdSelectPosition)
        return 0;
    reader.setPosition(fdSelectPosition);
    const uint32_t format = reader.readByte();
    if (format == 0) {
        reader.advance(glyph);
        return reader.readByte();
    }
    if (format == 3) {
        const uint32_t ranges = reader.readUInt16();
        uint32_t first = reader.readUInt16();
        for (uint32_t r = 0; r < ranges && !hasEngineError(error); ++r) {
            const uint32_t fd = reader.readByte();
            const uint32_t next = reader.readUInt16();
            if (first >= charStrings.count)
                break;
            if (glyph >= first && glyph < next)
                return fd;
            first = next;
        }
    }
    setEngineError(error, ErrorKind::badFontData, kFontModule, 27);
    return 0;
}

bool CffFont::selectFD(uint32_t glyph)
{
    if (!cidKeyed)
        return false;
    const uint32_t fd = fdForGlyph(glyph);
    if (!hasEngineError(error) && int32_t(fd) == currentFD)
        return false;
    if (!hasEngineError(error) && fd >= fdArray.count)
        setEngineError(error, ErrorKind::badFontData, kFontModule, 28);
    if (hasEngineError(error)) {
        currentFD = -1;
        return false;
    }
    resetPrivate();
    matrix = topMatrix;
    hasPrivate = false;
    uint64_t position = 0;
    uint32_t length = 0;
    indexEntry(fdArray, fd, &position, &length);
    parseDict(position, length);
    loadPrivate();
    if (hasEngineError(error)) {
        currentFD = -1;
        return false;
    }
    currentFD = int32_t(fd);
    return true;
}

FixedMatrix composeFontMatrix(const CffFontMatrix& f, const FixedMatrix& d)
{
    FixedMatrix m;
    m.a = fractMul(d.a, f.a) + fractMul(d.c, f.b);
    m.b = fractMul(d.b, f.a) + fractMul(d.d, f.b);
    m.c = fractMul(d.a, f.c) + fractMul(d.c, f.d);
    m.d = fractMul(d.b, f.c) + fractMul(d.d, f.d);
    m.tx = fractMul(d.a, f.tx) + fractMul(d.c, f.ty);
    m.ty = fractMul(d.b, f.tx) + fractMul(d.d, f.ty);
    return m;
}

} // namespace fonts
