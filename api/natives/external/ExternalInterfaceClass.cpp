#include "api/natives/external/ExternalInterfaceClass.h"

#include "api/natives/external/ExternalInterfaceQuoting.h"
#include "api/natives/external/ScriptExternalCallback.h"

#include "display/ScriptPlayer.h"
#include "legacy/ExternalInterfaceRegistry.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/abc/NameTable.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <memory>
#include <unordered_set>

namespace api {

namespace {

std::string utf8Text(vm::String* text)
{
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

std::u16string utf16Text(vm::String* text)
{
    std::u16string units(size_t(text->length()), u'\0');
    for (int32_t i = 0; i < text->length(); ++i)
        units[size_t(i)] = text->is8Bit() ? char16_t(text->chars8()[i]) : text->chars16()[i];
    return units;
}

} // namespace

vm::String* ExternalInterfaceClass::reply(const std::optional<std::string>& text)
{
    if (!text)
        return nullptr;
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(text->data()), int32_t(text->size()));
}

ExternalInterfaceClass::ExternalInterfaceClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable)
{
    createDefaultPrototype();
}

vm::ClassClosure* ExternalInterfaceClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ExternalInterfaceClass>(classVTable);
}

player::PlayerToplevel* ExternalInterfaceClass::playerToplevel() const
{
    return static_cast<player::PlayerToplevel*>(toplevel());
}

legacy::ExternalInterfaceRegistry& ExternalInterfaceClass::registry() const
{
    return playerToplevel()->playerCore()->player().movieContent().legacyRuntime().externalInterface();
}

void ExternalInterfaceClass::checkHostAccess()
{
    player::PlayerToplevel* toplevel = playerToplevel();
    player::PlayerSystemServices* services = toplevel->systemServices();
    player::SecurityContext* context = toplevel->currentSecurityContext();
    if (!services || services->isScriptAccessAllowed(context, false))
        return;
    std::string host = services->hostPageUrl();
    if (host.empty())
        host = "<unknown>";
    vm::VMCore* core = toplevel->core();
    const std::string caller = services->contextUrl(context);
    toplevel->throwError(vm::kClassSecurityError, 2060,
                         core->newStringUTF8(reinterpret_cast<const uint8_t*>(caller.data()), int32_t(caller.size())),
                         core->newStringUTF8(reinterpret_cast<const uint8_t*>(host.data()), int32_t(host.size())));
}

bool ExternalInterfaceClass::get_available()
{
    return registry().available();
}

void ExternalInterfaceClass::_initJS()
{
    if (registry().glueInjected())
        return;
    checkHostAccess();
    registry().injectGlue();
}

vm::String* ExternalInterfaceClass::_evalJS(vm::String* expression)
{
    playerToplevel()->checkNullArgument(expression, "expression");
    if (expression->length() == 0)
        return nullptr;
    checkHostAccess();
    return reply(registry().evaluate(utf8Text(expression), true));
}

vm::String* ExternalInterfaceClass::_callOut(vm::String* request)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(request, "request");
    player::PlayerSystemServices* services = toplevel->systemServices();
    const bool allowed = !services || services->isScriptAccessAllowed(toplevel->currentSecurityContext(), false);
    return reply(registry().callOut(utf8Text(request), allowed));
}

void ExternalInterfaceClass::_addCallback(vm::String* functionName, vm::VMObject* closure, bool hasNullCallback)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(functionName, "name");
    player::PlayerSystemServices* services = toplevel->systemServices();
    player::SecurityContext* context = toplevel->currentSecurityContext();
    // Without the content's own access rules at hand, only the same or privileged content may
    // replace another's callback.
    const bool privileged = services && services->isPrivilegedContext(context);
    const std::string url = services ? services->contextUrl(context) : std::string();
    // The refusal is raised only once the registry has let go of the refused record.
    struct Refusal final : legacy::CallbackErrorReporter {
        std::string existingUrl;
        void raise(int, const std::string& existing, const std::string&) override { existingUrl = existing; }
    } refusal;
    if (registry().add(std::make_unique<ScriptExternalCallback>(*toplevel, utf8Text(functionName), context, closure,
                                                                hasNullCallback, privileged, url),
                       &refusal))
        return;
    vm::VMCore* core = toplevel->core();
    toplevel->throwError(vm::kClassSecurityError, legacy::CallbackErrorReporter::kCallbackAccessDenied,
                         core->newStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size())),
                         core->newStringUTF8(reinterpret_cast<const uint8_t*>(refusal.existingUrl.data()),
                                             int32_t(refusal.existingUrl.size())));
}

vm::String* ExternalInterfaceClass::quoted(vm::String* text, bool fromError)
{
    display::ScriptPlayer* movie = playerToplevel()->currentMovie();
    const std::string result = ExternalInterfaceQuoting::quote(utf16Text(text), movie ? movie->swfVersion() : 0, fromError);
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(result.data()), int32_t(result.size()));
}

vm::String* ExternalInterfaceClass::_quotedStringFromString(vm::String* text)
{
    playerToplevel()->checkNullArgument(text, "string");
    return quoted(text, false);
}

vm::String* ExternalInterfaceClass::_quotedStringFromError(vm::VMObject* error)
{
    playerToplevel()->checkNullArgument(error, "error");
    return quoted(core()->atomToString(error->toAtom()), true);
}

vm::VMObject* ExternalInterfaceClass::_getPropNames(vm::Atom object)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    vm::ArrayObject* names = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
    if (vm::atomKind(object) != vm::kObjectTag || vm::atomIsNull(object))
        return names;
    auto* target = static_cast<vm::VMObject*>(vm::atomPointer(object));
    // A name bound again below its most derived class (an override) is listed once.
    std::unordered_set<const vm::String*> seen;
    for (vm::TraitsBindings* level = target->traits()->getBindings(); level; level = level->base()) {
        const vm::NameTable* table = level->table();
        for (int32_t i = table->nextIndex(0); i > 0; i = table->nextIndex(i)) {
            const vm::Namespace* ns = table->namespaceAt(i);
            vm::String* name = table->nameAt(i);
            if (!ns || !ns->isPublic() || !seen.insert(name).second)
                continue;
            const auto kind = vm::TraitsBindings::kindOf(intptr_t(table->valueAt(i)));
            if (kind != vm::TraitsBindings::kVar && kind != vm::TraitsBindings::kGet && kind != vm::TraitsBindings::kGetSet)
                continue;
            const vm::Atom atom = name->toAtom();
            names->push(&atom, 1);
        }
    }
    if (!target->isDynamic())
        return names;
    for (int32_t index = target->nextNameIndex(0); index > 0; index = target->nextNameIndex(index)) {
        const vm::Atom value = target->nextValue(index);
        if (vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) && static_cast<vm::VMObject*>(vm::atomPointer(value))->isFunction())
            continue;
        const vm::Atom name = core()->atomToString(target->nextName(index))->toAtom();
        names->push(&name, 1);
    }
    return names;
}

} // namespace api
