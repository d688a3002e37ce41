// Edge building over a 300-object room against a walk that only visits it, and the shape
// parser over a 10,000-record shape against the bit reader alone over the same bytes.

#include "tests/display/render/RenderMovie.h"
#include "tests/display/render/ShapeBytes.h"

#include "display/render/RenderPass.h"
#include "display/render/RenderTransform.h"
#include "display/render/ShapeParser.h"
#include "display/render/Stroker.h"

#include <benchmark/benchmark.h>

namespace {

using namespace displaytest;

struct NullRasterizer : Rasterizer {
    int added = 0;
    void beginPass(const SRECT&) override {}
    void setClipRects(const SRECT*, int32_t) override {}
    void paint() override {}
    void buildCache(RColor&) override {}
    void releaseCache(RColor&) override {}
    void addColors(REdge*, RColor*, RColor*, const TransformStack*) override { ++added; }
    bool hasTarget() const override { return true; }
    std::unique_ptr<Stroker> newStroker(EdgeBuilder&, uint16_t, uint16_t) override { return nullptr; }
};

struct Room : MovieStage {
    std::vector<SObject*> objects;
    NullRasterizer null;

    Room() : MovieStage(10, nullptr)
    {
        SObject* top = root();
        SCharacter* box = at(1)->character;
        for (int32_t i = 0; i < 300; ++i) {
            PlacementRecord record;
            record.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix;
            record.character = box;
            record.depth = 100 + i;
            record.matrix.tx = (i % 20) * 180;
            record.matrix.ty = (i / 20) * 240;
            objects.push_back(player.tree.placeObject(top, record));
        }
        list().calc();
    }
    void walk()
    {
        RenderPass pass(&list(), &null, nullptr, list().renderRoot()->stageRect);
        RenderTransform rt;
        rt.matrix = list().stageMatrix();
        root()->updateChild(pass, rt, nullptr, 0);
    }
};

void BM_BuildRoomEdges(benchmark::State& state)
{
    Room room;
    for (auto _ : state) {
        for (SObject* o : room.objects)
            o->freeOwnRenderCache();
        room.walk();
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_BuildRoomEdges)->Unit(benchmark::kMicrosecond);

void BM_VisitRoomWithCachedEdges(benchmark::State& state)
{
    Room room;
    room.walk();
    for (auto _ : state)
        room.walk();
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_VisitRoomWithCachedEdges)->Unit(benchmark::kMicrosecond);

constexpr int shapeRecords = 10000;

const std::vector<uint8_t>& bigShape()
{
    static const std::vector<uint8_t> bytes = [] {
        ShapeBytes b;
        b.u8(1).solidFills(1).u8(0).styleBits(1, 0);
        b.useFills(1, 0, 1);
        for (int i = 0; i < shapeRecords / 2; ++i)
            b.line(40, 20).curve(30, -10, -70, -10);
        b.end();
        return b.bytes();
    }();
    return bytes;
}

void BM_ShapeParserRecords(benchmark::State& state)
{
    const auto& bytes = bigShape();
    for (auto _ : state) {
        ShapeParser parser(nullptr, nullptr, bytes.data(), 0, int32_t(bytes.size()), MATRIX::scaleFixed(0x8000, 0x8000));
        parser.readStyles();
        ShapeParser::Edge edge;
        int records = 0;
        while (parser.readRecord(edge) != ShapeParser::EndRecord && !parser.error())
            ++records;
        benchmark::DoNotOptimize(records);
    }
    state.SetItemsProcessed(state.iterations() * shapeRecords);
}
BENCHMARK(BM_ShapeParserRecords)->Unit(benchmark::kMicrosecond);

// The same fields read straight from the bit reader: the floor the parser is measured against.
void BM_BitReaderSameFields(benchmark::State& state)
{
    const auto& bytes = bigShape();
    for (auto _ : state) {
        SwfReader reader;
        reader.init(bytes.data(), 6, int32_t(bytes.size()));
        reader.resetBits();
        reader.getBits(8);
        reader.getBits(8);
        int64_t sum = 0;
        for (int i = 0; i < shapeRecords / 2; ++i) {
            reader.getBits(7);
            sum += reader.getSBits(17);
            sum += reader.getSBits(17);
            reader.getBits(6);
            for (int k = 0; k < 4; ++k)
                sum += reader.getSBits(17);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * shapeRecords);
}
BENCHMARK(BM_BitReaderSameFields)->Unit(benchmark::kMicrosecond);

} // namespace
