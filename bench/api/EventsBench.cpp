// Event dispatch: a MouseEvent built and sent through a chain of 12 display objects with 0, 1 or
// 10 listeners on each, against the direct call of the same listener; the per-frame broadcast of
// "enterFrame" to 500 dispatchers. The goals: the builder allocates nothing when nobody listens,
// and the broadcast stays well under a millisecond.
#include "bench/api/ScriptBenchSession.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/script/PlayerApiFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "display/SObject.h"
#include "gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using bench::Session;
using Block = api::PlayerApiFixtureBlock;

constexpr int kChainDepth = 12;
constexpr int kBroadcastDispatchers = 500;

// Display nodes nested kChainDepth deep, each with a Sprite and `listeners` click listeners.
class Chain {
public:
    Chain(Session& session, int listeners) : root_(session.collector.get(), objects_.data(), sizeof objects_)
    {
        auto* model = static_cast<vm::FunctionObject*>(vm::atomPointer(session.definition("skellan.utils::getTimer")));
        vm::ClassClosure* sprite = session.toplevel->playerClass(int32_t(Block::ClassId::Sprite));
        display::SObject* parent = nullptr;
        for (int i = 0; i < kChainDepth; ++i) {
            nodes_.push_back(std::make_unique<display::SObject>());
            display::SObject* node = nodes_.back().get();
            node->parent = parent;
            if (parent)
                parent->firstChild = node;
            vm::Atom argv[1] = {sprite->toAtom()};
            auto* object = static_cast<api::DisplayObject*>(vm::atomPointer(sprite->construct(0, argv)));
            object->bindNode(node);
            objects_[size_t(i)] = object;
            for (int k = 0; k < listeners; ++k)
                object->addEventListener(session.core->internConstantString("click"), bench::QuietFunction::like(model), false, k, false);
            parent = node;
        }
        listener = bench::QuietFunction::like(model);
    }
    ~Chain()
    {
        for (api::DisplayObject* object : objects_)
            object->unbindNode();
    }

    api::DisplayObject* innermost() { return objects_.back(); }
    vm::VMObject* listener = nullptr;

private:
    std::vector<std::unique_ptr<display::SObject>> nodes_;
    // Held only here and by the nodes, which the collector does not see.
    std::array<api::DisplayObject*, kChainDepth> objects_ {};
    gc::GCRoot root_;
};

void BM_MouseEventThroughChain(benchmark::State& state)
{
    Session session;
    Chain chain(session, int(state.range(0)));
    vm::String* click = session.core->internConstantString("click");
    api::EventDispatcherObject::PointerRecord pointer;
    pointer.stageX = 200;
    pointer.stageY = 300;
    const uint64_t allocatedBefore = session.collector->allocatedBytes();
    const int64_t callsBefore = bench::QuietFunction::calls;
    for (auto _ : state)
        benchmark::DoNotOptimize(chain.innermost()->dispatchMouseEvent(click, true, false, pointer));
    state.counters["listener_calls_per_event"] = double(bench::QuietFunction::calls - callsBefore) / double(state.iterations());
    state.counters["bytes_per_event"] = double(session.collector->allocatedBytes() - allocatedBefore) / double(state.iterations());
    state.counters["ns_per_event"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MouseEventThroughChain)->Arg(0)->Arg(1)->Arg(10);

void BM_DirectListenerCall(benchmark::State& state)
{
    Session session;
    Chain chain(session, 0);
    vm::ClassClosure* mouseEvent = session.toplevel->playerClass(int32_t(Block::ClassId::MouseEvent));
    vm::Atom eventArgs[2] = {mouseEvent->toAtom(), session.core->internConstantString("click")->toAtom()};
    const vm::Atom event = mouseEvent->construct(1, eventArgs);
    for (auto _ : state) {
        vm::Atom argv[2] = {vm::kNullObjectAtom, event};
        benchmark::DoNotOptimize(session.toplevel->callValue(chain.listener->toAtom(), 1, argv));
    }
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DirectListenerCall);

void BM_EnterFrameTo500Dispatchers(benchmark::State& state)
{
    Session session;
    auto* model = static_cast<vm::FunctionObject*>(vm::atomPointer(session.definition("skellan.utils::getTimer")));
    vm::ClassClosure* dispatcherClass = session.toplevel->playerClass(int32_t(Block::ClassId::EventDispatcher));
    vm::String* enterFrame = session.core->internConstantString("enterFrame");
    std::array<api::EventDispatcherObject*, kBroadcastDispatchers> dispatchers {};
    gc::GCRoot root(session.collector.get(), dispatchers.data(), sizeof dispatchers);
    for (size_t i = 0; i < dispatchers.size(); ++i) {
        vm::Atom argv[1] = {dispatcherClass->toAtom()};
        auto* dispatcher = static_cast<api::EventDispatcherObject*>(vm::atomPointer(dispatcherClass->construct(0, argv)));
        dispatcher->addEventListener(enterFrame, bench::QuietFunction::like(model), false, 0, false);
        dispatchers[i] = dispatcher;
    }
    for (auto _ : state)
        for (api::EventDispatcherObject* dispatcher : dispatchers)
            dispatcher->dispatchBroadcastEvent(enterFrame);
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnterFrameTo500Dispatchers)->Unit(benchmark::kMicrosecond);

} // namespace
