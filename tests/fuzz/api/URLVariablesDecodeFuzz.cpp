// URLVariables.decode on arbitrary text: a new URLVariables object takes the pairs, then writes
// them back as a query text.

#include "PlayerApiSession.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/net/URLVariablesCodec.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlayerApiSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        vm::ClassClosure* type = session.toplevel->playerClass(api::PlayerApiFixtureBlock::ClassId::URLVariables);
        vm::Atom argv[1] = {type->toAtom()};
        auto* variables = static_cast<vm::VMObject*>(vm::atomPointer(type->construct(0, argv)));
        api::URLVariablesCodec::decode(variables, session.core->newStringUTF8(data, int32_t(size)));
        api::URLVariablesCodec::encode(variables);
    });
    return 0;
}
