// getLocal and flush of a 50 KB shared object, beside python3 writing, fsyncing and renaming the
// same bytes: the store's flush should stay within twice the plain write.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "legacy/LegacyContext.h"
#include "legacy/LegacySharedObject.h"
#include "legacy/ScriptObject.h"
#include "platform/host/core/Container.h"
#include "platform/ios/base/PlatformSharedObjectFiles.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectOrigin.h"

namespace {

struct Store {
    Store() : container(platform::host::Container::makeTemporary())
    {
        platform::host::Container::setCurrent(&container);
        origin.url = "app:/movie.swf";
        origin.sandbox = storage::SharedObjectOrigin::Sandbox::application;
        origin.applicationSandbox = &sandbox;
    }
    ~Store() { platform::host::Container::setCurrent(nullptr); }

    // About 50 KB of data: 1000 numbered text members.
    void fill(legacy::LegacySharedObject& object)
    {
        for (int i = 0; i < 1000; ++i) {
            std::string name = "key" + std::to_string(i);
            object.data()->setMemberByName(name.c_str(), context.makeStringFromChars(std::string(40, char('a' + i % 26))));
        }
    }

    platform::host::Container container;
    platform::PlatformSharedObjectFiles files;
    legacy::LegacyContext context{10};
    storage::SharedObjectSandbox sandbox{"com.ravelmoor.bench", "", true};
    storage::SharedObjectOrigin origin;
};

void writeStoredObject(Store& store)
{
    storage::SharedObjectList list(store.files, "skellan.example");
    legacy::LegacySharedObject object(store.context, store.context.newObject());
    list.createLocal(object, store.origin, "state", std::nullopt, false);
    store.fill(object);
    list.flush(object, false, 0);
    list.unregister(object);
}

void BM_GetLocalCold(benchmark::State& state)
{
    Store store;
    writeStoredObject(store);
    for (auto _ : state) {
        // A new player: its own values, nothing registered.
        legacy::LegacyContext context(10);
        storage::SharedObjectList list(store.files, "skellan.example");
        legacy::LegacySharedObject object(context, context.newObject());
        benchmark::DoNotOptimize(list.createLocal(object, store.origin, "state", std::nullopt, false));
        list.unregister(object);
    }
}
BENCHMARK(BM_GetLocalCold)->Unit(benchmark::kMicrosecond);

void BM_GetLocalWarm(benchmark::State& state)
{
    Store store;
    writeStoredObject(store);
    storage::SharedObjectList list(store.files, "skellan.example");
    legacy::LegacySharedObject object(store.context, store.context.newObject());
    list.createLocal(object, store.origin, "state", std::nullopt, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.findLocal(store.origin, "state", std::nullopt, false));
    list.unregister(object);
}
BENCHMARK(BM_GetLocalWarm)->Unit(benchmark::kMicrosecond);

// A registered object holding the 50 KB of data.
struct FilledObject {
    explicit FilledObject(Store& store) : list(store.files, "skellan.example"), object(store.context, store.context.newObject())
    {
        list.createLocal(object, store.origin, "state", std::nullopt, false);
        store.fill(object);
    }
    ~FilledObject() { list.unregister(object); }

    storage::SharedObjectList list;
    legacy::LegacySharedObject object;
};

void BM_FlushChanged(benchmark::State& state)
{
    Store store;
    FilledObject filled(store);
    double counter = 0;
    for (auto _ : state) {
        filled.object.data()->setMemberByName("counter", store.context.makeNumber(++counter));
        benchmark::DoNotOptimize(filled.list.flush(filled.object, false, 0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * filled.list.size(filled.object));
}
BENCHMARK(BM_FlushChanged)->Unit(benchmark::kMicrosecond);

void BM_FlushUnchanged(benchmark::State& state)
{
    Store store;
    FilledObject filled(store);
    filled.list.flush(filled.object, false, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(filled.list.flush(filled.object, false, 0));
}
BENCHMARK(BM_FlushUnchanged)->Unit(benchmark::kMicrosecond);

// The reference: python3 writes the stored file's bytes to a temporary file, fsyncs it and
// renames it over the target, timed inside python3 for a batch of writes.
void BM_PythonWriteFsyncRename(benchmark::State& state)
{
    Store store;
    writeStoredObject(store);
    std::string target = store.container.applicationSupport()
                         + "/com.ravelmoor.bench/Local Store/#SharedObjects/movie.swf/state.sol";
    constexpr int kBatch = 50;
    std::string command = "python3 -c \"import os,sys,time\n"
                          "t=sys.argv[1]; d=open(t,'rb').read(); s=time.perf_counter()\n"
                          "for i in range(" + std::to_string(kBatch) + "):\n"
                          "  f=open(t[:-2]+'xx','wb'); f.write(d); f.flush(); os.fsync(f.fileno()); f.close(); os.rename(t[:-2]+'xx',t)\n"
                          "print(time.perf_counter()-s)\" '" + target + "'";
    for (auto _ : state) {
        std::FILE* pipe = popen(command.c_str(), "r");
        double seconds = 0;
        if (!pipe || std::fscanf(pipe, "%lf", &seconds) != 1) {
            state.SkipWithError("python3 did not run");
            if (pipe)
                pclose(pipe);
            break;
        }
        pclose(pipe);
        state.SetIterationTime(seconds / kBatch);
    }
}
BENCHMARK(BM_PythonWriteFsyncRename)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
