// AMF0 writing and reading of an object of 10,000 members (about one megabyte), against a plain
// copy of the same bytes; the members are the records of the AMF3 graph benchmark of vm_bench
// (BM_Amf3WriteGraph, BM_Amf3ReadGraph), so the two runs compare the codecs. Goal: 100 MB/s or
// more. Then a parse of one megabyte of XML; the reference is
//   xmllint --noout --timing <the same text>
// on the text that BM_LegacyXmlParse writes to the file named by LEGACY_BENCH_XML, when set.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyXmlDocument.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"

namespace {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

constexpr int kMemberCount = 10000;

ScriptAtom text(LegacyContext& context, const std::string& utf8)
{
    return context.makeString(legacy::StringRep16::fromUtf8(utf8));
}

ScriptObject* buildObject(LegacyContext& context)
{
    const char* kinds[] = {"chair", "lamp", "key", "drawer", "painting", "doll", "box", "note"};
    ScriptObject* root = context.newObject();
    for (int i = 0; i < kMemberCount; ++i) {
        ScriptObject* record = context.newObject();
        record->setMemberByName("id", context.makeNumber(i));
        record->setMemberByName("kind", text(context, kinds[i % 8]));
        record->setMemberByName("label", text(context, "room " + std::to_string(i / 40) + " item " + std::to_string(i)));
        record->setMemberByName("weight", context.makeNumber(i * 0.37 + 0.5));
        record->setMemberByName("found", ScriptAtom::makeBool(i & 1));
        ScriptObject* position = context.newObject();
        position->setMemberByName("x", context.makeNumber(i % 640 + 0.25));
        position->setMemberByName("y", context.makeNumber(i % 480));
        record->setMemberByName("position", LegacyContext::objectAtom(position));
        ScriptObject* tags = context.newArray();
        tags->push(context.makeNumber(i % 7));
        tags->push(text(context, kinds[(i + 3) % 8]));
        record->setMemberByName("tags", LegacyContext::objectAtom(tags));
        std::string name = "r";
        name += std::to_string(i);
        root->setMemberByName(name.c_str(), LegacyContext::objectAtom(record));
    }
    return root;
}

struct AmfWorld {
    LegacyContext context{10};
    ScriptObject* object = buildObject(context);
    std::vector<std::uint8_t> bytes;

    AmfWorld()
    {
        legacy::LegacyAmfCodec writer(context, true);
        writer.writeValue(LegacyContext::objectAtom(object), true);
        bytes.assign(writer.stream().data(), writer.stream().data() + writer.stream().position());
    }
};

AmfWorld& amfWorld()
{
    static AmfWorld* world = new AmfWorld();
    return *world;
}

void BM_Amf0WriteObject(benchmark::State& state)
{
    AmfWorld& world = amfWorld();
    for (auto _ : state) {
        legacy::LegacyAmfCodec writer(world.context, true);
        writer.writeValue(LegacyContext::objectAtom(world.object), true);
        benchmark::DoNotOptimize(writer.stream().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * world.bytes.size()));
}
BENCHMARK(BM_Amf0WriteObject)->Unit(benchmark::kMillisecond);

void BM_Amf0ReadObject(benchmark::State& state)
{
    AmfWorld& world = amfWorld();
    for (auto _ : state) {
        // A fresh context per message, so that the values read do not pile up.
        LegacyContext context(10);
        legacy::LegacyAmfCodec reader(world.bytes.data(), static_cast<std::int32_t>(world.bytes.size()), context, true);
        ScriptAtom value = ScriptAtom::undefined();
        reader.readValue(value, true);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * world.bytes.size()));
}
BENCHMARK(BM_Amf0ReadObject)->Unit(benchmark::kMillisecond);

void BM_Amf0CopyBaseline(benchmark::State& state)
{
    AmfWorld& world = amfWorld();
    std::vector<std::uint8_t> copy(world.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), world.bytes.data(), world.bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * world.bytes.size()));
}
BENCHMARK(BM_Amf0CopyBaseline);

std::u16string megabyteOfXml()
{
    std::string xml = "<?xml version=\"1.0\"?><rooms>";
    for (int i = 0; xml.size() < (1 << 20); ++i) {
        xml += "<room id=\"r" + std::to_string(i) + "\" name=\"room &amp; hall " + std::to_string(i) + "\">";
        xml += "<item kind=\"key\" x=\"" + std::to_string(i % 640) + "\"/>";
        xml += "<note>found &lt;" + std::to_string(i) + "&gt; under the rug</note><![CDATA[raw <text>]]></room>";
    }
    xml += "</rooms>";
    if (const char* path = std::getenv("LEGACY_BENCH_XML")) {
        if (std::FILE* file = std::fopen(path, "wb")) {
            std::fwrite(xml.data(), 1, xml.size(), file);
            std::fclose(file);
        }
    }
    return legacy::StringRep16::fromUtf8(xml);
}

void BM_LegacyXmlParse(benchmark::State& state)
{
    static const std::u16string source = megabyteOfXml();
    for (auto _ : state) {
        LegacyContext context(10);
        legacy::LegacyXmlDocument* document = legacy::LegacyXmlDocument::create(context, source, nullptr);
        if (document->status() != 0)
            state.SkipWithError("the benchmark text did not parse");
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_LegacyXmlParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
