#include "vm/exec/InterpreterTrace.h"

#include "vm/abc/PoolObject.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Opcodes.h"
#include "vm/types/MethodInfo.h"

namespace vm {

namespace {

constexpr int32_t kShownStackValues = 21;

} // namespace

void InterpreterTrace::traceInstruction(VMCore* core, MethodInfo* method, const uint8_t* codeStart,
                                        const uint8_t* pc, const Atom* frame, const Atom* sp, int32_t localCount,
                                        int32_t scopeDepth, int32_t scopeCapacity)
{
    TextWriter& out = core->console;
    out.writeCString("                          [");
    for (int32_t i = 0; i < localCount; ++i) {
        if (i)
            out.writeChar(' ');
        out.writeAtom(frame[i]);
    }
    out.writeCString("] {");
    for (int32_t i = 0; i < scopeDepth; ++i) {
        if (i)
            out.writeChar(' ');
        out.writeAtom(frame[localCount + i]);
    }
    out.writeCString("} (");
    const Atom* stack = frame + localCount + scopeCapacity;
    int32_t depth = int32_t(sp - stack + 1);
    int32_t first = 0;
    if (depth > kShownStackValues) {
        first = depth - kShownStackValues;
        out.writeCString("...").writeInt(first).writeCString(": ");
    }
    for (int32_t i = first; i < depth; ++i) {
        if (i != first)
            out.writeChar(' ');
        out.writeAtom(stack[i]);
    }
    out.writeCString(")\n  ");
    ScriptStackNode* node = core->debugger ? core->scriptStackHead : nullptr;
    if (node && node->fileName) {
        out.writeChar('[').writeString(node->fileName).writeChar(':').writeUint(uint32_t(node->line)).writeCString("] ");
    }
    int32_t offset = int32_t(pc - codeStart);
    out.writeInt(offset).writeChar(':');
    const uint8_t* body = method->bodyPosition();
    for (int i = 0; i < 4; ++i)
        readU32(body);
    uint32_t codeLength = readU32(body);
    printInstruction(out, pc, codeStart + codeLength, *pc, offset, method->pool());
    out.writeCString("\n");
}

} // namespace vm
