// gotoAndStop across the twenty labels of a 200-frame clip through the MovieClip natives (label
// lookup in the clip's scene, then the seek and the frame work it leaves) against seeking the same
// frames on the clip's timeline directly.
#include "bench/api/ScriptBenchSession.h"
#include "tests/api/natives/movie_clip/BoundMovie.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/movie_clip/MovieClipObject.h"
#include "display/ScriptThread.h"
#include "vm/objects/ClassClosure.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kFrames = 200;
constexpr int kLabelEvery = 10;

std::string labelledMovie()
{
    std::string description = "version 25\nstage 100 100\nrate 24\nattributes script3\n";
    for (int frame = 0; frame < kFrames; ++frame) {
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
    for (int i = 0; i < kFrames / kLabelEvery; ++i) {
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
        for (int frame = 0; frame < kFrames; frame += kLabelEvery)
            timeline.gotoFrame(frame);
        benchmark::DoNotOptimize(timeline.currentFrame());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFrames / kLabelEvery));
}
BENCHMARK(BM_SeekTheSameFramesDirectly)->Unit(benchmark::kMicrosecond);

} // namespace
