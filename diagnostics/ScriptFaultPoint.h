#pragma once

#include "legacy/ScriptAtom.h"

namespace diag {

// What the fault point reads of the player and its debugger session, and what it can do.
class ScriptFaultHost {
public:
    virtual ~ScriptFaultHost() = default;
    virtual bool debuggerConnected() const = 0;
    virtual bool haltPending() const = 0;
    virtual bool runsScriptVm() const = 0;
    virtual bool doActionsThreaded() const = 0;
    virtual bool legacyGlobalBuilt() const = 0;
    virtual bool onDoActionsThread() const = 0;
    virtual bool evaluatingRequest() const = 0;
    virtual bool halted() const = 0;
    // Clears the player's four pending action lists.
    virtual void discardPendingActions() = 0;
    // Stops the script thread for the debugger.
    virtual void halt(legacy::ScriptAtom value) = 0;
};

// Where first-generation script paths go when a call faults or the debugger wants a stop:
// without a debugger the pending actions are dropped and the player runs on; with one the
// script thread halts where it safely can.
void handleScriptFault(ScriptFaultHost& host, legacy::ScriptAtom value);

}  // namespace diag
