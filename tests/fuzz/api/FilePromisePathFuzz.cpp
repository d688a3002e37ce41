// relativePath texts into a clipboard's promise list: a list the clipboard keeps names only
// paths that stay in the folder they are dropped in, and the one rule agrees with what it keeps.

#include "PlayerApiSession.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/media/MediaPromiseClass.h"
#include "api/natives/system/PlatformClipboard.h"
#include "api/natives/system/PlatformFactory.h"
#include "player/core/CorePlayer.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

class PromiseClipboard final : public api::PlatformClipboard {
public:
    explicit PromiseClipboard(bool isPrivate) : PlatformClipboard(isPrivate) {}
    bool supportsFilePromise() override { return true; }
};

class PromiseFactory final : public api::PlatformFactory {
public:
    std::unique_ptr<api::PlatformClipboard> makeClipboard(bool isPrivate) override { return std::make_unique<PromiseClipboard>(isPrivate); }
};

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Whether the path, joined to a folder, names something inside it.
bool staysInside(const std::string& relative)
{
    const std::filesystem::path joined = (std::filesystem::path("/drop/folder") / relative).lexically_normal();
    const std::string text = joined.string();
    return text.rfind("/drop/folder", 0) == 0;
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
    static PromiseFactory factory;
    const std::string relative(reinterpret_cast<const char*>(data), size);
    bool kept = false;
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        session.player->platformFactory = &factory;
        player::PlayerToplevel* toplevel = session.toplevel;
        vm::VMCore* core = session.core.get();
        using ClassId = api::PlayerApiFixtureBlock::ClassId;
        vm::ClassClosure* promises = toplevel->playerClass(ClassId::MediaPromise);
        vm::Atom none[1] = {promises->toAtom()};
        auto* promise = static_cast<api::MediaPromiseObject*>(vm::atomPointer(promises->construct(0, none)));
        promise->setFields("", "image", relative);
        vm::ClassClosure* clipboards = toplevel->playerClass(ClassId::Clipboard);
        vm::Atom boardArgs[1] = {clipboards->toAtom()};
        const vm::Atom board = clipboards->construct(0, boardArgs);
        vm::ClassClosure* arrays = toplevel->getClass(vm::kClassArray);
        vm::Atom list[2] = {arrays->toAtom(), promise->toAtom()};
        const vm::Atom promiseList = arrays->construct(1, list);
        const vm::Atom format = core->internConstantString("tarnyx:file promise list")->toAtom();
        vm::Atom set[3] = {board, format, promiseList};
        session.player->platformFactory = nullptr;
        require(toplevel->callValue(toplevel->getPublicProperty(board, core->internConstantString("setData")), 2, set) == vm::kTrueAtom);
        vm::Atom get[2] = {board, format};
        const vm::Atom stored = toplevel->callValue(toplevel->getPublicProperty(board, core->internConstantString("getData")), 1, get);
        kept = vm::ArrayObject::fromAtom(stored)->getLength() == 1;
    });
    if (kept)
        require(staysInside(relative) && relative.find('\0') == std::string::npos && relative.find('\\') == std::string::npos);
    return 0;
}
