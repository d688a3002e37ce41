#pragma once

#include <cstdint>

namespace vm {
class VMObject;
}

namespace api {

// The natives of skellan.profiler.
class SkellanProfilerScript {
public:
    // Outlines of the redrawn regions in the colour, always opaque.
    static void showRedrawRegions(vm::VMObject* global, bool on, uint32_t color);
    static void profile(vm::VMObject* global, bool on);
};

} // namespace api
