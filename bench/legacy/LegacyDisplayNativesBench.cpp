// A colour matrix over 1024 x 1024 opaque pixels through the natives that first-generation
// content calls (a class 1110 filter object applied by BitmapData's method 5 of class 1100)
// against the same filter record applied by the engine directly. Goal: the natives take at most
// 1.05 times the engine's time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "display/ScriptPlayer.h"
#include "gc/GCHeap.h"
#include "gc/HeapPlatform.h"
#include "gc/HeapSettings.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyFilterObjects.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/filters/PlayerFilter.h"
#include "tests/player/core/HeadlessPlayer.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"

namespace {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;

constexpr int kSide = 1024;
const double kMatrix[20] = {0.3, 0.59, 0.11, 0, 0, 0.5, 0.5, 0, 0, 20, 0, -0.5, 1.5, 0, -10, 0, 0, 0, 1, 0};

// A headless player with an empty version 8 movie, its legacy runtime and the objects of the run.
class Session {
public:
    Session()
    {
        gc::platformInitEntryLock();
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        tools::MovieScript::parse("version 8\nstage 100 80\nrate 30\nshowframe\n", writer, compression, error);
        const std::vector<uint8_t> bytes = writer.build(compression);
        display::ScriptPlayer* movie = player.movieForLevel(&player.movieContent().mainList(), 0, false, false);
        movie->pushData(bytes.data(), int32_t(bytes.size()), true);
        movie->streamComplete();
        runtime().actionContextVersion = 8;
        source = bitmap();
        destination = bitmap();
        ScriptObject* values = runtime().newArray(0);
        for (double value : kMatrix)
            values->push(runtime().number(value));
        filter = runtime().newPlainObject();
        call(&legacy::LegacyColorMatrixFilter::dispatch, 0, filter, {LegacyContext::objectAtom(values)}, true);
        area = runtime().newPlainObject();
        for (const char* name : {"x", "y"})
            area->setMemberByName(name, runtime().number(0));
        for (const char* name : {"width", "height"})
            area->setMemberByName(name, runtime().number(kSide));
        at = runtime().newPlainObject();
        for (const char* name : {"x", "y"})
            at->setMemberByName(name, runtime().number(0));
    }

    player::LegacyRuntime& runtime() { return player.movieContent().legacyRuntime(); }

    ScriptAtom call(legacy::NativeFunction native, int32_t method, ScriptObject* self, std::initializer_list<ScriptAtom> arguments,
                    bool construct = false)
    {
        std::vector<ScriptAtom> values(arguments);
        LegacyNativeCall record;
        record.player = &runtime();
        record.host = &runtime();
        record.thisObject = self;
        record.arguments = values.data();
        record.argumentCount = static_cast<int>(values.size());
        record.construct = construct;
        record.word = method;
        native(record);
        return record.result;
    }

    ScriptObject* bitmap()
    {
        ScriptObject* made = runtime().newPlainObject();
        call(&legacy::LegacyBitmapData::dispatch, 0, made,
             {runtime().number(kSide), runtime().number(kSide), ScriptAtom::makeBool(false), runtime().number(0xFF336699)}, true);
        return made;
    }
    static render::PlayerBitmapData& pixels(ScriptObject* object)
    {
        return *static_cast<render::PlayerBitmapData*>(object->aux().nativeData);
    }

    player::ASyncManager manager;
    player::testing::HeadlessPlayer player{manager, nullptr};
    ScriptObject* source = nullptr;
    ScriptObject* destination = nullptr;
    ScriptObject* filter = nullptr;
    ScriptObject* area = nullptr;
    ScriptObject* at = nullptr;
};

void BM_ColorMatrixThroughTheNatives(benchmark::State& state)
{
    Session session;
    const ScriptAtom arguments[] = {LegacyContext::objectAtom(session.source), LegacyContext::objectAtom(session.area),
                                    LegacyContext::objectAtom(session.at), LegacyContext::objectAtom(session.filter)};
    for (auto _ : state) {
        const ScriptAtom result = session.call(&legacy::LegacyBitmapData::dispatch, 5, session.destination,
                                               {arguments[0], arguments[1], arguments[2], arguments[3]});
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ColorMatrixThroughTheNatives)->Unit(benchmark::kMillisecond);

void BM_ColorMatrixByTheEngine(benchmark::State& state)
{
    Session session;
    render::PlayerFilter* filter = legacy::LegacyFilterObjects::filterOf(session.filter);
    render::PlayerBitmapData& source = Session::pixels(session.source);
    render::PlayerBitmapData& destination = Session::pixels(session.destination);
    const display::SRECT whole{0, kSide, 0, kSide};
    const render::RasterServices& raster = session.player.bitmapDataServices().raster;
    for (auto _ : state) {
        const bool applied = filter->apply(source.surface(), whole, destination.surface(), whole, whole, render::PlayerFilter::Scale{}, &raster);
        destination.invalidate(whole, true);
        benchmark::DoNotOptimize(applied);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ColorMatrixByTheEngine)->Unit(benchmark::kMillisecond);

}  // namespace
