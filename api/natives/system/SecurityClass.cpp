#include "api/natives/system/SecurityClass.h"

#include "api/natives/system/SandboxBridge.h"

#include "display/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <iterator>
#include <string>
#include <vector>

namespace api {

namespace {

constexpr int32_t kApplicationSandboxRefused = 3207;
constexpr int32_t kOnlyStringArguments = 2052;
constexpr int32_t kExactSettingsUsed = 2054;
constexpr int32_t kDisableQVM1LoadingRefused = 2110;

std::string utf8Of(vm::String* text)
{
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

bool containsNul(vm::String* text)
{
    for (int32_t i = 0; i < text->length(); ++i)
        if (text->charAt(i) == 0)
            return true;
    return false;
}

} // namespace

SecurityClass::SecurityClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable, [](vm::ClassClosure* c) -> vm::VMObject* { c->throwCantInstantiate(); })
{
    createDefaultPrototype();
}

vm::ClassClosure* SecurityClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<SecurityClass>(classVTable);
}

void SecurityClass::grant(CommandKind kind, vm::Atom* domains, int32_t count)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::SecurityContext* context = toplevel->currentSecurityContext();
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (services && services->sandboxType(context) == player::PlayerSystemServices::kApplication)
        toplevel->throwError(vm::kClassSecurityError, kApplicationSandboxRefused);
    toplevel->checkArgumentCount(count, 1);
    std::vector<std::string> entries;
    for (int32_t i = 0; i < count; ++i) {
        vm::String* domain = core()->atomToString(domains[i]);
        // A NUL would cut the domain short where the grant is matched: both kinds refuse it.
        if (containsNul(domain))
            toplevel->throwError(vm::kClassSecurityError, kOnlyStringArguments);
        entries.push_back(utf8Of(domain));
    }
    if (services)
        services->runSecurityCommand(context, kind, entries);
}

void SecurityClass::loadPolicyFile(vm::String* url)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::SecurityContext* context = toplevel->currentSecurityContext();
    toplevel->checkNullArgument(url, "url");
    if (player::PlayerSystemServices* services = toplevel->systemServices())
        services->runSecurityCommand(context, kLoadPolicyFile, {utf8Of(url)});
}

vm::String* SecurityClass::get_sandboxType()
{
    // Indexed by PlayerSystemServices::SandboxType.
    static const char* const kNames[] = {"remote", "localWithFile", "localWithNetwork", "localTrusted", "application", "runtime"};
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::SecurityContext* context = toplevel->currentSecurityContext();
    player::PlayerSystemServices* services = toplevel->systemServices();
    const int32_t sandbox = services ? services->sandboxType(context) : -1;
    const bool named = sandbox >= 0 && sandbox < int32_t(std::size(kNames));
    return core()->internConstantString(named ? kNames[sandbox] : "");
}

bool SecurityClass::get_exactSettings()
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::SecurityContext* context = toplevel->currentSecurityContext();
    player::PlayerSystemServices* services = toplevel->systemServices();
    return services ? services->exactSettings(context) : true;
}

void SecurityClass::set_exactSettings(bool value)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::SecurityContext* context = toplevel->currentSecurityContext();
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services)
        return;
    if (services->exactSettingsUsed(context))
        toplevel->throwError(vm::kClassSecurityError, kExactSettingsUsed);
    services->setExactSettings(context, value);
}

bool SecurityClass::get_disableQVM1Loading()
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    const player::CorePlayerContent& content = toplevel->playerCore()->player().movieContent();
    const int setting = content.disableQvm1LoadingSetting();
    return setting != 0 ? setting == 1 : content.scriptDisabledQvm1Loading();
}

void SecurityClass::set_disableQVM1Loading(bool value)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    player::SecurityContext* context = toplevel->currentSecurityContext();
    player::CorePlayer& player = toplevel->playerCore()->player();
    display::ScriptPlayer* root = player.movieContent().findMovieByLevel(0);
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!root || !root->isQS3() || !services || !services->canAccess(context, services->securityContextOf(root)))
        toplevel->throwError(vm::kClassSecurityError, kDisableQVM1LoadingRefused);
    player.movieContent().setScriptDisabledQvm1Loading(value);
}

vm::ArrayObject* SecurityClass::duplicateSandboxBridgeInputArguments(vm::Atom toplevelObject, vm::VMObject* arguments)
{
    const vm::Atom list = arguments ? arguments->toAtom() : vm::kNullObjectAtom;
    return vm::ArrayObject::fromAtom(SandboxBridge::duplicateSandboxBridgeInputArguments(toplevelObject, list, toplevel()));
}

vm::Atom SecurityClass::duplicateSandboxBridgeOutputArgument(vm::Atom toplevelObject, vm::Atom value)
{
    return SandboxBridge::duplicateSandboxBridgeOutputArgument(toplevelObject, value, toplevel());
}

} // namespace api
