// ExternalInterface reading what a script container answers: the input's first line is the
// container's reply to a call (read back by the XML value readers), the rest the arguments of the
// container's call of a callback. The first byte chooses whether exceptions are marshalled and
// the form the callback answers in.

#include "PlayerApiSession.h"

#include "PlayerApiFixtureBlock.h"

#include "platform/host/core/ScriptContainer.h"

#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

platform::host::ScriptContainer& container()
{
    static platform::host::ScriptContainer instance([](const std::string&) {});
    return instance;
}

std::string reply;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The player finds its container when it first reaches its external interface.
    platform::host::ScriptContainer::setCurrent(&container());
    container().define("answer", [](const std::vector<std::string>&) { return reply; });
    fuzz::PlayerApiSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = text.find('\n');
    reply = text.substr(0, split);
    const std::string request = split == std::string::npos ? std::string() : text.substr(split + 1);
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        player::PlayerToplevel* toplevel = session.toplevel;
        vm::VMCore* core = session.core.get();
        vm::ClassClosure* external = toplevel->playerClass(api::PlayerApiFixtureBlock::ClassId::ExternalInterface);
        toplevel->setPublicProperty(external->toAtom(), core->internConstantString("marshallExceptions"),
                                    (data[0] & 1) ? vm::kTrueAtom : vm::kFalseAtom);
        // The callback the container's request reaches: call itself, so that the request's values
        // are written out again.
        const vm::Atom call = toplevel->getPublicProperty(external->toAtom(), core->internConstantString("call"));
        vm::Atom offer[3] = {external->toAtom(), core->internConstantString("echo")->toAtom(), call};
        toplevel->callValue(toplevel->getPublicProperty(external->toAtom(), core->internConstantString("addCallback")), 2, offer);
        vm::Atom argv[2] = {external->toAtom(), core->internConstantString("answer")->toAtom()};
        toplevel->callValue(call, 1, argv);
    });
    // The request's values as the arguments of a call in; the callback answers in either form.
    container().call("echo", {request}, (data[0] & 2) ? "javascript" : "xml");
    return 0;
}
