#pragma once

#include <cstdint>

namespace vm {

class Exception;
class MethodEnv;
class MethodInfo;
class ScriptStackNode;
class String;
class VMCore;

// What the core asks of an attached script debugger. The running code
// reports every method entry, line mark and file mark here; the debugger
// keeps the line and file in the innermost call record of its core, so that
// frames and stack traces can show them, and hands the rest to its subclass.
class Debugger {
public:
    // A debugger made without its core finds no call records and drops line and file marks.
    explicit Debugger(VMCore* core = nullptr) : core_(core) {}
    virtual ~Debugger() = default;
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // Answers whether the debugger took the exception.
    virtual bool filterException(Exception* exception, bool willBeCaught) = 0;

    // A method was entered; its call record is already linked.
    void debugMethod(MethodEnv* env);
    // The innermost record reached a line mark. A record whose line is -1 has just been
    // returned to, and the mark repeats its line.
    void debugLine(int32_t line);
    // The innermost record's code continues in this source file.
    void debugFile(String* name);

    VMCore* core() const { return core_; }

protected:
    // The subclass's part of the hooks above; empty here.

    // Every method entry, natives included.
    virtual void traceMethod(MethodInfo* method);
    // The entry of a method with script code: where stepping into a call stops.
    virtual void methodEntered(MethodEnv* env);
    // A line other than the node's previous one, or the caller's line again after a return.
    virtual void lineReached(ScriptStackNode* node, int32_t line, bool afterReturn);

private:
    VMCore* core_;
};

} // namespace vm
