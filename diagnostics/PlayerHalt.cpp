#include "diagnostics/PlayerHalt.h"

namespace diag {

void requestHalt(PlayerHaltHost& host)
{
    host.setHaltPending(true);
}

void waitWhileHalted(PlayerHaltHost& host)
{
    if (host.doActionsThreaded())
        host.serviceViewsWhileHalted();
    host.waitForResume(0);
}

void resumeFromHalt(PlayerHaltHost& host, bool value)
{
    host.setHaltPending(false);
    if (host.halted() && host.hasDoActionsManager())
        host.resume(!value, 0);
}

}  // namespace diag
