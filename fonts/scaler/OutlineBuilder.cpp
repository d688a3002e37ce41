#include "fonts/scaler/OutlineBuilder.h"

#include "fonts/scaler/GlyphOutline.h"
#include "fonts/scaler/OutlineCurves.h"

#include <cstring>

namespace fonts {

namespace {

constexpr EngineModule kBuilderModule = EngineModule::outline;
// The longest element: a cubic's operation word and three points.
constexpr uint64_t kLongestElementWords = 7;

OutlineBuilder* builderOf(OutlineSink* sink)
{
    return reinterpret_cast<OutlineBuilder*>(sink);
}

void writeElement(OutlineSink* sink, const OutlineElement* element)
{
    builderOf(sink)->write(*element);
}

void quadraticToCubic(OutlineSink* sink, const OutlineElement* element)
{
    builderOf(sink)->write(raiseQuadratic(*element));
}

void cubicToQuadratics(OutlineSink* sink, const OutlineElement* element)
{
    convertCubicToQuadratics(sink, *element);
}

void cubicToLines(OutlineSink* sink, const OutlineElement* element)
{
    if (!flattenCubic(sink, *element, 0))
        setEngineError(builderOf(sink)->error, ErrorKind::limitExceeded, kBuilderModule, 1);
}

void quadraticToLines(OutlineSink* sink, const OutlineElement* element)
{
    const OutlineElement cubic = raiseQuadratic(*element);
    cubicToLines(sink, &cubic);
}

int32_t pointCount(int32_t operation)
{
    return operation == OutlineElement::kQuadratic ? 2 : operation == OutlineElement::kCubic ? 3 : 1;
}

} // namespace

void OutlineBuilder::init(EngineAllocator* engineAllocator, EngineError* cell)
{
    *this = OutlineBuilder{};
    allocator = engineAllocator;
    error = cell;
    overflow.init(engineAllocator, cell, sizeof(uint32_t));
}

void OutlineBuilder::begin(GlyphOutline* target, int32_t kind)
{
    outline = target;
    capacity = target->capacity;
    cursor = target->buffer;
    // Rounded down: a partial last word would write past the caller's buffer.
    end = target->buffer ? target->buffer + capacity / 4 : nullptr;
    overflow.clear();
    overflowed = false;
    sink.box.reset();
    sink.winding.sum = 0;
    target->moveCount = target->lineCount = target->quadraticCount = target->cubicCount = 0;
    sink.move = sink.line = writeElement;
    sink.quadratic = kind == kCubic ? quadraticToCubic : kind == kLines ? quadraticToLines : writeElement;
    sink.cubic = kind == kQuadratic ? cubicToQuadratics : kind == kLines ? cubicToLines : writeElement;
}

void OutlineBuilder::write(const OutlineElement& element)
{
    const OutlinePoint* points[] = {&element.pt1, &element.pt2, &element.pt3};
    const int32_t count = pointCount(element.operation);
    uint32_t words[kLongestElementWords];
    words[0] = uint32_t(element.operation);
    for (int32_t i = 0; i < count; ++i) {
        words[1 + 2 * i] = uint32_t(points[i]->x);
        words[2 + 2 * i] = uint32_t(points[i]->y);
        if (element.operation != OutlineElement::kMove)
            sink.box.addPoint(points[i]->x, points[i]->y);
    }
    const uint64_t length = 1 + 2 * uint64_t(count);
    if (!overflowed && cursor && uint64_t(end - cursor) > kLongestElementWords) {
        std::memcpy(cursor, words, length * 4);
        cursor += length;
    } else {
        overflowed = true;
        for (uint64_t i = 0; i < length; ++i)
            overflow.append(&words[i]);
    }
    switch (element.operation) {
    case OutlineElement::kMove:
        ++outline->moveCount;
        break;
    case OutlineElement::kLine:
        ++outline->lineCount;
        break;
    case OutlineElement::kQuadratic:
        ++outline->quadraticCount;
        break;
    default:
        ++outline->cubicCount;
        break;
    }
}

void OutlineBuilder::finish(OutputAllocator* output, GlyphOutline* target)
{
    const uint64_t written = cursor ? uint64_t(cursor - target->buffer) : 0;
    const uint64_t spilled = overflow.count();
    if (spilled) {
        const uint64_t bytes = (written + spilled) * 4;
        void* grown = output ? output->reallocate(output, target->buffer, bytes, nullptr) : nullptr;
        if (!grown) {
            setEngineError(error, ErrorKind::resizeFailed, kBuilderModule, 2);
            return;
        }
        target->buffer = static_cast<uint32_t*>(grown);
        target->capacity = bytes;
        std::memcpy(target->buffer + written, overflow.data(), spilled * 4);
    }
    target->wordCount = written + spilled;
}

void OutlineBuilder::release()
{
    overflow.release();
}

} // namespace fonts
