#pragma once

#include "vm/core/ScriptStackNode.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vm {

class Exception;
class MethodEnv;
class MethodInfo;
class PoolObject;
class String;
class TextWriter;
class VMCore;
class VMObject;

// Lines of one source file: those that carry a line record, and those with a breakpoint. armed,
// when given, counts the breakpoints set, with those of other files.
class DebuggerSourceFile {
public:
    // A method with lines in the file: the smallest and largest of them, and the smallest code
    // offset of a line record (0 until one is recorded).
    struct Function {
        const MethodInfo* method;
        int32_t firstLine;
        int32_t lastLine;
        int32_t firstOffset;
    };

    explicit DebuggerSourceFile(std::string name, int32_t* armed = nullptr) : name_(std::move(name)), armed_(armed) {}

    const std::string& name() const { return name_; }
    void addLine(int32_t line);
    // A line record of a method's code at that offset.
    void addLine(int32_t line, const MethodInfo* method, int32_t offset);
    // In the order the methods were first given lines.
    const std::vector<Function>& functions() const { return functions_; }
    bool hasLine(int32_t line) const { return test(validLines_, line); }
    // Refused (false) for a line without a line record.
    bool setBreakpoint(int32_t line);
    void clearBreakpoint(int32_t line);
    bool hasBreakpoint(int32_t line) const { return test(breakpoints_, line); }
    void clearAllBreakpoints();

private:
    static bool test(const std::vector<uint64_t>& bits, int32_t line);

    std::string name_;
    int32_t* armed_;
    std::vector<uint64_t> validLines_;
    std::vector<uint64_t> breakpoints_;
    std::vector<Function> functions_;
};

// What the core asks of an attached script debugger, and the debugger's own work that every
// embedder shares: the step state machine, the decision to halt on a line, call tracing to the
// console and to a script listener, source files with their breakpoints, and the active frames.
// The running code reports every method entry, line mark and file mark here; the line and file
// live in the innermost call record of the core, so that frames and stack traces can show them.
class VMDebugger {
public:
    enum TraceLevel : int32_t {
        kTraceOff = 0,
        kTraceMethods = 1,
        kTraceMethodsWithArgs = 2,
        kTraceMethodsAndLines = 3,
        kTraceMethodsAndLinesWithArgs = 4,
    };
    // Targets of the Trace class below this one name the console, the others the listener.
    static constexpr int32_t kListenerTarget = 2;
    // frameCount answers at most this many frames.
    static constexpr int32_t kMaxFrames = 500;

    struct StepState {
        bool active = false;
        // -1: stop at the next line at any depth.
        int32_t depth = -1;
        // The depth the step started at; a line below it was reached by leaving the starting method.
        int32_t startingDepth = -1;
    };

    // A debugger made without its core finds no call records and drops line and file marks.
    explicit VMDebugger(VMCore* core = nullptr, int32_t consoleTraceLevel = kTraceOff);
    virtual ~VMDebugger();
    VMDebugger(const VMDebugger&) = delete;
    VMDebugger& operator=(const VMDebugger&) = delete;

    // Answers whether the debugger took the exception.
    virtual bool filterException(Exception* exception, bool willBeCaught) = 0;

    // A method was entered; its call record is already linked.
    void debugMethod(MethodEnv* env);
    // The innermost record reached a line mark.
    void debugLine(int32_t line)
    {
        if (ScriptStackNode* node = stackHead_ ? *stackHead_ : nullptr)
            debugLine(node, line);
    }
    // The same for code that holds its own record, which is the innermost while its code runs. A
    // record whose line is -1 has just been returned to, and the mark repeats its line. Inline:
    // every statement of debuggable code marks its line, and a repeated or unwatched line only
    // updates the record.
    void debugLine(ScriptStackNode* node, int32_t line)
    {
        const int32_t previous = node->line;
        node->line = line;
        if ((previous == line && previous != -1) || !linesArmed())
            return;
        newLine(node, line, previous == -1);
    }
    // A call returned into node, whose line is positive: the line is marked -1 and reported again.
    // Unarmed, that would leave the line as it is, so the record is not touched: the caller's next
    // mark reads its line with no store of the callee before it.
    void debugReturn(ScriptStackNode* node)
    {
        if (!linesArmed())
            return;
        const int32_t line = node->line;
        node->line = -1;
        debugLine(node, line);
    }
    // The innermost record's code continues in this source file.
    void debugFile(String* name);

    // Stepping, asked for while halted; the next qualifying line halts again.
    void stepInto();
    void stepOver();
    void stepOut();
    // Resumes a step that a halt inside it (a getter run for the client, say) interrupted.
    void stepContinue();
    const StepState& stepState() const { return stepState_; }

    // Active script frames from the innermost (0), at most kMaxFrames of them.
    int32_t frameCount() const;
    ScriptStackNode* frameAt(int32_t index) const;

    // The source file of that name, made on first use.
    DebuggerSourceFile& sourceFile(const std::string& name);
    // A block was loaded: the lines of its byte-code bodies become lines that breakpoints can take.
    // A malformed body keeps the lines read before the fault.
    virtual void registerBlock(PoolObject* pool);

    // The names a loaded block's debug information gives a method's registers: index i names
    // argument i below the parameter count and local (i - parameter count) from there, register
    // i + 1 of the frame; an empty name is an unnamed register. Null for a method without them.
    const std::vector<std::string>* registerNames(const MethodInfo* method) const;

    // Null when no line of the file was ever registered or breakpointed.
    DebuggerSourceFile* findSourceFile(const std::string& name);
    void clearAllBreakpoints();

    int32_t traceLevel(int32_t target) const { return target < kListenerTarget ? consoleTraceLevel_ : listenerTraceLevel_; }
    void setTraceLevel(int32_t target, int32_t level);
    VMObject* traceListener() const { return traceListener_; }
    void setTraceListener(VMObject* listener);

    VMCore* core() const { return core_; }

    // hitWatchpoint is asked only while this is on: a subclass turns it on while it has watches.
    void setWatching(bool on)
    {
        watching_ = on;
        rearm();
    }

protected:
    // The halt: the subclass serves its client until told to go on; the step state is idle meanwhile.
    virtual void enterDebugger() {}
    // Asked on each new line that neither a step nor a breakpoint stops at.
    virtual bool hitWatchpoint() { return false; }
    // The entry of a method with script code: where stepping into a call stops.
    virtual void methodEntered(MethodEnv* env);
    // A source file was first named, by a loaded block or a breakpoint.
    virtual void sourceFileAdded(DebuggerSourceFile&) {}

private:
    // Whether a new line can stop or be traced: otherwise the record's line is all there is to do.
    bool linesArmed() const { return lineArms_ || breakpointCount_ > 0; }
    // The rest of what arms the lines, in one flag for the marks to test; called after each change
    // of the step state, the trace levels, the listener or watching.
    void rearm()
    {
        lineArms_ = stepState_.active || watching_ || consoleTraceLevel_ >= kTraceMethodsAndLines ||
                    (traceListener_ && listenerTraceLevel_ >= kTraceMethodsAndLines);
    }
    void newLine(ScriptStackNode* node, int32_t line, bool exited);
    bool shouldStop(ScriptStackNode* node, int32_t line, bool exited);
    void halt();
    void traceMethod(MethodInfo* method);
    void traceLine(ScriptStackNode* node, int32_t line);
    void writeTraceTime();
    void writeArguments(TextWriter& out, ScriptStackNode* node);
    void callListener(ScriptStackNode* node, int32_t line);

    VMCore* core_;
    // The core's innermost call record; null without a core.
    ScriptStackNode* const* stackHead_;
    int32_t consoleTraceLevel_;
    int32_t listenerTraceLevel_ = kTraceOff;
    VMObject* traceListener_ = nullptr;
    bool inTrace_ = false;
    bool watching_ = false;
    bool lineArms_ = false;
    int64_t traceStartTime_;
    StepState stepState_;
    StepState savedStepState_;
    // Breakpoints over all source files: without any, a line needs no look-up of its file.
    int32_t breakpointCount_ = 0;
    std::map<std::string, DebuggerSourceFile> sources_;
    std::map<const MethodInfo*, std::vector<std::string>> registerNames_;
};

} // namespace vm
