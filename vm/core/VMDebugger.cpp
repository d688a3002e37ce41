#include "vm/core/VMDebugger.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/Exception.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/core/VMPlatform.h"
#include "vm/abc/PoolObject.h"
#include "vm/exec/Opcodes.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <cstring>

namespace vm {

namespace {

std::string utf8Of(String* text)
{
    Utf8Buffer utf8(text);
    return utf8.length() ? std::string(utf8.c_str(), size_t(utf8.length())) : std::string();
}

void setBit(std::vector<uint64_t>& bits, int32_t n)
{
    const size_t word = size_t(n) / 64;
    if (word >= bits.size())
        bits.resize(word + 1);
    bits[word] |= uint64_t(1) << (n % 64);
}

void clearBit(std::vector<uint64_t>& bits, int32_t n)
{
    const size_t word = size_t(n) / 64;
    if (n >= 0 && word < bits.size())
        bits[word] &= ~(uint64_t(1) << (n % 64));
}

// The value of a frame slot, boxed from its typed cell when the frame keeps cells.
Atom slotValue(VMCore* core, const ScriptStackNode* node, int32_t index)
{
    Atom value = node->locals[index];
    return node->localTypes ? MethodInfo::cellAsAtom(core, uint64_t(value), node->localTypes[index]) : value;
}

} // namespace

void DebuggerSourceFile::addLine(int32_t line)
{
    if (line > 0)
        setBit(validLines_, line);
}

void DebuggerSourceFile::addLine(int32_t line, const MethodInfo* method, int32_t offset)
{
    addLine(line);
    auto found = std::find_if(functions_.begin(), functions_.end(), [&](const Function& f) { return f.method == method; });
    if (found == functions_.end())
        found = functions_.insert(functions_.end(), Function {method, 0, 0, 0});
    if (found->firstLine == 0 || line < found->firstLine)
        found->firstLine = line;
    if (found->lastLine == 0 || line > found->lastLine)
        found->lastLine = line;
    if (found->firstOffset == 0 || offset < found->firstOffset)
        found->firstOffset = offset;
}

bool DebuggerSourceFile::setBreakpoint(int32_t line)
{
    if (!hasLine(line))
        return false;
    if (!hasBreakpoint(line)) {
        setBit(breakpoints_, line);
        if (armed_)
            ++*armed_;
    }
    return true;
}

void DebuggerSourceFile::clearBreakpoint(int32_t line)
{
    if (!hasBreakpoint(line))
        return;
    clearBit(breakpoints_, line);
    if (armed_)
        --*armed_;
}

void DebuggerSourceFile::clearAllBreakpoints()
{
    if (armed_) {
        for (uint64_t word : breakpoints_)
            *armed_ -= __builtin_popcountll(word);
    }
    breakpoints_.clear();
}

bool DebuggerSourceFile::test(const std::vector<uint64_t>& bits, int32_t line)
{
    const size_t word = size_t(line) / 64;
    return line > 0 && word < bits.size() && (bits[word] >> (line % 64) & 1);
}

VMDebugger::VMDebugger(VMCore* core, int32_t consoleTraceLevel)
    : core_(core), stackHead_(core ? &core->scriptStackHead : nullptr), consoleTraceLevel_(consoleTraceLevel), traceStartTime_(platformTimeMillis())
{
    rearm();
}

VMDebugger::~VMDebugger() { gc::RCObject::clearSlot(&traceListener_); }

void VMDebugger::debugMethod(MethodEnv* env)
{
    MethodInfo* method = env->method();
    if (consoleTraceLevel_ >= kTraceMethods || traceListener_)
        traceMethod(method);
    // A native without a compiled body has no lines to step through.
    if (method->isNative() && !(method->flags() & MethodInfo::kCompiledBody))
        return;
    methodEntered(env);
}

void VMDebugger::newLine(ScriptStackNode* node, int32_t line, bool exited)
{
    // A return into the frame repeats the caller's line: stepping sees it, tracing and
    // breakpoints do not.
    if (!exited)
        traceLine(node, line);
    if (shouldStop(node, line, exited))
        halt();
}

bool VMDebugger::shouldStop(ScriptStackNode* node, int32_t line, bool exited)
{
    if (stepState_.active) {
        if (stepState_.startingDepth != -1 && node->depth < stepState_.startingDepth)
            return true;
        if (!exited && (stepState_.depth == -1 || node->depth <= stepState_.depth))
            return true;
    }
    if (exited)
        return false;
    if (!stepState_.active && breakpointCount_ > 0 && node->fileName) {
        if (DebuggerSourceFile* file = findSourceFile(utf8Of(node->fileName)); file && file->hasBreakpoint(line))
            return true;
    }
    return hitWatchpoint();
}

void VMDebugger::halt()
{
    // A halt inside a halt (a getter run for the client) keeps the outer step for stepContinue.
    const StepState outer = savedStepState_;
    savedStepState_ = stepState_;
    stepState_ = StepState();
    rearm();
    enterDebugger();
    savedStepState_ = outer;
}

void VMDebugger::debugFile(String* name)
{
    if (ScriptStackNode* node = core_ ? core_->scriptStackHead : nullptr)
        node->fileName = name;
}

void VMDebugger::methodEntered(MethodEnv*) {}

const std::vector<std::string>* VMDebugger::registerNames(const MethodInfo* method) const
{
    auto found = registerNames_.find(method);
    return found == registerNames_.end() ? nullptr : &found->second;
}

void VMDebugger::registerBlock(PoolObject* pool)
{
    // The kind byte of a debug instruction that names a register.
    constexpr uint8_t kRegisterNameRecord = 1;
    const uint8_t* blockEnd = pool->blockEnd();
    for (uint32_t m = 0; m < pool->methodCount(); ++m) {
        MethodInfo* method = pool->methodAt(m);
        const uint8_t* p = method ? method->bodyPosition() : nullptr;
        if (!p || p >= blockEnd)
            continue;
        // maxStack, localCount, initScope, maxScope, then the code's length.
        uint32_t codeLength = 0;
        for (int32_t field = 0; field < 5 && p < blockEnd; ++field)
            codeLength = readU32(p);
        if (p >= blockEnd || uint64_t(blockEnd - p) < codeLength)
            continue;
        const uint8_t* const code = p;
        const uint8_t* end = p + codeLength;
        DebuggerSourceFile* file = nullptr;
        while (p < end) {
            const int32_t offset = int32_t(p - code);
            const uint32_t opcode = *p;
            if (opcodeInfo(opcode).operandCount < 0 && opcode != OP_lookupswitch)
                break;
            // Near the end the instruction is decoded from a padded copy, so that a cut one
            // cannot read past the code.
            constexpr ptrdiff_t kLongest = 16;
            uint8_t padded[kLongest] = {};
            const bool nearEnd = end - p < kLongest;
            if (nearEnd)
                std::memcpy(padded, p, size_t(end - p));
            const uint8_t* at = nearEnd ? padded : p;
            const uint8_t* const start = at;
            DecodedInstruction in;
            readInstruction(at, in);
            const uint64_t length = uint64_t(at - start) + (opcode == OP_lookupswitch ? (uint64_t(in.operand1) + 1) * 3 : 0);
            if (length > uint64_t(end - p))
                break;
            p += length;
            if (opcode == OP_debugfile) {
                String* name = in.operand1 < pool->stringCount() ? pool->stringAt(in.operand1) : nullptr;
                file = name ? &sourceFile(utf8Of(name)) : nullptr;
            } else if (opcode == OP_debugline && file) {
                file->addLine(int32_t(in.operand1), method, offset);
            } else if (opcode == OP_debug && in.byte == kRegisterNameRecord && in.operand1 < pool->stringCount()) {
                // The first name a register is given stays.
                std::vector<std::string>& names = registerNames_[method];
                if (names.size() <= in.operand2)
                    names.resize(size_t(in.operand2) + 1);
                if (names[in.operand2].empty())
                    if (String* name = pool->stringAt(in.operand1))
                        names[in.operand2] = utf8Of(name);
            }
        }
    }
}

void VMDebugger::stepInto()
{
    ScriptStackNode* node = frameAt(0);
    stepState_ = {true, -1, node ? node->depth : 0};
    rearm();
}

void VMDebugger::stepOver()
{
    ScriptStackNode* node = frameAt(0);
    const int32_t depth = node ? node->depth : 0;
    stepState_ = {true, depth, depth};
    rearm();
}

void VMDebugger::stepOut()
{
    ScriptStackNode* node = frameAt(0);
    const int32_t depth = node ? node->depth : 0;
    stepState_ = {true, depth - 1, depth};
    rearm();
}

void VMDebugger::stepContinue()
{
    stepState_ = savedStepState_;
    rearm();
}

int32_t VMDebugger::frameCount() const
{
    int32_t count = 0;
    for (ScriptStackNode* node = core_ ? core_->scriptStackHead : nullptr; node && count < kMaxFrames; node = node->next)
        ++count;
    return count;
}

ScriptStackNode* VMDebugger::frameAt(int32_t index) const
{
    if (index < 0)
        return nullptr;
    ScriptStackNode* node = core_ ? core_->scriptStackHead : nullptr;
    for (; node && index > 0; --index)
        node = node->next;
    return node;
}

DebuggerSourceFile& VMDebugger::sourceFile(const std::string& name)
{
    auto [entry, made] = sources_.try_emplace(name, name, &breakpointCount_);
    if (made)
        sourceFileAdded(entry->second);
    return entry->second;
}

DebuggerSourceFile* VMDebugger::findSourceFile(const std::string& name)
{
    auto found = sources_.find(name);
    return found == sources_.end() ? nullptr : &found->second;
}

void VMDebugger::clearAllBreakpoints()
{
    for (auto& entry : sources_)
        entry.second.clearAllBreakpoints();
}

void VMDebugger::setTraceLevel(int32_t target, int32_t level)
{
    (target < kListenerTarget ? consoleTraceLevel_ : listenerTraceLevel_) = level;
    rearm();
}

void VMDebugger::setTraceListener(VMObject* listener)
{
    gc::GC::writeBarrierRCNoContainer(&traceListener_, listener);
    rearm();
}

void VMDebugger::writeTraceTime() { core_->console.writeInt64(platformTimeMillis() - traceStartTime_); }

void VMDebugger::traceMethod(MethodInfo* method)
{
    const bool toListener = traceListener_ && listenerTraceLevel_ >= kTraceMethods;
    if (inTrace_ || !method || !core_ || (!toListener && consoleTraceLevel_ < kTraceMethods))
        return;
    inTrace_ = true;
    ScriptStackNode* node = frameAt(0);
    if (toListener)
        callListener(node, 0);
    if (consoleTraceLevel_ >= kTraceMethods) {
        TextWriter& out = core_->console;
        writeTraceTime();
        out.writeCString(" QVMINF: MTHD ");
        String* name = method->getMethodName();
        if (name && name->length())
            out.writeString(name);
        else
            out.writeCString("<unknown>");
        out.writeCString(" (");
        if (node && (consoleTraceLevel_ == kTraceMethodsWithArgs || consoleTraceLevel_ == kTraceMethodsAndLinesWithArgs))
            writeArguments(out, node);
        out.writeCString(")\n");
    }
    inTrace_ = false;
}

void VMDebugger::traceLine(ScriptStackNode* node, int32_t line)
{
    if (inTrace_ || (consoleTraceLevel_ < kTraceMethodsAndLines && !traceListener_))
        return;
    inTrace_ = true;
    if (traceListener_ && listenerTraceLevel_ >= kTraceMethodsAndLines)
        callListener(node, line);
    if (consoleTraceLevel_ >= kTraceMethodsAndLines) {
        TextWriter& out = core_->console;
        writeTraceTime();
        out.writeCString(" QVMINF: LINE ").writeCString("   ").writeInt(line);
        if (node->fileName)
            out.writeCString("\t\t ").writeString(node->fileName).writeCString("\n");
        else
            out.writeCString("\t\t ??? \n");
    }
    inTrace_ = false;
}

void VMDebugger::writeArguments(TextWriter& out, ScriptStackNode* node)
{
    if (!node->locals || !node->method)
        return;
    const int32_t count = node->method->getSignature()->paramCount;
    for (int32_t i = 1; i <= count; ++i) {
        if (i > 1)
            out.writeChar(',');
        out.writeAtom(slotValue(core_, node, i));
    }
}

void VMDebugger::callListener(ScriptStackNode* node, int32_t line)
{
    if (!node || !node->scopeEnv || !node->method)
        return;
    String* name = node->method->getMethodName();
    String* arguments = core_->emptyString();
    if (line == 0 && (listenerTraceLevel_ == kTraceMethodsWithArgs || listenerTraceLevel_ == kTraceMethodsAndLinesWithArgs)) {
        TextWriter text(core_);
        writeArguments(text, node);
        arguments = text.toString();
    }
    Atom argv[5] = {traceListener_->toAtom(), (node->fileName ? node->fileName : core_->emptyString())->toAtom(),
                    VMCore::intToAtom(line), (name ? name : core_->emptyString())->toAtom(), arguments->toAtom()};
    // The listener's faults stay with the listener: tracing never throws into the traced code.
    TryFrame frame(core_);
    frame.catchAction = TryFrame::kCatchHere;
    try {
        traceListener_->toplevel()->callValue(traceListener_->toAtom(), 4, argv);
        frame.leave();
    } catch (const ScriptUnwind&) {
        frame.beginCatch();
    }
}

} // namespace vm
