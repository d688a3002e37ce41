// XMLParser's token stream over a 1 MB document (elements with attributes, text with entities,
// comments and CDATA), against the bare tokenizer loop over the same text; the goal is at most
// 1.3 times the bare loop. expat over the same bytes stands beside them.
#include "bench/api/ScriptBenchSession.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/xml/XMLParserObject.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/xml/XMLTagRecord.h"
#include "vm/xml/XMLTokenizer.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <string>

namespace {

using bench::Session;

std::string megabyteDocument()
{
    std::string text = "<?xml version=\"1.0\"?><house>";
    for (int room = 0; text.size() < (1u << 20); ++room) {
        const std::string id = std::to_string(room);
        text += "<room id=\"r" + id + "\" name='Hall " + id + "' lit=\"yes\"><!-- room " + id + " -->"
                "<item kind=\"key\" x=\"12\" y=\"40\"/><item kind=\"note\">Under the rug &amp; behind the clock &#x2014; "
                + id + "</item><text><![CDATA[The door <is> locked]]></text></room>\n";
    }
    return text + "</house>";
}

vm::String* documentString(Session& session)
{
    const std::string text = megabyteDocument();
    return session.core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

vm::Atom construct(Session& session, uint32_t classId)
{
    vm::ClassClosure* type = session.toplevel->playerClass(int32_t(classId));
    vm::Atom argv[1] = {type->toAtom()};
    return type->construct(0, argv);
}

void BM_XmlParserGetNext(benchmark::State& state)
{
    Session session;
    vm::String* source = documentString(session);
    const vm::Atom parser = construct(session, api::PlayerApiFixtureBlock::ClassId::XMLParser);
    const vm::Atom tag = construct(session, api::PlayerApiFixtureBlock::ClassId::XMLTag);
    auto* tokens = static_cast<api::XMLParserObject*>(vm::atomPointer(parser));
    auto* record = static_cast<vm::VMObject*>(vm::atomPointer(tag));
    int64_t count = 0;
    for (auto _ : state) {
        tokens->startParse(source, false);
        while (tokens->getNext(record) == vm::XMLTokenizer::kRecord)
            ++count;
    }
    state.counters["tokens"] = double(count) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * source->length());
}
BENCHMARK(BM_XmlParserGetNext)->Unit(benchmark::kMillisecond);

void BM_BareTokenizerLoop(benchmark::State& state)
{
    Session session;
    vm::String* source = documentString(session);
    int64_t count = 0;
    for (auto _ : state) {
        vm::XMLTokenizer tokenizer(session.core.get(), source);
        vm::XMLTagRecord record(session.collector.get());
        while (tokenizer.getNext(record) == vm::XMLTokenizer::kRecord)
            ++count;
    }
    state.counters["tokens"] = double(count) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * source->length());
}
BENCHMARK(BM_BareTokenizerLoop)->Unit(benchmark::kMillisecond);

void BM_ExpatSameBytes(benchmark::State& state)
{
    const std::string text = megabyteDocument();
    int64_t count = 0;
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &count);
        XML_SetElementHandler(
            parser, [](void* events, const XML_Char*, const XML_Char**) { ++*static_cast<int64_t*>(events); },
            [](void* events, const XML_Char*) { ++*static_cast<int64_t*>(events); });
        XML_SetCharacterDataHandler(parser, [](void* events, const XML_Char*, int) { ++*static_cast<int64_t*>(events); });
        XML_Parse(parser, text.data(), int(text.size()), 1);
        XML_ParserFree(parser);
    }
    state.counters["events"] = double(count) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ExpatSameBytes)->Unit(benchmark::kMillisecond);

} // namespace
