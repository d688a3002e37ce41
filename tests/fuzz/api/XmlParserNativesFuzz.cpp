// XMLParser's token stream on arbitrary text against the bare tokenizer over the same text: the
// first byte chooses whether white space between tokens is ignored. Every result, kind, text,
// emptiness and attribute must agree, and the natives go on after an error as the tokenizer does.

#include "PlayerApiSession.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/xml/XMLParserObject.h"
#include "api/natives/xml/XMLTagObject.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/XMLTagRecord.h"
#include "vm/xml/XMLTokenizer.h"

#include <cstddef>
#include <cstdint>

namespace {

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

vm::Atom construct(player::PlayerToplevel* toplevel, uint32_t classId)
{
    vm::ClassClosure* type = toplevel->playerClass(int32_t(classId));
    vm::Atom argv[1] = {type->toAtom()};
    return type->construct(0, argv);
}

bool sameText(vm::String* a, vm::String* b)
{
    return a == b || (a && b && a->equals(b));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlayerApiSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        player::PlayerToplevel* toplevel = session.toplevel;
        vm::VMCore* core = session.core.get();
        using ClassId = api::PlayerApiFixtureBlock::ClassId;
        const vm::Atom parser = construct(toplevel, ClassId::XMLParser);
        const vm::Atom tag = construct(toplevel, ClassId::XMLTag);
        vm::String* source = core->newStringUTF8(data + 1, int32_t(size - 1));
        const bool ignoreWhite = data[0] & 1;
        vm::Atom start[3] = {parser, source->toAtom(), ignoreWhite ? vm::kTrueAtom : vm::kFalseAtom};
        toplevel->callValue(toplevel->getPublicProperty(parser, core->internConstantString("startParse")), 2, start);
        const vm::Atom getNext = toplevel->getPublicProperty(parser, core->internConstantString("getNext"));

        vm::XMLTokenizer bare(core, source);
        bare.setIgnoreWhitespace(ignoreWhite);
        vm::XMLTagRecord record(core->collector());
        auto* read = static_cast<api::XMLTagObject*>(vm::atomPointer(tag));
        for (int32_t calls = 0; calls < int32_t(size) + 2; ++calls) {
            vm::Atom argv[2] = {parser, tag};
            const int32_t result = int32_t(core->atomToNumber(toplevel->callValue(getNext, 1, argv)));
            require(result == bare.getNext(record));
            if (result == vm::XMLTokenizer::kEndOfInput)
                break;
            if (result != vm::XMLTokenizer::kRecord)
                continue;
            require(read->get_type() == uint32_t(record.type));
            require(read->get_empty() == (record.empty != 0));
            require(sameText(read->get_value(), record.text));
            const vm::Atom attrs = read->get_attrs();
            require(vm::atomIsNull(attrs) == (record.attributes.length() == 0));
            uint32_t index = 0;
            vm::String* name = nullptr;
            vm::String* value = nullptr;
            // Each name reads its last value in the record.
            while (vm::XMLTokenizer::nextAttribute(record, index, name, value)) {
                vm::String* last = value;
                for (uint32_t later = index; later + 1 < record.attributes.length(); later += 2)
                    if (record.attributes.get(later)->equals(name))
                        last = record.attributes.get(later + 1);
                require(sameText(core->atomToString(toplevel->getPublicProperty(attrs, name)), last));
            }
        }
    });
    return 0;
}
