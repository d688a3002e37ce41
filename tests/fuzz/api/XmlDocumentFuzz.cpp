// XMLDocument parsing on arbitrary text: the first byte chooses whether white space between
// tokens is ignored; the parsed tree is then written back.

#include "PlayerApiSession.h"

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
        vm::ClassClosure* type = toplevel->playerClass(api::PlayerApiFixtureBlock::ClassId::XMLDocument);
        vm::Atom argv[1] = {type->toAtom()};
        const vm::Atom document = type->construct(0, argv);
        toplevel->setPublicProperty(document, core->internConstantString("ignoreWhite"), (data[0] & 1) ? vm::kTrueAtom : vm::kFalseAtom);
        vm::Atom parse[2] = {document, core->newStringUTF8(data + 1, int32_t(size - 1))->toAtom()};
        toplevel->callValue(toplevel->getPublicProperty(document, core->internConstantString("parseXML")), 1, parse);
        vm::Atom self[1] = {document};
        toplevel->callValue(toplevel->getPublicProperty(document, core->internConstantString("toString")), 0, self);
    });
    return 0;
}
