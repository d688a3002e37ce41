#pragma once

#include "diagnostics/ScriptFaultPoint.h"

namespace diag {

// The parts of the player that stopping and resuming its script thread for the debugger uses,
// beyond what the fault point reads.
class PlayerHaltHost : public ScriptFaultHost {
public:
    virtual void setHaltPending(bool pending) = 0;
    virtual bool hasDoActionsManager() const = 0;
    // Each display list with a native view gives the view its halt-time service call.
    virtual void serviceViewsWhileHalted() = 0;
    // Blocks the script thread until the debugger resumes it.
    virtual void waitForResume(int token) = 0;
    virtual void resume(bool stepping, int token) = 0;
};

// The next script-VM method entry halts.
void requestHalt(PlayerHaltHost& host);
// Halts the script thread until resumed; a threaded player keeps its views served meanwhile.
void waitWhileHalted(PlayerHaltHost& host);
// Clears the pending halt and lets a halted script thread run on.
void resumeFromHalt(PlayerHaltHost& host, bool value);

}  // namespace diag
