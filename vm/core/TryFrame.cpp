#include "vm/core/TryFrame.h"

#include "vm/core/VMCore.h"

namespace vm {

TryFrame::TryFrame(VMCore* core)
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

TryFrame::~TryFrame()
{
    if (open)
        leave();
}

void TryFrame::restoreChains()
{
    open = false;
    core->innermostTryFrame = outer;
    core->collector()->scratchPopTo(savedScratch);
    core->methodFrameChain = savedMethodFrame;
}

void TryFrame::leave()
{
    if (open)
        restoreChains();
}

void TryFrame::beginCatch()
{
    restoreChains();
    core->scriptStackHead = savedScriptStack;
    core->onCatch(catchAction);
}

void TryFrame::throwException(Exception* exception)
{
    core->currentException = exception;
    throw ScriptUnwind {this};
}

} // namespace vm
