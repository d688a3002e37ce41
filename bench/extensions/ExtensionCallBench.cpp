// An empty three-argument extension function called through a context (the bracket, the handle
// set and the result check) against a direct call, and a status event from post to delivery.

#include "extensions/ExtensionContextObject.h"
#include "extensions/ExtensionHost.h"
#include "extensions/ExtensionRegistry.h"
#include "extensions/ScriptValueHost.h"
#include "extensions/StaticExtensionTable.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

namespace {

ext_value emptyFunction(ext_context, void*, uint32_t, ext_value*)
{
    return 0;
}

const ext_named_function kFunctions[] = {{reinterpret_cast<const uint8_t*>("empty"), nullptr, emptyFunction}};

void contextInitializer(void*, const uint8_t*, ext_context, uint32_t* count, const ext_named_function** functions)
{
    *count = 1;
    *functions = kFunctions;
}

// Plain values only: the calls below hand no heap values to the extension.
class BenchValues final : public extensions::ScriptValueHost
{
public:
    double doubleValue(vm::Atom) override { return 0; }
    vm::Atom newDouble(double) override { return vm::kUndefinedAtom; }
    bool isString(vm::Atom) override { return false; }
    std::string stringToUtf8(vm::Atom) override { return {}; }
    Outcome newString(const char*, size_t, vm::Atom&) override { return Outcome::Exception; }
    ArrayKind arrayKind(extensions::ExtensionContextObject&, vm::Atom, bool&) override { return ArrayKind::None; }
    Outcome arrayLength(extensions::ExtensionContextObject&, vm::Atom, uint32_t&) override { return Outcome::Exception; }
    Outcome arrayElement(extensions::ExtensionContextObject&, vm::Atom, uint32_t, vm::Atom&) override
    {
        return Outcome::Exception;
    }
    BitmapCheck checkBitmap(extensions::ExtensionContextObject&, vm::Atom) override { return BitmapCheck::NotBitmap; }
    bool lockBitmap(vm::Atom, extensions::LockedPixels&) override { return false; }
    void unlockBitmap(vm::Atom) override {}
    bool postToMainThread(std::function<void()> work) override
    {
        queue.push_back(std::move(work));
        return true;
    }
    void dispatchStatus(extensions::ExtensionContextObject&, const std::string&, const std::string&) override
    {
        ++delivered;
    }

    std::deque<std::function<void()>> queue;
    int64_t delivered = 0;
};

struct Setup
{
    Setup() : registry(extensions::kStaticExtensionTable, false), host(registry, values)
    {
        registry.registerExtension("bench.empty", "/bench", false, "", "BenchExtensionInitializer", "");
        std::string id = "bench.empty";
        host.createExtensionContext({}, &id, nullptr, context);
    }
    BenchValues values;
    extensions::ExtensionRegistry registry;
    extensions::ExtensionHost host;
    std::unique_ptr<extensions::ExtensionContextObject> context;
};

void BM_ContextCall(benchmark::State& state)
{
    Setup setup;
    const vm::Atom arguments[] = {vm::integerAtom(1), vm::kTrueAtom, vm::kUndefinedAtom};
    const std::string name = "empty";
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.context->call(name, arguments, 3));
}
BENCHMARK(BM_ContextCall);

void BM_DirectCall(benchmark::State& state)
{
    ext_value arguments[] = {vm::integerAtom(1), vm::kTrueAtom, vm::kUndefinedAtom};
    ext_function function = emptyFunction;
    benchmark::DoNotOptimize(function);
    for (auto _ : state)
        benchmark::DoNotOptimize(function(nullptr, nullptr, 3, arguments));
}
BENCHMARK(BM_DirectCall);

// One post and its delivery in the next frame's message pass.
void BM_StatusPostToDelivery(benchmark::State& state)
{
    Setup setup;
    ext_context handle = setup.context->handle();
    for (auto _ : state) {
        ext_dispatch_status_async(handle, reinterpret_cast<const uint8_t*>("ad.loaded"),
                                  reinterpret_cast<const uint8_t*>("status"));
        setup.values.queue.front()();
        setup.values.queue.pop_front();
    }
    state.counters["delivered"] = double(setup.values.delivered);
}
BENCHMARK(BM_StatusPostToDelivery);

} // namespace

extern "C" void BenchExtensionInitializer(void** data, ext_context_initializer* initializer,
                                          ext_context_finalizer* finalizer)
{
    *data = nullptr;
    *initializer = contextInitializer;
    *finalizer = nullptr;
}

BENCHMARK_MAIN();
