// gotoAndStop across the twenty labels of a 200-frame clip through the MovieClip natives (label
// lookup in the clip's scene, then the seek and the frame work it leaves) against seeking the same
// frames on the clip's timeline directly; a frame of 300 clips, each with a script on every frame,
// against the same frame step without scripts.
#include "bench/api/ScriptBenchSession.h"
#include "tests/api/natives/movie_clip/BoundMovie.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/movie_clip/MovieClipObject.h"
#include "display/ScriptThread.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLabelledFrames = 200;
constexpr int kLabelEvery = 10;

std::string labelledMovie()
{
    std::string description = "version 25\nstage 100 100\nrate 24\nattributes script3\n";
    for (int frame = 0; frame < kLabelledFrames; ++frame) {
        if (frame % kLabelEvery == 0)
            description += "label l" + std::to_string(frame / kLabelEvery) + "\n";
        description += "showframe\n";
    }
    return description;
}

// A MovieClip bound to the main timeline of the labelled movie.
struct LabelledClip {
    LabelledClip()
    {
        vm::ClassClosure* type = session.toplevel->playerClass(int32_t(api::PlayerApiFixtureBlock::ClassId::MovieClip));
        vm::Atom argv[1] = {type->toAtom()};
        clip = static_cast<api::MovieClipObject*>(vm::atomPointer(type->construct(0, argv)));
        movie.load(session.core.get(), labelledMovie().c_str(), clip);
    }
    ~LabelledClip() { movie.unload(); }

    bench::Session session;
    api::MovieClipObject* clip = nullptr;
    api::testing::BoundMovie movie;
};

void BM_GotoAndStopAcrossLabels(benchmark::State& state)
{
    LabelledClip bound;
    std::vector<vm::Atom> labels;
    for (int i = 0; i < kLabelledFrames / kLabelEvery; ++i) {
        std::string name = "l";
        name += std::to_string(i);
        labels.push_back(bound.session.core->internStringLatin1(name.c_str())->toAtom());
    }
    for (auto _ : state) {
        for (vm::Atom label : labels)
            bound.clip->gotoAndStop(label, nullptr);
        benchmark::DoNotOptimize(bound.clip->get_currentFrame());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(labels.size()));
}
BENCHMARK(BM_GotoAndStopAcrossLabels)->Unit(benchmark::kMicrosecond);

void BM_SeekTheSameFramesDirectly(benchmark::State& state)
{
    LabelledClip bound;
    display::ScriptThread& timeline = bound.movie.timeline();
    for (auto _ : state) {
        for (int frame = 0; frame < kLabelledFrames; frame += kLabelEvery)
            timeline.gotoFrame(frame);
        benchmark::DoNotOptimize(timeline.currentFrame());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kLabelledFrames / kLabelEvery));
}
BENCHMARK(BM_SeekTheSameFramesDirectly)->Unit(benchmark::kMicrosecond);

constexpr int kClips = 300;
const char* const kTwoFrameMovie = "version 25\nstage 100 100\nrate 24\nattributes script3\nshowframe\nshowframe\n";

// kClips playing MovieClips, each on a two-frame timeline of its own, with or without a quiet
// script on both frames.
struct PlayingClips {
    explicit PlayingClips(bool withScripts)
    {
        vm::ClassClosure* type = session.toplevel->playerClass(int32_t(api::PlayerApiFixtureBlock::ClassId::MovieClip));
        auto* model = static_cast<vm::FunctionObject*>(vm::atomPointer(session.definition("skellan.utils::getTimer")));
        for (int i = 0; i < kClips; ++i) {
            vm::Atom argv[1] = {type->toAtom()};
            auto* clip = static_cast<api::MovieClipObject*>(vm::atomPointer(type->construct(0, argv)));
            movies.push_back(std::make_unique<api::testing::BoundMovie>());
            movies.back()->load(session.core.get(), kTwoFrameMovie, clip);
            if (withScripts) {
                vm::Atom pairs[4] = {vm::integerAtom(0), bench::QuietFunction::like(model)->toAtom(), vm::integerAtom(1),
                                     bench::QuietFunction::like(model)->toAtom()};
                clip->addFrameScript(pairs, 4);
            }
            clip->play();
        }
        session.core->executeQueued({});
    }
    ~PlayingClips()
    {
        for (auto& movie : movies)
            movie->unload();
    }

    // Every timeline one frame on, then the frame scripts that queued.
    void step()
    {
        for (auto& movie : movies)
            movie->timeline().advance(1, false);
        session.core->executeQueued({});
    }

    bench::Session session;
    std::vector<std::unique_ptr<api::testing::BoundMovie>> movies;
};

void runFrames(benchmark::State& state, bool withScripts)
{
    PlayingClips clips(withScripts);
    const int64_t callsBefore = bench::QuietFunction::calls;
    for (auto _ : state)
        clips.step();
    state.counters["scripts_per_frame"] = double(bench::QuietFunction::calls - callsBefore) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kClips);
}

void BM_FrameOfClipsRunningFrameScripts(benchmark::State& state)
{
    runFrames(state, true);
}
BENCHMARK(BM_FrameOfClipsRunningFrameScripts)->Unit(benchmark::kMicrosecond);

void BM_FrameOfClipsBareFrameStep(benchmark::State& state)
{
    runFrames(state, false);
}
BENCHMARK(BM_FrameOfClipsBareFrameStep)->Unit(benchmark::kMicrosecond);

} // namespace
