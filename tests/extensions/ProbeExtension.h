#pragma once

// The test.probe extension: its functions run the body a test sets, so a test can call any part
// of the C interface from inside a real extension call.

#include "extensions/ExtensionApi.h"

#include <functional>

namespace extensions::testing {

struct Probe
{
    // Run by the function "probe"; "first" and "second" are registered under the name "twice".
    std::function<ext_value(ext_context, uint32_t, ext_value*)> body;
    // Run inside the context initializer (type "init") and finalizer.
    std::function<void(ext_context)> duringInitializer;
    std::function<void(ext_context)> duringFinalizer;
    int finalizerCalls = 0;
    int extensionInitializerCalls = 0;
};

Probe& probe();

} // namespace extensions::testing
