#include "fonts/layout/LineDisplayList.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/LineRenderer.h"
#include "fonts/layout/LineWalker.h"

#include <cstring>

namespace fonts {

namespace {

constexpr uint32_t kClientAreaSize = 32;

uint32_t operandsOf(uint8_t opcode)
{
    switch (opcode) {
    case LineDisplayList::kEnd:
    case LineDisplayList::kEndEmbeddedRun:
    case LineDisplayList::kCluster:
    case LineDisplayList::kSeparator:
    case LineDisplayList::kLigatureSeparator:
        return 0;
    case LineDisplayList::kGraphic:
    case LineDisplayList::kWideGlyph:
        return 2;
    case LineDisplayList::kBeginEmbeddedRun:
        return 4;
    default:
        return 1;
    }
}

// What opcode 15 leaves behind, shared by recording and replay.
void advanceCluster(CursorCluster& c)
{
    c.xLeft = c.xRight;
    c.leadingOffset = c.trailingOffset;
    c.trailingOffset += 1;
    c.leadingWordBoundary = c.trailingWordBoundary;
}

class DisplayListRecorder final : public LineRenderer
{
public:
    DisplayListRecorder(LineDisplayList* list, EngineError* error) : list_(list), error_(error)
    {
        predicted_.leadingWordBoundary = 1;
    }

    void glyph(FontFace* face, uint32_t glyph, Fixed11 size, const uint8_t* clientArea, int32_t x, int32_t y,
               uint32_t rotation) override
    {
        if (!hasFace_ || face != face_) {
            emit(LineDisplayList::kFace, reinterpret_cast<uintptr_t>(face));
            face_ = face;
            hasFace_ = true;
        }
        if (!hasSize_ || size != size_) {
            emit(LineDisplayList::kSize, uint32_t(size));
            size_ = size;
            hasSize_ = true;
        }
        commonState(y, rotation, clientArea);
        if (glyph + LineDisplayList::kGlyphBase > 255) {
            operand(glyph);
            operand(uint32_t(x));
            opcode(LineDisplayList::kWideGlyph);
        } else {
            emit(uint8_t(LineDisplayList::kGlyphBase + glyph), uint32_t(x));
        }
    }

    void graphic(uint32_t code, const uint8_t* clientArea, int32_t x, int32_t y, uint32_t rotation) override
    {
        commonState(y, rotation, clientArea);
        operand(uint32_t(x));
        operand(code);
        opcode(LineDisplayList::kGraphic);
    }

    void beginEmbeddedRun(uint32_t reserved, int32_t x, int32_t y, uint32_t rotation, int32_t e1, int32_t e2) override
    {
        commonState(y, rotation, nullptr);
        operand(uint32_t(x));
        operand(uint32_t(e1));
        operand(uint32_t(e2));
        operand(reserved);
        opcode(LineDisplayList::kBeginEmbeddedRun);
    }

    void endEmbeddedRun() override { opcode(LineDisplayList::kEndEmbeddedRun); }

    void clusterSeparator(uint32_t flag) override
    {
        opcode(flag ? LineDisplayList::kLigatureSeparator : LineDisplayList::kSeparator);
    }

    void cluster(const CursorCluster& c) override
    {
        CursorCluster& p = predicted_;
        if (c.xLeft != p.xLeft) {
            emit(LineDisplayList::kClusterLeft, uint32_t(c.xLeft));
            p.xLeft = c.xLeft;
        }
        if (c.xRight != p.xRight) {
            emit(LineDisplayList::kClusterRight, uint32_t(c.xRight));
            p.xRight = c.xRight;
            p.xCenter = (p.xLeft + p.xRight) / 2;
        }
        if (c.xCenter != p.xCenter) {
            emit(LineDisplayList::kClusterCentre, uint32_t(c.xCenter));
            p.xCenter = c.xCenter;
        }
        if (c.leadingOffset != p.leadingOffset) {
            emit(LineDisplayList::kLeadingOffset, c.leadingOffset);
            p.leadingOffset = c.leadingOffset;
        }
        if (c.trailingOffset != p.trailingOffset) {
            emit(LineDisplayList::kTrailingOffset, c.trailingOffset);
            p.trailingOffset = c.trailingOffset;
        }
        if (c.leadingWordBoundary != p.leadingWordBoundary || c.trailingWordBoundary != p.trailingWordBoundary
            || c.depth != p.depth) {
            emit(LineDisplayList::kClusterFlags,
                 (c.leadingWordBoundary & 0xFF) << 16 | (c.trailingWordBoundary & 0xFF) << 8 | (c.depth & 0xFF));
            p.leadingWordBoundary = c.leadingWordBoundary;
            p.trailingWordBoundary = c.trailingWordBoundary;
            p.depth = c.depth;
        }
        opcode(LineDisplayList::kCluster);
        advanceCluster(p);
    }

    void opcode(uint8_t op)
    {
        LineDisplayList* l = list_;
        if (l->opcodeCount == l->opcodeCapacity) {
            uint32_t capacity = (16 * l->lineElements - 16) / 10 + 8;
            if (capacity < l->opcodeCount + 6)
                capacity = l->opcodeCount + 6;
            void* grown = l->allocator->reallocate(l->allocator, l->opcodes, capacity);
            if (!grown) {
                setEngineError(error_, ErrorKind::outOfMemory, EngineModule::layout, 90);
                return;
            }
            l->opcodes = static_cast<uint8_t*>(grown);
            l->opcodeCapacity = capacity;
        }
        l->opcodes[l->opcodeCount++] = op;
    }

    void operand(uint64_t value)
    {
        LineDisplayList* l = list_;
        if (l->operandCount == l->operandCapacity) {
            const uint32_t capacity = l->operandCount + 6;
            void* grown = l->allocator->reallocate(l->allocator, l->operands, capacity * sizeof(uint64_t));
            if (!grown) {
                setEngineError(error_, ErrorKind::outOfMemory, EngineModule::layout, 91);
                return;
            }
            l->operands = static_cast<uint64_t*>(grown);
            l->operandCapacity = capacity;
        }
        l->operands[l->operandCount++] = value;
    }

private:
    // An opcode with its one operand, both or neither: a failed append leaves the streams aligned.
    void emit(uint8_t op, uint64_t value)
    {
        if (hasEngineError(error_))
            return;
        operand(value);
        if (!hasEngineError(error_))
            opcode(op);
        if (hasEngineError(error_) && list_->operandCount)
            --list_->operandCount;
    }

    void commonState(int32_t y, uint32_t rotation, const uint8_t* clientArea)
    {
        if (!hasY_ || y != y_) {
            emit(LineDisplayList::kY, uint32_t(y));
            y_ = y;
            hasY_ = true;
        }
        if (!hasRotation_ || rotation != rotation_) {
            emit(LineDisplayList::kRotation, rotation);
            rotation_ = rotation;
            hasRotation_ = true;
        }
        if (!clientArea || (lastClient_ && std::memcmp(lastClient_, clientArea, kClientAreaSize) == 0))
            return;
        auto* copy = static_cast<uint8_t*>(list_->allocator->allocate(list_->allocator, kClientAreaSize));
        if (!copy) {
            setEngineError(error_, ErrorKind::outOfMemory, EngineModule::layout, 92);
            return;
        }
        std::memcpy(copy, clientArea, kClientAreaSize);
        const uint32_t operandsBefore = list_->operandCount;
        emit(LineDisplayList::kClientArea, reinterpret_cast<uintptr_t>(copy));
        if (list_->operandCount == operandsBefore) {
            list_->allocator->free(list_->allocator, copy);
            return;
        }
        lastClient_ = copy;
    }

    LineDisplayList* list_;
    EngineError* error_;
    CursorCluster predicted_{};
    FontFace* face_ = nullptr;
    Fixed11 size_ = 0;
    int32_t y_ = 0;
    uint32_t rotation_ = 0;
    const uint8_t* lastClient_ = nullptr;
    bool hasFace_ = false, hasSize_ = false, hasY_ = false, hasRotation_ = false;
};

} // namespace

LineDisplayList* LineDisplayList::build(ElementArray* array, uint32_t start, uint32_t visibleEnd, uint32_t lineEnd,
                                        const uint32_t callerRecord[2])
{
    auto* list = allocateRecord<LineDisplayList>(array->allocator);
    if (!list) {
        setEngineError(&array->error, ErrorKind::outOfMemory, EngineModule::layout, 93);
        return nullptr;
    }
    list->allocator = array->allocator;
    list->callerRecord[0] = callerRecord ? callerRecord[0] : 0;
    list->callerRecord[1] = callerRecord ? callerRecord[1] : 0;
    list->lineElements = lineEnd > start ? lineEnd - start : 1;
    EngineError recording = 0;
    DisplayListRecorder recorder(list, &recording);
    LineWalker::walkLine(array, start, visibleEnd, lineEnd, &recorder, &recording);
    recorder.opcode(kEnd);
    if (hasEngineError(&recording)) {
        setEngineError(&array->error, recording);
        if (errorKind(recording) == ErrorKind::outOfMemory) {
            destroy(array->allocator, list);
            return nullptr;
        }
    }
    return list;
}

void LineDisplayList::replay(const LineDisplayList* list, LineRenderer* receiver)
{
    CursorCluster c{};
    c.leadingWordBoundary = 1;
    FontFace* face = nullptr;
    Fixed11 size = 0;
    int32_t y = 0;
    uint32_t rotation = 0;
    const uint8_t* client = nullptr;
    uint32_t k = 0;
    auto next = [&]() -> uint64_t { return k < list->operandCount ? list->operands[k++] : 0; };
    for (uint32_t pc = 0; pc < list->opcodeCount; ++pc) {
        const uint8_t op = list->opcodes[pc];
        switch (op) {
        case kEnd: return;
        case kFace: face = reinterpret_cast<FontFace*>(uintptr_t(next())); break;
        case kSize: size = int32_t(next()); break;
        case kY: y = int32_t(next()); break;
        case kRotation: rotation = uint32_t(next()); break;
        case kClientArea: client = reinterpret_cast<const uint8_t*>(uintptr_t(next())); break;
        case kClusterLeft: c.xLeft = int32_t(next()); break;
        case kClusterCentre: c.xCenter = int32_t(next()); break;
        case kClusterRight:
            c.xRight = int32_t(next());
            c.xCenter = (c.xLeft + c.xRight) / 2;
            break;
        case kLeadingOffset: c.leadingOffset = uint32_t(next()); break;
        case kTrailingOffset: c.trailingOffset = uint32_t(next()); break;
        case kClusterFlags: {
            const uint32_t packed = uint32_t(next());
            c.leadingWordBoundary = packed >> 16 & 0xFF;
            c.trailingWordBoundary = packed >> 8 & 0xFF;
            c.depth = packed & 0xFF;
            break;
        }
        case kGraphic: {
            const int32_t x = int32_t(next());
            receiver->graphic(uint32_t(next()), client, x, y, rotation);
            break;
        }
        case kBeginEmbeddedRun: {
            const int32_t x = int32_t(next()), e1 = int32_t(next()), e2 = int32_t(next());
            receiver->beginEmbeddedRun(uint32_t(next()), x, y, rotation, e1, e2);
            break;
        }
        case kEndEmbeddedRun: receiver->endEmbeddedRun(); break;
        case kCluster: {
            CursorCluster reported = c;
            reported.depth = 0;
            receiver->cluster(reported);
            advanceCluster(c);
            break;
        }
        case kSeparator: receiver->clusterSeparator(0); break;
        case kLigatureSeparator: receiver->clusterSeparator(1); break;
        case kWideGlyph: {
            const uint32_t glyph = uint32_t(next());
            receiver->glyph(face, glyph, size, client, int32_t(next()), y, rotation);
            break;
        }
        default: receiver->glyph(face, uint32_t(op - kGlyphBase), size, client, int32_t(next()), y, rotation); break;
        }
    }
}

void LineDisplayList::destroy(EngineAllocator* allocator, LineDisplayList* list)
{
    if (!list)
        return;
    uint32_t k = 0;
    for (uint32_t pc = 0; pc < list->opcodeCount && k <= list->operandCount; ++pc) {
        const uint8_t op = list->opcodes[pc];
        if (op == kClientArea && k < list->operandCount)
            allocator->free(allocator, reinterpret_cast<void*>(uintptr_t(list->operands[k])));
        k += operandsOf(op);
    }
    if (list->opcodes)
        allocator->free(allocator, list->opcodes);
    if (list->operands)
        allocator->free(allocator, list->operands);
    allocator->free(allocator, list);
}

} // namespace fonts
