// A movie's debug-information file as loaded, then every lookup the debugger makes of it.
#include "diagnostics/debugger/MovieDebugInfo.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    diag::FileIndexCounter counter;
    diag::MovieDebugInfo info(counter);
    if (!info.load(data, uint32_t(size)))
        return 0;
    for (uint32_t location : info.breakpointList())
        info.clearBreakpoint(location);
    uint32_t found = 0;
    for (uint32_t offset : {0u, 1u, 100u, 0xFFFFFFFFu}) {
        info.lineRecordAt(offset, &found);
        info.lineOffsetNear(offset, true, &found);
        info.lineOffsetNear(offset, false, &found);
        info.registerNamesAt(offset);
        info.isBreakpoint(offset);
    }
    return 0;
}
