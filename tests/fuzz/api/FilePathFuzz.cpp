// File's path rules on arbitrary text (NULs, "%2e%2e", bad UTF-8, names of 64 KB): a new File
// from the text, the text resolved on the storage and application directories, and the text set
// as a URL. The rules' own errors (2004, 2007, 2037) are fine answers; any other error, and a file
// of the storage or application directory that lies above its redline, is a finding.

#include "PlayerApiSession.h"

#include "PlayerApiFixtureBlock.h"

#include "api/natives/storage/FileObject.h"
#include "player/core/script/PermissionHost.h"
#include "player/core/script/PlayerSystemServices.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Granting final : public player::PermissionHost {
public:
    std::optional<std::string> checkPermission(const std::string&, player::SecurityContext*) override { return std::nullopt; }
};

class FolderServices final : public player::PlayerSystemServices {
public:
    player::SecurityContext* securityContextOf(display::ScriptPlayer*) override { return nullptr; }
    std::string contextUrl(player::SecurityContext*) override { return "app:/fuzz.swf"; }
    int32_t sandboxType(player::SecurityContext*) override { return kApplication; }
    bool isPrivilegedContext(player::SecurityContext*) override { return true; }
    int32_t allowNetworking() override { return kNetworkingAll; }
    int32_t checkUrlSchemePolicy(const std::string&, player::SecurityContext*, int32_t, bool) override { return 1; }
    bool navigationSwitch() override { return true; }
    std::string hostPageUrl() override { return ""; }
    bool isScriptAccessAllowed(player::SecurityContext*, bool) override { return true; }
    int32_t allowScriptAccess() override { return kScriptAccessNever; }
    bool addUrlRequest(const player::NavigationRequest&) override { return false; }
    void checkSandbox(const player::NavigationRequest&, const std::vector<std::string>&, bool) override {}
    void startFireAndForget(const player::NavigationRequest&, const std::vector<std::string>&, bool) override {}
    bool performEditCommand(int32_t) override { return false; }
    void showRedrawRegions(bool, uint32_t) override {}
    void flushSharedObjects() override {}
    void closeDatabases() override {}
    std::string applicationId() override { return "org.example.fuzz"; }
    std::string storageBaseDirectory() override { return "/nonexistent/Support"; }
    std::string applicationDirectory() override { return "/nonexistent/App.app"; }
};

Granting permissions;
FolderServices services;

// A file of a root lies at or below the root its redline marks.
void checkRedline(api::FileObject* file)
{
    if (!(file->flags() & (api::FileObject::kLocalStore | api::FileObject::kAppResource)))
        return;
    const std::string root = file->flags() & api::FileObject::kLocalStore ? "/nonexistent/Support/org.example.fuzz/Local Store"
                                                                          : "/nonexistent/App.app";
    if (file->redline() != root.size() || !api::FileObject::hasPathPrefix(file->path().text(), root))
        std::abort();
}

// Runs the step; a script error it raises must be one of the path rules'.
template <typename Step>
void withPathErrorsOnly(bench::Session& session, Step step)
{
    vm::VMCore* core = session.core.get();
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        step();
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        const vm::Atom id = session.toplevel->getPublicProperty(core->currentException->value, core->internStringLatin1("errorID"));
        const int32_t errorId = core->atomToInt32(id);
        if (errorId != 2004 && errorId != 2007 && errorId != 2037)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    bench::Session& session = fuzz::PlayerApiSession::start();
    session.core->systemServices = &services;
    session.core->permissionHost = &permissions;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 16) + 1)
        return 0;
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        vm::ClassClosure* type = session.toplevel->playerClass(api::PlayerApiFixtureBlock::ClassId::File);
        vm::String* text = session.core->newStringUTF8(data + 1, int32_t(size - 1));
        auto construct = [&](vm::Atom path) {
            vm::Atom argv[2] = {type->toAtom(), path};
            return static_cast<api::FileObject*>(vm::atomPointer(type->construct(1, argv)));
        };
        withPathErrorsOnly(session, [&] {
            switch (data[0] % 4) {
            case 0:
                checkRedline(construct(text->toAtom()));
                break;
            case 1:
            case 2: {
                api::FileObject* root = construct(session.core->newStringLatin1(data[0] % 4 == 1 ? "app-storage:/" : "app:/")->toAtom());
                checkRedline(static_cast<api::FileObject*>(root->resolvePath(text)));
                break;
            }
            default: {
                api::FileObject* file = construct(vm::kNullObjectAtom);
                file->set_url(text);
                checkRedline(file);
                file->get_url();
            }
            }
        });
    });
    return 0;
}
