// Rich text read into a text field: any text either ends in a script error or becomes runs of the
// field, and the rich text the field then gives back reads in again. The first byte sets maxChars
// (0: no limit) and whether the text is pasted (which keeps within maxChars).

#include "tests/fuzz/api/PlayerApiSession.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <cstddef>
#include <cstdint>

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
        vm::ClassClosure* type = toplevel->playerClass(api::PlayerApiFixtureBlock::ClassId::TextField);
        vm::Atom noArguments[1] = {type->toAtom()};
        const vm::Atom field = type->construct(0, noArguments);
        const auto member = [&](const char* name) { return toplevel->getPublicProperty(field, core->internConstantString(name)); };
        toplevel->setPublicProperty(field, core->internConstantString("type"), core->internConstantString("input")->toAtom());
        toplevel->setPublicProperty(field, core->internConstantString("maxChars"), core->intToAtom(data[0] >> 1));
        const vm::Atom pasting = (data[0] & 1) ? vm::kTrueAtom : vm::kFalseAtom;
        vm::Atom insert[5] = {field, core->intToAtom(0), core->intToAtom(0),
                              core->newStringUTF8(data + 1, int32_t(size - 1))->toAtom(), pasting};
        toplevel->callValue(member("insertXMLText"), 4, insert);
        vm::Atom self[1] = {field};
        const vm::Atom written = toplevel->callValue(member("getXMLText"), 0, self);
        vm::Atom again[5] = {field, core->intToAtom(0), member("length"), written, vm::kFalseAtom};
        toplevel->callValue(member("insertXMLText"), 4, again);
    });
    return 0;
}
