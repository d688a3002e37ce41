#include "diagnostics/ScriptFaultPoint.h"

namespace diag {

void handleScriptFault(ScriptFaultHost& host, legacy::ScriptAtom value)
{
    bool connected = host.debuggerConnected();
    bool haltPending = host.haltPending();
    if (!connected && !haltPending) {
        host.discardPendingActions();
        return;
    }
    // Halting is unsafe here: the VM stops on its own, nobody could resume us, or we would
    // stop the very thread that serves the debugger.
    bool cannotHalt = (connected && haltPending && host.runsScriptVm()) || !host.doActionsThreaded() ||
                      host.legacyGlobalBuilt() || host.onDoActionsThread() || host.evaluatingRequest();
    if (cannotHalt) {
        host.discardPendingActions();
        return;
    }
    if (!host.halted())
        host.halt(value);
}

}  // namespace diag
