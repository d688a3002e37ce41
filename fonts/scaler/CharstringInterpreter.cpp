#include "fonts/scaler/CharstringInterpreter.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/FixedPoint.h"
#include "fonts/scaler/CffOperandStack.h"
#include "fonts/scaler/CffScaler.h"
#include "fonts/scaler/CharstringStream.h"
#include "fonts/scaler/GlyphPath.h"
#include "fonts/scaler/HintMask.h"
#include "fonts/scaler/ScalerMath.h"

#include <new>

namespace fonts {

namespace {

constexpr EngineModule kCharstringModule = EngineModule::cff;

enum Operator : uint32_t {
    kHstem = 1,
    kVstem = 3,
    kVmoveto = 4,
    kRlineto = 5,
    kHlineto = 6,
    kVlineto = 7,
    kRrcurveto = 8,
    kCallsubr = 10,
    kReturn = 11,
    kEscape = 12,
    kEndchar = 14,
    kHstemhm = 18,
    kHintmask = 19,
    kCntrmask = 20,
    kRmoveto = 21,
    kHmoveto = 22,
    kVstemhm = 23,
    kRcurveline = 24,
    kRlinecurve = 25,
    kVvcurveto = 26,
    kHhcurveto = 27,
    kShortInteger = 28,
    kCallgsubr = 29,
    kVhcurveto = 30,
    kHvcurveto = 31,
    kHflex = 34,
    kFlex = 35,
    kHflex1 = 36,
    kFlex1 = 37,
};

// The state of one glyph run.
struct Run
{
    CffScaler* scaler;
    CffFont* font;
    EngineError* error;
    CffOperandStack stack;
    GlyphPath path;
    HintMask mask;
    HintMask counterMask;
    CharstringStream* streams;
    uint32_t depth;
    int32_t x, y;
    int32_t width;
    bool widthSeen;

    int32_t at(uint32_t i) { return stack.fixedAt(i); }

    // The first stack-clearing operator may carry the width as its extra first operand.
    void noteWidth(bool hasExtra)
    {
        if (widthSeen)
            return;
        widthSeen = true;
        if (hasExtra)
            width = wrapAdd(font->privateValues.nominalWidthX, at(0));
    }

    void addStems(ScalerArray* stems, uint32_t first)
    {
        int32_t position = 0;
        for (uint32_t i = first; i + 1 < stack.count(); i += 2) {
            const int32_t bottom = wrapAdd(position, at(i));
            const int32_t top = wrapAdd(bottom, at(i + 1));
            position = top;
            const StemHint stem{0, bottom, top, 0, 0};
            stems->append(&stem);
        }
    }

    void curve(int32_t dxa, int32_t dya, int32_t dxb, int32_t dyb, int32_t dxc, int32_t dyc)
    {
        const int32_t x1 = wrapAdd(x, dxa), y1 = wrapAdd(y, dya);
        const int32_t x2 = wrapAdd(x1, dxb), y2 = wrapAdd(y1, dyb);
        x = wrapAdd(x2, dxc);
        y = wrapAdd(y2, dyc);
        path.curveTo(x1, y1, x2, y2, x, y);
    }

    void line(int32_t dx, int32_t dy)
    {
        x = wrapAdd(x, dx);
        y = wrapAdd(y, dy);
        path.lineTo(x, y);
    }

    void moveTo(int32_t dx, int32_t dy)
    {
        x = wrapAdd(x, dx);
        y = wrapAdd(y, dy);
        path.moveTo(x, y);
    }

    void callSubroutine(const CffIndex& subrs)
    {
        const int64_t index = int64_t{stack.popInteger()} + CharstringInterpreter::subroutineBias(subrs.count);
        if (hasEngineError(error))
            return;
        if (index < 0 || index >= subrs.count) {
            setEngineError(error, ErrorKind::badFontData, kCharstringModule, 50);
            return;
        }
        if (depth >= CharstringInterpreter::kMaxSubroutineDepth) {
            setEngineError(error, ErrorKind::limitExceeded, kCharstringModule, 51);
            return;
        }
        uint64_t position = 0;
        uint32_t length = 0;
        font->indexEntry(subrs, uint32_t(index), &position, &length);
        if (hasEngineError(error))
            return;
        if (!streams[depth + 1].open(error, font->table(), uint32_t(position), length)) {
            setEngineError(error, ErrorKind::limitExceeded, kCharstringModule, 52);
            return;
        }
        ++depth;
    }

    void flex(uint32_t op)
    {
        switch (op) {
        case kHflex:
            curve(at(0), 0, at(1), at(2), at(3), 0);
            curve(at(4), 0, at(5), wrapSub(0, at(2)), at(6), 0);
            break;
        case kFlex:
            curve(at(0), at(1), at(2), at(3), at(4), at(5));
            curve(at(6), at(7), at(8), at(9), at(10), at(11));
            break;
        case kHflex1:
            curve(at(0), at(1), at(2), at(3), at(4), 0);
            curve(at(5), 0, at(6), at(7), at(8), wrapSub(0, wrapAdd(wrapAdd(at(1), at(3)), at(7))));
            break;
        default: {
            int32_t dx = 0, dy = 0;
            for (uint32_t i = 0; i < 10; i += 2) {
                dx = wrapAdd(dx, at(i));
                dy = wrapAdd(dy, at(i + 1));
            }
            curve(at(0), at(1), at(2), at(3), at(4), at(5));
            const int64_t ax = dx < 0 ? -int64_t{dx} : dx, ay = dy < 0 ? -int64_t{dy} : dy;
            if (ax > ay)
                curve(at(6), at(7), at(8), at(9), at(10), wrapSub(0, dy));
            else
                curve(at(6), at(7), at(8), at(9), wrapSub(0, dx), at(10));
            break;
        }
        }
    }

    // False once the glyph ended.
    bool runOperator(uint32_t op, CharstringStream* stream)
    {
        const uint32_t count = stack.count();
        switch (op) {
        case kHstem:
        case kHstemhm:
            noteWidth(count & 1);
            addStems(&scaler->hstems, count & 1);
            break;
        case kVstem:
        case kVstemhm:
            noteWidth(count & 1);
            addStems(&scaler->vstems, count & 1);
            break;
        case kHintmask:
        case kCntrmask: {
            noteWidth(count & 1);
            addStems(&scaler->vstems, count & 1);
            const uint32_t bits = uint32_t(scaler->hstems.count() + scaler->vstems.count());
            if (op == kHintmask) {
                mask.read(stream, bits);
            } else {
                counterMask.read(stream, bits);
                if (counterMask.valid) {
                    // Fixes the device positions of the counter's stems for the maps that follow.
                    HintMap counterMap;
                    counterMap.init(&path.initialHintMap, &path.moves, &scaler->blues, scaler->hinting,
                                    path.scaleY, scaler->darkenY);
                    counterMap.build(&scaler->hstems, &scaler->vstems, &counterMask, path.hintOrigin, false);
                }
            }
            break;
        }
        case kRmoveto:
            noteWidth(count > 2);
            moveTo(at(count > 2 ? count - 2 : 0), at(count > 2 ? count - 1 : 1));
            break;
        case kHmoveto:
            noteWidth(count > 1);
            moveTo(at(count > 1 ? count - 1 : 0), 0);
            break;
        case kVmoveto:
            noteWidth(count > 1);
            moveTo(0, at(count > 1 ? count - 1 : 0));
            break;
        case kRlineto:
            for (uint32_t i = 0; i + 1 < count; i += 2)
                line(at(i), at(i + 1));
            break;
        case kHlineto:
        case kVlineto: {
            bool horizontal = op == kHlineto;
            for (uint32_t i = 0; i < count; ++i, horizontal = !horizontal)
                horizontal ? line(at(i), 0) : line(0, at(i));
            break;
        }
        case kRrcurveto:
            for (uint32_t i = 0; i + 5 < count; i += 6)
                curve(at(i), at(i + 1), at(i + 2), at(i + 3), at(i + 4), at(i + 5));
            break;
        case kRcurveline: {
            uint32_t i = 0;
            for (; i + 8 <= count; i += 6)
                curve(at(i), at(i + 1), at(i + 2), at(i + 3), at(i + 4), at(i + 5));
            if (i + 1 < count)
                line(at(i), at(i + 1));
            break;
        }
        case kRlinecurve: {
            uint32_t i = 0;
            for (; count - i > 6; i += 2)
                line(at(i), at(i + 1));
            if (i + 5 < count)
                curve(at(i), at(i + 1), at(i + 2), at(i + 3), at(i + 4), at(i + 5));
            break;
        }
        case kVvcurveto:
        case kHhcurveto: {
            uint32_t i = count & 1;
            int32_t lead = i ? at(0) : 0;
            for (; i + 3 < count; i += 4, lead = 0) {
                if (op == kVvcurveto)
                    curve(lead, at(i), at(i + 1), at(i + 2), 0, at(i + 3));
                else
                    curve(at(i), lead, at(i + 1), at(i + 2), at(i + 3), 0);
            }
            break;
        }
        case kVhcurveto:
        case kHvcurveto: {
            bool horizontal = op == kHvcurveto;
            for (uint32_t i = 0; i + 3 < count; horizontal = !horizontal) {
                const bool last = count - i == 5;
                const int32_t final = last ? at(i + 4) : 0;
                if (horizontal)
                    curve(at(i), 0, at(i + 1), at(i + 2), final, at(i + 3));
                else
                    curve(0, at(i), at(i + 1), at(i + 2), at(i + 3), final);
                i += last ? 5 : 4;
            }
            break;
        }
        case kCallsubr:
            callSubroutine(font->localSubrs);
            return true;
        case kCallgsubr:
            callSubroutine(font->globalSubrs);
            return true;
        case kReturn:
            if (depth == 0) {
                setEngineError(error, ErrorKind::limitExceeded, kCharstringModule, 53);
                return false;
            }
            streams[depth--].close();
            return true;
        case kEndchar:
            if (count > 1) {
                setEngineError(error, ErrorKind::limitExceeded, kCharstringModule, 54);
                return false;
            }
            noteWidth(count == 1);
            return false;
        case kEscape + 1000 + kHflex:
        case kEscape + 1000 + kFlex:
        case kEscape + 1000 + kHflex1:
        case kEscape + 1000 + kFlex1:
            flex(op - kEscape - 1000);
            break;
        default:
            break;
        }
        stack.clear();
        return true;
    }

    void execute()
    {
        uint64_t tokens = 0;
        while (!hasEngineError(error)) {
            CharstringStream* stream = &streams[depth];
            if (stream->atEnd()) {
                if (depth == 0)
                    return;
                stream->close();
                --depth;
                continue;
            }
            if (++tokens > CharstringInterpreter::kTokenBudget) {
                setEngineError(error, ErrorKind::limitExceeded, kCharstringModule, 55);
                scaler->budgetSpent = true;
                return;
            }
            const uint32_t b0 = stream->readByte();
            if (b0 >= 32) {
                if (b0 <= 246) {
                    stack.push(int32_t(b0) - 139, CffOperandStack::kInteger);
                } else if (b0 <= 250) {
                    stack.push((int32_t(b0) - 247) * 256 + int32_t(stream->readByte()) + 108, CffOperandStack::kInteger);
                } else if (b0 <= 254) {
                    stack.push(-(int32_t(b0) - 251) * 256 - int32_t(stream->readByte()) - 108,
                               CffOperandStack::kInteger);
                } else {
                    uint32_t v = 0;
                    for (int i = 0; i < 4; ++i)
                        v = (v << 8) | stream->readByte();
                    stack.push(int32_t(v), CffOperandStack::kFixed);
                }
            } else if (b0 == kShortInteger) {
                const uint32_t high = stream->readByte();
                stack.push(int16_t((high << 8) | stream->readByte()), CffOperandStack::kInteger);
            } else {
                const uint32_t op = b0 == kEscape ? kEscape + 1000 + stream->readByte() : b0;
                if (!runOperator(op, stream))
                    return;
            }
        }
    }
};

} // namespace

int32_t CharstringInterpreter::subroutineBias(uint32_t count)
{
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

int32_t CharstringInterpreter::run(CffScaler* scaler, OutlineSink* sink, uint64_t position, uint32_t length,
                                   int32_t translateX, int32_t translateY)
{
    EngineError* error = scaler->error;
    if (scaler->budgetSpent) {
        setEngineError(error, ErrorKind::limitExceeded, kCharstringModule, 56);
        return 0;
    }
    scaler->callStack.setCount(kMaxSubroutineDepth + 1);
    scaler->hstems.clear();
    scaler->vstems.clear();
    if (hasEngineError(error))
        return 0;
    // A run holds three hint maps; it lives in the engine's memory rather than on the stack.
    void* memory = scaler->allocator->allocate(scaler->allocator, sizeof(Run));
    if (!memory) {
        setEngineError(error, ErrorKind::outOfMemory, kCharstringModule, 57);
        return 0;
    }
    Run* run = new (memory) Run();
    run->scaler = scaler;
    run->font = scaler->font;
    run->error = error;
    run->stack.init(error);
    run->mask = HintMask{error, false, false, 0, 0, {}};
    run->counterMask = HintMask{error, false, false, 0, 0, {}};
    run->streams = scaler->callStack.item<CharstringStream>(0);
    run->depth = 0;
    run->x = run->y = 0;
    run->width = scaler->font->privateValues.defaultWidthX;
    run->widthSeen = false;
    int32_t width = 0;
    if (!run->streams[0].open(error, scaler->font->table(), uint32_t(position), length)) {
        setEngineError(error, ErrorKind::badFontData, kCharstringModule, 58);
    } else {
        run->path.init(scaler, sink, &scaler->hstems, &scaler->vstems, &run->mask, translateX, translateY);
        run->execute();
        for (uint32_t d = 0; d <= run->depth; ++d)
            run->streams[d].close();
        run->path.finish();
        width = run->width;
    }
    scaler->allocator->free(scaler->allocator, run);
    return width;
}

OutlinePoint CharstringInterpreter::runGlyph(CffScaler* scaler, OutlineSink* sink, uint32_t glyph,
                                             int32_t translateX, int32_t translateY)
{
    CffFont* font = scaler->font;
    const uint32_t id = glyph < font->charStrings.count ? glyph : 0;
    uint64_t position = 0;
    uint32_t length = 0;
    font->indexEntry(font->charStrings, id, &position, &length);
    if (hasEngineError(scaler->error))
        return {0, 0};
    const int32_t width = run(scaler, sink, position, length, translateX, translateY);
    const int32_t scaled = FixedMul(width, scaler->glyphMatrix.a);
    return {FixedMul(scaler->outer.a, scaled), FixedMul(scaler->outer.b, scaled)};
}

} // namespace fonts
