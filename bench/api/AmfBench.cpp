// The game's save through the player's AMF: one object of 50 and one of 1,000 keys (numbers,
// texts and a nested record per key) written and read back in AMF0 and AMF3; the goal is the
// save under 1 ms. And a loaded 1 MB UTF-8 body turned into text as loaders do, against a plain
// UTF-8 to UTF-16 loop over the same bytes.
#include "bench/api/ScriptBenchSession.h"

#include "player/core/script/ScriptAmf0Codec.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/objects/ClassClosure.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using bench::Session;

vm::Atom saveObject(Session& session, int keys)
{
    vm::Toplevel* toplevel = session.toplevel;
    vm::VMCore* core = session.core.get();
    vm::VMObject* save = toplevel->objectClass()->newInstance();
    for (int i = 0; i < keys; ++i) {
        const std::string key = "room" + std::to_string(i);
        vm::Atom value;
        switch (i % 3) {
        case 0: value = core->doubleToAtom(i * 1.5); break;
        case 1: value = core->newStringLatin1(("item " + std::to_string(i)).c_str())->toAtom(); break;
        default: {
            vm::VMObject* record = toplevel->objectClass()->newInstance();
            toplevel->setPublicProperty(record->toAtom(), core->internStringLatin1("solved"), vm::kTrueAtom);
            toplevel->setPublicProperty(record->toAtom(), core->internStringLatin1("time"), core->intToAtom(i));
            value = record->toAtom();
            break;
        }
        }
        toplevel->setPublicProperty(save->toAtom(), core->internStringLatin1(key.c_str()), value);
    }
    return save->toAtom();
}

void BM_Amf0WriteAndRead(benchmark::State& state)
{
    Session session;
    const vm::Atom save = saveObject(session, int(state.range(0)));
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes.clear();
        player::ScriptAmf0Writer(session.toplevel, bytes).writeValue(save);
        player::ScriptAmf0Reader reader(session.toplevel, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(reader.readValue());
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_Amf0WriteAndRead)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Amf3WriteAndRead(benchmark::State& state)
{
    Session session;
    const vm::Atom save = saveObject(session, int(state.range(0)));
    vm::ByteArray bytes(session.toplevel);
    bytes.objectEncoding = vm::DataIOBase::kAmf3;
    for (auto _ : state) {
        bytes.setLength(0);
        bytes.setPosition(0);
        bytes.writeObject(save);
        bytes.setPosition(0);
        benchmark::DoNotOptimize(bytes.readObject());
    }
    state.counters["bytes"] = double(bytes.length());
}
BENCHMARK(BM_Amf3WriteAndRead)->Arg(50)->Arg(1000)->Unit(benchmark::kMicrosecond);

std::string megabyteOfText()
{
    std::string text;
    const std::string line = "Ravelmoor \xC3\xA9t\xC3\xA9 \xE2\x82\xAC 42 \xF0\x9F\x97\x9D the key is under the rug\n";
    while (text.size() < (1u << 20))
        text += line;
    return text;
}

void BM_LoadedBodyAsText(benchmark::State& state)
{
    Session session;
    const std::string text = megabyteOfText();
    auto* arrays = static_cast<vm::ByteArrayClass*>(session.toplevel->getClass(vm::kClassByteArray));
    vm::ByteArrayObject* body = arrays->newByteArray();
    body->bytes().write(text.data(), uint32_t(text.size()));
    for (auto _ : state)
        benchmark::DoNotOptimize(body->_toString());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LoadedBodyAsText)->Unit(benchmark::kMicrosecond);

void BM_PlainUtf8ToUtf16(benchmark::State& state)
{
    const std::string text = megabyteOfText();
    std::u16string units;
    for (auto _ : state) {
        units.clear();
        units.reserve(text.size());
        for (size_t i = 0; i < text.size();) {
            const auto byte = uint8_t(text[i]);
            uint32_t code;
            size_t length;
            if (byte < 0x80) {
                code = byte;
                length = 1;
            } else if (byte < 0xE0) {
                code = byte & 0x1F;
                length = 2;
            } else if (byte < 0xF0) {
                code = byte & 0x0F;
                length = 3;
            } else {
                code = byte & 0x07;
                length = 4;
            }
            for (size_t k = 1; k < length; ++k)
                code = code << 6 | (uint8_t(text[i + k]) & 0x3F);
            i += length;
            if (code >= 0x10000) {
                code -= 0x10000;
                units.push_back(char16_t(0xD800 | code >> 10));
                units.push_back(char16_t(0xDC00 | (code & 0x3FF)));
            } else {
                units.push_back(char16_t(code));
            }
        }
        benchmark::DoNotOptimize(units.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PlainUtf8ToUtf16)->Unit(benchmark::kMicrosecond);

} // namespace
