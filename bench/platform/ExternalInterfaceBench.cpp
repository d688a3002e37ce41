// A call through ExternalInterface to a host function of the script container with five
// arguments: the JavaScript expression, the XML request, the container's reading of it and the
// reading back of its answer. The goal is 1/300 of a 60 Hz frame, 55.6 us.
#include "bench/api/ScriptBenchSession.h"

#include "PlayerApiFixtureBlock.h"

#include "platform/host/core/ScriptContainer.h"

#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void BM_ExternalInterfaceCallFiveArguments(benchmark::State& state)
{
    platform::host::ScriptContainer container([](const std::string&) {});
    int64_t answered = 0;
    container.define("room.enter", [&](const std::vector<std::string>& arguments) {
        answered += int64_t(arguments.size());
        return std::string("<object><property id=\"ok\"><true/></property><property id=\"count\"><number>3</number></property></object>");
    });
    platform::host::ScriptContainer::setCurrent(&container);
    {
        bench::Session session(false);
        player::PlayerToplevel* toplevel = session.toplevel;
        vm::VMCore* core = session.core.get();
        vm::ClassClosure* external = toplevel->playerClass(api::PlayerApiFixtureBlock::ClassId::ExternalInterface);
        const vm::Atom call = toplevel->getPublicProperty(external->toAtom(), core->internConstantString("call"));
        vm::ArrayObject* items = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
        for (int32_t i = 0; i < 3; ++i) {
            const vm::Atom item = core->intToAtom(i);
            items->push(&item, 1);
        }
        vm::Atom argv[7] = {external->toAtom(),
                            core->internConstantString("room.enter")->toAtom(),
                            core->internConstantString("Hall \"east\"")->toAtom(),
                            core->doubleToAtom(12.5),
                            vm::kTrueAtom,
                            vm::kNullObjectAtom,
                            items->toAtom()};
        for (auto _ : state)
            benchmark::DoNotOptimize(toplevel->callValue(call, 6, argv));
    }
    platform::host::ScriptContainer::setCurrent(nullptr);
    state.counters["arguments"] = double(answered) / double(state.iterations());
}
BENCHMARK(BM_ExternalInterfaceCallFiveArguments)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
