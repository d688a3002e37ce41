// Pixels and drawing from script against the engine underneath: getPixel32 and setPixel32 over a
// 512 x 512 bitmap called as a script calls them, against the bitmap's own accessors; a frame of
// 1,000 Graphics lineTo calls from script, against appending the same points to a path buffer.
#include "bench/api/ScriptBenchSession.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/display/DisplayObject.h"

#include "PlayerApiFixtureBlock.h"

#include "display/GraphicsPathData.h"
#include "display/SObject.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/render/ShapeBuilder.h"
#include "gc/GCRoot.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "vm/objects/ClassClosure.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using bench::Session;
using Block = api::PlayerApiFixtureBlock;

constexpr int32_t kSide = 512;
constexpr int kCommandsPerFrame = 1000;

vm::Atom construct(Session& session, uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = session.toplevel->playerClass(int32_t(classId));
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return type->construct(int32_t(arguments.size()), argv.data());
}

// A method of a script object looked up once, called as compiled script calls it.
struct ScriptMethod {
    ScriptMethod(Session& session, vm::Atom object, const char* name)
        : session(session), object(object), method(session.toplevel->getPublicProperty(object, session.core->internConstantString(name)))
    {
    }
    vm::Atom operator()(std::initializer_list<vm::Atom> arguments)
    {
        std::array<vm::Atom, 4> argv {object};
        std::copy(arguments.begin(), arguments.end(), argv.begin() + 1);
        return session.toplevel->callValue(method, int32_t(arguments.size()), argv.data());
    }
    Session& session;
    vm::Atom object;
    vm::Atom method;
};

struct Bitmap512 {
    Bitmap512() : root(session.collector.get(), held.data(), sizeof held)
    {
        held[0] = construct(session, Block::ClassId::BitmapData, {vm::integerAtom(kSide), vm::integerAtom(kSide)});
    }
    api::BitmapDataObject* object() const { return static_cast<api::BitmapDataObject*>(vm::atomPointer(held[0])); }

    Session session;
    std::array<vm::Atom, 2> held {};
    gc::GCRoot root;
};

void BM_ScriptGetAndSetPixel32(benchmark::State& state)
{
    Bitmap512 bitmap;
    ScriptMethod get(bitmap.session, bitmap.held[0], "getPixel32");
    ScriptMethod set(bitmap.session, bitmap.held[0], "setPixel32");
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                const vm::Atom pixel = get({vm::integerAtom(x), vm::integerAtom(y)});
                set({vm::integerAtom(x), vm::integerAtom(y), pixel});
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ScriptGetAndSetPixel32)->Unit(benchmark::kMillisecond);

void BM_EngineGetAndSetPixel32(benchmark::State& state)
{
    Bitmap512 bitmap;
    render::PlayerBitmapData& pixels = *bitmap.object()->bitmap();
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x)
                pixels.setPixel32(x, y, pixels.getPixel32(x, y));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_EngineGetAndSetPixel32)->Unit(benchmark::kMillisecond);

void BM_ScriptGraphicsFrame(benchmark::State& state)
{
    Session session;
    std::array<vm::Atom, 2> held {};
    gc::GCRoot root(session.collector.get(), held.data(), sizeof held);
    held[0] = construct(session, Block::ClassId::Shape, {});
    held[1] = session.toplevel->getPublicProperty(held[0], session.core->internConstantString("graphics"));
    ScriptMethod clear(session, held[1], "clear");
    ScriptMethod lineTo(session, held[1], "lineTo");
    for (auto _ : state) {
        clear({});
        for (int i = 0; i < kCommandsPerFrame; ++i)
            lineTo({session.core->doubleToAtom(i % 300), session.core->doubleToAtom(i / 300)});
    }
    const display::SObject* node = static_cast<api::DisplayObject*>(vm::atomPointer(held[0]))->node();
    if (!node || !node->aux().graphics || node->aux().graphics->count != kCommandsPerFrame)
        state.SkipWithError("the shape's drawing did not take the commands");
    state.SetItemsProcessed(state.iterations() * kCommandsPerFrame);
}
BENCHMARK(BM_ScriptGraphicsFrame)->Unit(benchmark::kMicrosecond);

void BM_PathDataFrame(benchmark::State& state)
{
    display::GraphicsPathData data(nullptr);
    for (auto _ : state) {
        data.clear();
        for (int i = 0; i < kCommandsPerFrame; ++i) {
            display::PathRange range;
            *data.appendCommands(1, range) = display::GraphicsPathData::LineTo;
            float* point = data.appendCoordinates(2, range);
            point[0] = float(i % 300 * 20);
            point[1] = float(i / 300 * 20);
        }
        benchmark::DoNotOptimize(data.coordinates());
    }
    state.SetItemsProcessed(state.iterations() * kCommandsPerFrame);
}
BENCHMARK(BM_PathDataFrame)->Unit(benchmark::kMicrosecond);

} // namespace
