#include "vm/core/TryFrame.h"


namespace vm {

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
