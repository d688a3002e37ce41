// 1,000 path segments (lines and curves, alternating) drawn into a clip through the drawing natives
// that first-generation content calls (class 901, values converted from script arguments) against
// the same path drawn into a Shape through the script Graphics natives. Goal: the first-generation
// natives take at most 1.2 times the script natives' time.
#include "bench/api/ScriptBenchSession.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/display/GraphicsObject.h"
#include "display/DisplayList.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "tools/moviewriter/MovieScript.h"
#include "tools/moviewriter/MovieWriter.h"
#include "vm/objects/ClassClosure.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;

constexpr int kSegments = 1000;

// The path's points in pixels: a zigzag of lines and curves.
double pointX(int i) { return (i % 50) * 3.5; }
double pointY(int i) { return (i / 50) * 4.25 + (i % 2) * 2; }

// The script session's player also plays a version 8 movie with one empty clip.
class Drawing {
public:
    Drawing()
    {
        tools::MovieWriter writer;
        auto compression = tools::MovieWriter::Compression::None;
        std::string error;
        tools::MovieScript::parse("version 8\nstage 100 80\nrate 30\nsprite pad\n  showframe\nend\n"
                                  "place pad 1 name \"pad\" at 0 0\nshowframe\n",
                                  writer, compression, error);
        bytes = writer.build(compression);
        display::ScriptPlayer* movie = session.player->movieForLevel(&session.player->movieContent().mainList(), 0, false, false);
        movie->pushData(bytes.data(), int32_t(bytes.size()), true);
        movie->streamComplete();
        runtime().actionContextVersion = 8;
        clip = runtime().clipObject(session.player->levels->displayObject()->firstChild);

        vm::ClassClosure* shapes = session.toplevel->playerClass(int32_t(api::PlayerApiFixtureBlock::ClassId::Shape));
        vm::Atom argv[1] = {shapes->toAtom()};
        shape = shapes->construct(0, argv);
        const vm::Atom value = session.toplevel->getPublicProperty(shape, session.core->internConstantString("graphics"));
        graphics = static_cast<api::GraphicsObject*>(vm::atomPointer(value));
    }

    player::LegacyRuntime& runtime() { return session.player->movieContent().legacyRuntime(); }

    // A call of the drawing class as content makes it: its arguments are script values already.
    struct Call {
        int32_t method;
        ScriptAtom values[4];
        int count = 0;
    };
    void add(int32_t method, std::initializer_list<double> numbers)
    {
        Call& call = calls.emplace_back(Call{method, {}});
        for (double number : numbers)
            call.values[call.count++] = runtime().number(number);
    }
    void run()
    {
        for (Call& call : calls) {
            LegacyNativeCall record;
            record.player = &runtime();
            record.host = &runtime();
            record.thisObject = clip;
            record.arguments = call.values;
            record.argumentCount = call.count;
            record.word = call.method;
            legacy::LegacyDrawing::dispatch(record);
        }
    }

    bench::Session session;
    std::vector<uint8_t> bytes;
    ScriptObject* clip = nullptr;
    std::vector<Call> calls;
    vm::Atom shape = 0;
    api::GraphicsObject* graphics = nullptr;
};

void BM_PathThroughFirstGenerationNatives(benchmark::State& state)
{
    Drawing drawing;
    drawing.add(8, {});
    drawing.add(6, {1, 0x336699, 100});
    drawing.add(3, {0, 0});
    for (int i = 1; i <= kSegments; ++i) {
        if (i % 2)
            drawing.add(4, {pointX(i), pointY(i)});
        else
            drawing.add(5, {pointX(i) - 1, pointY(i) + 1, pointX(i), pointY(i)});
    }
    for (auto _ : state)
        drawing.run();
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_PathThroughFirstGenerationNatives)->Unit(benchmark::kMicrosecond);

void BM_PathThroughScriptGraphicsNatives(benchmark::State& state)
{
    Drawing drawing;
    api::GraphicsObject& graphics = *drawing.graphics;
    for (auto _ : state) {
        graphics.clear();
        graphics.lineStyle(1, 0x336699, 1, false, nullptr, nullptr, nullptr, 3);
        graphics.moveTo(0, 0);
        for (int i = 1; i <= kSegments; ++i) {
            if (i % 2)
                graphics.lineTo(pointX(i), pointY(i));
            else
                graphics.curveTo(pointX(i) - 1, pointY(i) + 1, pointX(i), pointY(i));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}
BENCHMARK(BM_PathThroughScriptGraphicsNatives)->Unit(benchmark::kMicrosecond);

}  // namespace
