#include "api/natives/media/SoundScript.h"

#include "api/natives/media/SoundHost.h"

#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"

namespace api {

vm::ClassClosure* SoundScript::requireClass(player::PlayerToplevel* toplevel, const char* qualifiedName)
{
    vm::VMCore* core = toplevel->core();
    vm::String* name = core->internStringLatin1(qualifiedName);
    const vm::Atom found = toplevel->resolveDefinition(toplevel->movieDomainEnv(), name);
    auto* object = vm::atomKind(found) == vm::kObjectTag && !vm::atomIsNull(found)
        ? static_cast<vm::VMObject*>(vm::atomPointer(found)) : nullptr;
    vm::ClassClosure* type = object ? object->asClassClosure() : nullptr;
    if (!type)
        toplevel->throwError(vm::kClassReferenceError, 1065, name);
    return type;
}

SoundHost* SoundScript::host(player::PlayerToplevel* toplevel)
{
    player::PlayerSystemServices* services = toplevel->systemServices();
    return services ? services->soundHost() : nullptr;
}

std::string SoundScript::utf8(vm::String* text)
{
    if (!text)
        return {};
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

vm::String* SoundScript::string(player::PlayerToplevel* toplevel, const std::string& text)
{
    return toplevel->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

int32_t SoundScript::contentVersion(player::PlayerToplevel* toplevel)
{
    display::ScriptPlayer* movie = toplevel->currentMovie();
    return movie ? movie->swfVersion() : 0;
}

void SoundScript::throwAccessError(player::PlayerToplevel* toplevel, int32_t code, const char* operation,
                                   const std::string& callerUrl, const std::string& targetUrl)
{
    static const int32_t kErrors[] = {2193, 2122, 2123, 2148, 2028, 2147, 2146, 2156, 2169, 2176, 3345};
    if (code < 2 || code > 12)
        return;
    toplevel->throwError(vm::kClassSecurityError, kErrors[code - 2], toplevel->core()->internStringLatin1(operation),
                         string(toplevel, callerUrl), string(toplevel, targetUrl));
}

void SoundScript::checkAccess(player::PlayerToplevel* toplevel, player::SecurityContext* target, const char* operation)
{
    SoundHost* soundHost = host(toplevel);
    player::SecurityContext* caller = toplevel->currentSecurityContext();
    if (!soundHost || caller == target)
        return;
    const int32_t code = soundHost->soundAccess(caller, target);
    if (code != 1)
        throwAccessError(toplevel, code, operation, soundHost->contextUrl(caller), soundHost->contextUrl(target));
}

} // namespace api
