// Clipboard formats, transfer modes and bytes from the input: lines give a format, a transfer
// mode and a payload, stored as text, as bytes and through a data handler, then read back in every
// mode and through the page-script clipboard's types. Script errors are answers; nothing else is.

#include "PlayerApiSession.h"

#include "PlayerApiFixtureBlock.h"

#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> fieldsOf(const uint8_t* data, std::size_t size)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' && fields.size() < 3)
            fields.emplace_back();
        else
            fields.back() += char(data[i]);
    }
    fields.resize(3);
    return fields;
}

// One call, its script error kept inside.
template <typename Work>
void attempt(vm::VMCore* core, Work&& work)
{
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        work();
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlayerApiSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    const std::vector<std::string> fields = fieldsOf(data, size);
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        player::PlayerToplevel* toplevel = session.toplevel;
        vm::VMCore* core = session.core.get();
        using ClassId = api::PlayerApiFixtureBlock::ClassId;
        auto text = [&](const std::string& value) {
            return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))->toAtom();
        };
        auto call = [&](vm::Atom receiver, const char* name, std::vector<vm::Atom> arguments) {
            arguments.insert(arguments.begin(), receiver);
            return toplevel->callValue(toplevel->getPublicProperty(receiver, core->internConstantString(name)), int32_t(arguments.size() - 1),
                                       arguments.data());
        };
        vm::ClassClosure* clipboards = toplevel->playerClass(ClassId::Clipboard);
        vm::Atom none[1] = {clipboards->toAtom()};
        const vm::Atom board = clipboards->construct(0, none);
        const vm::Atom format = text(fields[0]);
        const vm::Atom mode = text(fields[1]);
        auto* bytes = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray))->newByteArray();
        bytes->bytes().write(fields[2].data(), uint32_t(fields[2].size()));
        const bool serializable = size > 0 && (data[0] & 1);
        attempt(core, [&] { call(board, "setData", {format, text(fields[2]), serializable ? vm::kTrueAtom : vm::kFalseAtom}); });
        attempt(core, [&] { call(board, "setData", {format, bytes->toAtom()}); });
        attempt(core, [&] { call(board, "setDataHandler", {format, toplevel->getPublicProperty(board, core->internConstantString("hasFormat"))}); });
        for (const char* known : {"originalPreferred", "originalOnly", "clonePreferred", "cloneOnly"})
            attempt(core, [&] { call(board, "getData", {format, core->internConstantString(known)->toAtom()}); });
        attempt(core, [&] { call(board, "getData", {format, mode}); });
        attempt(core, [&] { call(board, "hasFormat", {format}); });

        vm::ClassClosure* pages = toplevel->playerClass(ClassId::JSClipboard);
        vm::Atom pageArgs[4] = {pages->toAtom(), vm::kTrueAtom, vm::kTrueAtom, board};
        const vm::Atom page = pages->construct(3, pageArgs);
        attempt(core, [&] { call(page, "setData", {format, text(fields[2])}); });
        attempt(core, [&] { toplevel->getPublicProperty(page, core->internConstantString("types")); });
        attempt(core, [&] { call(page, "getData", {format}); });
        attempt(core, [&] { toplevel->setPublicProperty(page, core->internConstantString("effectAllowed"), mode); });
        attempt(core, [&] { call(pages->toAtom(), "urisFromURIList", {text(fields[2])}); });
        call(board, "clear", {});
    });
    return 0;
}
