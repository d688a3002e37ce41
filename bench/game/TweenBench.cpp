// The tweening engine's frame: 1,000 QuickTweens of two properties each on plain objects, rendered
// frame after frame by calling the engine's ENTER_FRAME handler; against a C++ loop writing the same
// values through the VM's property-set helper. The goal is a tween render within 3 of those
// loops' writes, and no allocation per frame for tweens without UPDATE listeners.
#include "bench/api/ScriptBenchSession.h"

#include "GameBlock.h"
#include "game/ScriptCalls.h"
#include "game/ShippedBlocks.h"


#include "vm/abc/AbcParser.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/VTable.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using bench::Session;

constexpr int kTweens = 1000;
constexpr int kFrames = 600;
constexpr uint64_t kFrameNanoseconds = 1000000000 / 60;
// Long enough to run through every measured frame.
constexpr double kDuration = 20;

class GameSession : public Session {
public:
    GameSession()
    {
        game::ShippedBlocks::registerAll();
        core->handleAbcBlock(game::GameBlock::stub, 24, &movie, false);
    }
    ~GameSession() { vm::AbcParser::setDigestTable(nullptr); }

    vm::Atom plainObject()
    {
        auto* type = static_cast<vm::ClassClosure*>(vm::atomPointer(definition("Object")));
        vm::Atom argv[1] = {type->toAtom()};
        return type->construct(0, argv);
    }
    // Objects with x and y, each with a QuickTween to new values; the tweens' registry keeps them.
    std::vector<vm::Atom> tweenedObjects()
    {
        const vm::Atom quick = definition("com.glidekit.QuickTween");
        const vm::Atom to = toplevel->getPublicProperty(quick, core->internConstantString("to"));
        std::vector<vm::Atom> targets;
        for (int i = 0; i < kTweens; ++i) {
            const vm::Atom target = plainObject();
            set(target, "x", core->intToAtom(0));
            set(target, "y", core->intToAtom(0));
            const vm::Atom vars = plainObject();
            set(vars, "x", core->intToAtom(100 + i));
            set(vars, "y", core->intToAtom(50));
            set(vars, "overwrite", core->intToAtom(0));
            vm::Atom argv[4] = {quick, target, core->doubleToAtom(kDuration), vars};
            toplevel->callValue(to, 3, argv);
            targets.push_back(target);
        }
        return targets;
    }
    void set(vm::Atom object, const char* name, vm::Atom value)
    {
        toplevel->setPublicProperty(object, core->internConstantString(name), value);
    }
};

void BM_QuickTweenFrame(benchmark::State& state)
{
    GameSession session;
    session.tweenedObjects();
    const vm::Atom quick = session.definition("com.glidekit.QuickTween");
    auto* type = static_cast<vm::VMObject*>(vm::atomPointer(quick));
    vm::MethodEnv* updateAll = type->vtable()->methodAt(game::ScriptCalls::slotNamed(type, "updateAll"));
    uint64_t allocated = 0;
    for (auto _ : state) {
        session.clock.advance(kFrameNanoseconds);
        const uint64_t before = session.collector->allocatedBytes();
        vm::Atom argv[2] = {quick, vm::kNullObjectAtom};
        updateAll->invoke(1, argv);
        allocated += session.collector->allocatedBytes() - before;
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
    state.counters["ns_per_tween_render"] =
        benchmark::Counter(double(state.iterations() * kTweens), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_frame"] = double(allocated) / double(state.iterations());
}
BENCHMARK(BM_QuickTweenFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// What a render must do at the least: a multiply-add and a property write per property.
void BM_PropertyWritesOfOneTweenRender(benchmark::State& state)
{
    GameSession session;
    // The same objects as the tweens': the engine never runs here, the loop writes instead.
    const std::vector<vm::Atom> targets = session.tweenedObjects();
    vm::String* x = session.core->internConstantString("x");
    vm::String* y = session.core->internConstantString("y");
    double ratio = 0;
    for (auto _ : state) {
        ratio += 1.0 / kFrames;
        for (int i = 0; i < kTweens; ++i) {
            session.toplevel->setPublicProperty(targets[i], x, session.core->doubleToAtom(0 + ratio * (100 + i)));
            session.toplevel->setPublicProperty(targets[i], y, session.core->doubleToAtom(0 + ratio * 50));
        }
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
    state.counters["ns_per_render"] =
        benchmark::Counter(double(state.iterations() * kTweens), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PropertyWritesOfOneTweenRender)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
