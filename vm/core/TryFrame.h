#pragma once

#include "vm/core/VMCore.h"

#include "gc/GC.h"

#include <cstdint>

namespace vm {

class Exception;
class ScriptStackNode;
struct MethodFrame;

class TryFrame;

// How script exceptions unwind native code, for the whole VM:
//
// A throw records the exception in the core and raises a C++ exception,
// ScriptUnwind, that carries the innermost TryFrame. Every region that must
// survive a script exception opens a TryFrame and catches ScriptUnwind in the
// same C++ scope; the catch calls beginCatch, which restores the core's
// chains to the moment the frame was entered, and then reads the core's
// current exception:
//
//     TryFrame frame(core);
//     frame.catchAction = TryFrame::kCatchHere;
//     try {
//         work();
//         frame.leave();
//     } catch (const ScriptUnwind&) {
//         frame.beginCatch();
//         handle(core->currentException);
//     }
//
// Unlike a long jump, the C++ unwinding runs the destructors of every frame
// in between, so native code may own resources across script calls. A
// TryFrame left by unwinding without being caught restores the chains in its
// destructor, so the next frame outward catches instead.
struct ScriptUnwind {
    TryFrame* frame;
};

class TryFrame {
public:
    enum CatchAction : int32_t {
        kCatchBeforeEntry = 0,
        kCatchHere = 1,
        kReportUncaught = 2,
        kPassOn = 3,
        kScriptHandlers = 4,
    };

    // Every call from native code into script opens one: entering and leaving stay inline.
    explicit TryFrame(VMCore* core)
        : core(core)
        , outer(core->innermostTryFrame)
    {
        if (!outer)
            core->onFirstTryFrame();
        core->innermostTryFrame = this;
        savedScriptStack = core->scriptStackHead;
        core->collector()->scratchPush(0, savedScratch);
        savedMethodFrame = core->methodFrameChain;
    }
    ~TryFrame()
    {
        if (open)
            restoreChains();
    }
    TryFrame(const TryFrame&) = delete;
    TryFrame& operator=(const TryFrame&) = delete;

    // The normal exit; the script-stack head is left to the nodes.
    void leave()
    {
        if (open)
            restoreChains();
    }
    // First thing in the catch: restores the chains and tells the core.
    void beginCatch();
    [[noreturn]] void throwException(Exception* exception);

    VMCore* core;
    TryFrame* outer;
    MethodFrame* savedMethodFrame;
    gc::GC::ScratchMark savedScratch;
    ScriptStackNode* savedScriptStack;
    int32_t catchAction = kScriptHandlers;

private:
    void restoreChains()
    {
        open = false;
        core->innermostTryFrame = outer;
        core->collector()->scratchPopTo(savedScratch);
        core->methodFrameChain = savedMethodFrame;
    }

    bool open = true;
};

} // namespace vm
