#include "vm/core/StackTrace.h"

#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"

#include "gc/GC.h"

#include <cstring>

namespace vm {

namespace {
// Semicolons join path parts in recorded file names; print them as the
// name's own separator, never doubled.
void writeFileName(TextWriter& writer, const String* name)
{
    bool backslash = name->indexOfCharCode('\\', 0, name->length()) >= 0;
    char separator = backslash ? '\\' : '/';
    uint32_t previous = 0;
    for (int32_t i = 0; i < name->length(); ++i) {
        uint32_t c = name->charAt(i);
        if (c == ';') {
            if (previous == '/' || previous == '\\')
                continue;
            c = uint32_t(separator);
        }
        writer.writeCodePoint(c);
        previous = c;
    }
}
} // namespace

StackTrace* StackTrace::create(gc::GC* collector, int32_t depth)
{
    size_t size = sizeof(StackTrace) + sizeof(Element) * size_t(depth > 1 ? depth - 1 : 0);
    void* memory = collector->alloc(size, gc::GC::kContainsPointers | gc::GC::kFinalize | gc::GC::kZero |
                                              gc::GC::kExactlyTraced);
    auto* trace = ::new (memory) StackTrace();
    trace->depth = depth;
    return trace;
}

bool StackTrace::gcTrace(gc::GC* collector, size_t)
{
    collector->traceGCPointer(text);
    for (int32_t i = 0; i < depth; ++i) {
        if (uintptr_t(elements[i].method) > kNativeCallMarker)
            collector->traceGCPointer(elements[i].method);
        collector->traceGCPointer(elements[i].label);
        collector->traceGCPointer(elements[i].fileName);
    }
    return false;
}

String* StackTrace::format(VMCore* core)
{
    if (text)
        return text;
    TextWriter writer(core);
    int32_t lines = 0;
    for (int32_t i = 0; i < depth && i < kMaxFormattedFrames; ++i) {
        const Element& element = elements[i];
        if (uintptr_t(element.method) <= kNativeCallMarker)
            continue;
        if (lines++)
            writer.writeChar('\n');
        writer.writeCString("\tat ");
        core->writeMethodName(writer, element.method);
        if (element.fileName) {
            writer.writeChar('[');
            writeFileName(writer, element.fileName);
            writer.writeChar(':').writeInt(element.line).writeChar(']');
        }
    }
    String* result = writer.toString();
    gc::GC::writeBarrier(collector(), this, &text, result);
    return result;
}

} // namespace vm
