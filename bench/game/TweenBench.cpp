// The tweening engine's frame: 1,000 QuickTweens of two properties each, on plain objects and on
// Sprites, rendered frame after frame by calling the engine's ENTER_FRAME handler; against a C++
// loop writing the same values to the same objects through the VM's property-set helper. The goal
// is a tween render within 3 of those loops' writes, and no allocation per frame for tweens without
// UPDATE listeners. Both count the collector's allocations over further frames after the timed ones,
// so that the counting costs the timing nothing.
#include "bench/api/ScriptBenchSession.h"

#include "GameBlock.h"
#include "game/ScriptCalls.h"
#include "game/ShippedBlocks.h"

#include "gc/DiagnosticsHooks.h"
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
constexpr int kCountedFrames = 60;
constexpr uint64_t kFrameNanoseconds = 1000000000 / 60;
// Long enough to run through every measured frame.
constexpr double kDuration = 20;

// Counts the collector's allocations while it is switched on.
class AllocationCounter final : public gc::AllocationProfiler {
public:
    explicit AllocationCounter(gc::GC* collector) : collector_(collector) { collector_->setAllocationProfiler(this); }
    ~AllocationCounter() override { collector_->setAllocationProfiler(nullptr); }

    void on() { collector_->heap()->setProfilerHooksOn(true); }
    void off() { collector_->heap()->setProfilerHooksOn(false); }
    void recordAllocation(const void*, uint64_t size) override
    {
        ++count;
        bytes += size;
    }
    void recordRelease(const void*, uint64_t) override {}
    void recordFree(const void*, uint64_t) override {}
    void reportNewObject(const void*) override {}

    uint64_t count = 0;
    uint64_t bytes = 0;

private:
    gc::GC* collector_;
};

enum class Targets { PlainObjects, Sprites };

class GameSession : public Session {
public:
    GameSession()
    {
        game::ShippedBlocks::registerAll();
        core->handleAbcBlock(game::GameBlock::stub, 24, &movie, false);
    }
    ~GameSession() { vm::AbcParser::setDigestTable(nullptr); }

    vm::Atom construct(const char* className)
    {
        auto* type = static_cast<vm::ClassClosure*>(vm::atomPointer(definition(className)));
        vm::Atom argv[1] = {type->toAtom()};
        return type->construct(0, argv);
    }
    // Objects with x and y at 0, each with a QuickTween to new values; the tweens' registry keeps them.
    std::vector<vm::Atom> tweenedObjects(Targets kind)
    {
        const vm::Atom quick = definition("com.glidekit.QuickTween");
        const vm::Atom to = toplevel->getPublicProperty(quick, core->internConstantString("to"));
        std::vector<vm::Atom> targets;
        for (int i = 0; i < kTweens; ++i) {
            const vm::Atom target = construct(kind == Targets::Sprites ? "skellan.display.Sprite" : "Object");
            set(target, "x", core->intToAtom(0));
            set(target, "y", core->intToAtom(0));
            const vm::Atom vars = construct("Object");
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

// The frames run once timed, then counted.
template <typename Frame>
void runFrames(benchmark::State& state, gc::GC* collector, Frame frame, const char* timeName)
{
    for (auto _ : state)
        frame();
    AllocationCounter allocations(collector);
    allocations.on();
    for (int i = 0; i < kCountedFrames; ++i)
        frame();
    allocations.off();
    state.SetItemsProcessed(state.iterations() * kTweens);
    state.counters[timeName] =
        benchmark::Counter(double(state.iterations() * kTweens), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_frame"] = double(allocations.count) / kCountedFrames;
    state.counters["bytes_per_frame"] = double(allocations.bytes) / kCountedFrames;
}

void BM_QuickTweenFrame(benchmark::State& state, Targets kind)
{
    GameSession session;
    session.tweenedObjects(kind);
    const vm::Atom quick = session.definition("com.glidekit.QuickTween");
    auto* type = static_cast<vm::VMObject*>(vm::atomPointer(quick));
    vm::MethodEnv* updateAll = type->vtable()->methodAt(game::ScriptCalls::slotNamed(type, "updateAll"));
    runFrames(
        state, session.collector.get(),
        [&] {
            session.clock.advance(kFrameNanoseconds);
            vm::Atom argv[2] = {quick, vm::kNullObjectAtom};
            updateAll->invoke(1, argv);
        },
        "ns_per_tween_render");
}
BENCHMARK_CAPTURE(BM_QuickTweenFrame, plain_objects, Targets::PlainObjects)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QuickTweenFrame, sprites, Targets::Sprites)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

// What a render must do at the least: a multiply-add and a property write per property.
void BM_PropertyWritesOfOneTweenRender(benchmark::State& state, Targets kind)
{
    GameSession session;
    // The same objects as the tweens': the engine never runs here, the loop writes instead.
    const std::vector<vm::Atom> targets = session.tweenedObjects(kind);
    vm::String* x = session.core->internConstantString("x");
    vm::String* y = session.core->internConstantString("y");
    double ratio = 0;
    runFrames(
        state, session.collector.get(),
        [&] {
            ratio += 1.0 / (kFrames + kCountedFrames);
            for (int i = 0; i < kTweens; ++i) {
                session.toplevel->setPublicProperty(targets[i], x, session.core->doubleToAtom(0 + ratio * (100 + i)));
                session.toplevel->setPublicProperty(targets[i], y, session.core->doubleToAtom(0 + ratio * 50));
            }
        },
        "ns_per_render");
}
BENCHMARK_CAPTURE(BM_PropertyWritesOfOneTweenRender, plain_objects, Targets::PlainObjects)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PropertyWritesOfOneTweenRender, sprites, Targets::Sprites)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
