#include "vm/core/UnwindGuard.h"

#include "vm/core/VMCore.h"

namespace vm {

UnwindGuard::UnwindGuard(VMCore* core)
    : frame(gc::HeapEntryFrame::current())
    , core(core)
    , savedScriptStack(core->scriptStackHead)
    , savedTryFrame(core->innermostTryFrame)
    , savedMethodFrame(core->methodFrameChain)
{
    linkIntoCurrentFrame();
}

UnwindGuard::~UnwindGuard()
{
    unlinkFromFrame();
}

void UnwindGuard::unwind()
{
    core->scriptStackHead = savedScriptStack;
    core->innermostTryFrame = savedTryFrame;
    core->methodFrameChain = savedMethodFrame;
    unlinkFromFrame();
}

} // namespace vm
