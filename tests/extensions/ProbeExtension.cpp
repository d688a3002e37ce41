#include "tests/extensions/ProbeExtension.h"

#include <cstring>

namespace extensions::testing {

Probe& probe()
{
    static Probe state;
    return state;
}

namespace {

ext_value runBody(ext_context context, void*, uint32_t count, ext_value* arguments)
{
    return probe().body ? probe().body(context, count, arguments) : 0;
}

ext_value answerFirst(ext_context, void*, uint32_t, ext_value*)
{
    ext_value result = 0;
    ext_new_int32(1, &result);
    return result;
}

ext_value answerSecond(ext_context, void*, uint32_t, ext_value*)
{
    ext_value result = 0;
    ext_new_int32(2, &result);
    return result;
}

const ext_named_function kFunctions[] = {
    {reinterpret_cast<const uint8_t*>("probe"), nullptr, runBody},
    {reinterpret_cast<const uint8_t*>("twice"), nullptr, answerFirst},
    {reinterpret_cast<const uint8_t*>("twice"), nullptr, answerSecond},
};

void contextInitializer(void*, const uint8_t* type, ext_context context, uint32_t* count,
                        const ext_named_function** functions)
{
    if (std::strcmp(reinterpret_cast<const char*>(type), "init") == 0 && probe().duringInitializer)
        probe().duringInitializer(context);
    if (std::strcmp(reinterpret_cast<const char*>(type), "empty") == 0)
        return;
    *count = 3;
    *functions = kFunctions;
}

void contextFinalizer(ext_context context)
{
    ++probe().finalizerCalls;
    if (probe().duringFinalizer)
        probe().duringFinalizer(context);
}

} // namespace

} // namespace extensions::testing

extern "C" void ProbeExtensionInitializer(void** data, ext_context_initializer* initializer,
                                          ext_context_finalizer* finalizer)
{
    ++extensions::testing::probe().extensionInitializerCalls;
    *data = nullptr;
    *initializer = extensions::testing::contextInitializer;
    *finalizer = extensions::testing::contextFinalizer;
}

extern "C" void ProbeExtensionFinalizer(void*) {}
