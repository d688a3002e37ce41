#include "api/natives/external/ZQCommandClass.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/VTable.h"

#include <string>

namespace api {

namespace {

std::string commandUtf8(vm::String* text)
{
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

bool isExemptCommand(const std::string& command)
{
    for (const char* exempt : {"allowscale", "exec", "quit", "fullscreen", "trapAllKeys"})
        if (command == exempt)
            return true;
    return false;
}

const char* scriptAccessWord(int32_t setting)
{
    switch (setting) {
    case player::PlayerSystemServices::kScriptAccessAlways:
        return "always";
    case player::PlayerSystemServices::kScriptAccessNever:
        return "never";
    case player::PlayerSystemServices::kScriptAccessSameDomain:
        return "sameDomain";
    default:
        return "";
    }
}

} // namespace

ZQCommandClass::ZQCommandClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* ZQCommandClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ZQCommandClass>(classVTable);
}

void ZQCommandClass::_zqcommand(vm::String* command, vm::String* args)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(command, "command");
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (!services)
        return;
    player::SecurityContext* context = toplevel->currentSecurityContext();
    const std::string commandText = commandUtf8(command);
    if (!isExemptCommand(commandText) && !services->isScriptAccessAllowed(context, false)) {
        std::string hostPage = services->hostPageUrl();
        if (hostPage.empty())
            hostPage = "<unknown>";
        vm::VMCore* core = toplevel->core();
        auto string = [core](const std::string& text) {
            return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        };
        toplevel->throwError(vm::kClassSecurityError, 2149, string(services->contextUrl(context)), string(hostPage),
                             core->internStringLatin1(scriptAccessWord(services->allowScriptAccess())));
    }
    player::NavigationRequest request;
    request.url = "ZQCommand:" + commandText;
    if (args)
        request.window = commandUtf8(args);
    request.requester = context;
    request.privileged = services->isPrivilegedContext(context);
    // A request the queue refuses is dropped without a word.
    services->addUrlRequest(request);
}

} // namespace api
