#include "api/natives/external/ExternalInterfaceClass.h"

#include "api/natives/external/ExternalInterfaceQuoting.h"

#include "display/ScriptPlayer.h"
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

ExternalInterfaceClass::ExternalInterfaceClass(vm::VTable* classVTable)
    : vm::ClassClosure(classVTable), closures_(classVTable->core()->collector())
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

void ExternalInterfaceClass::_initJS()
{
    if (scriptGlueLoaded_)
        return;
    checkHostAccess();
    scriptGlueLoaded_ = true;
}

vm::String* ExternalInterfaceClass::_evalJS(vm::String* expression)
{
    playerToplevel()->checkNullArgument(expression, "expression");
    checkHostAccess();
    // No script engine hosts this player: nothing is evaluated.
    return nullptr;
}

vm::String* ExternalInterfaceClass::_callOut(vm::String* request)
{
    playerToplevel()->checkNullArgument(request, "request");
    return nullptr;
}

void ExternalInterfaceClass::_addCallback(vm::String* functionName, vm::VMObject* closure, bool hasNullCallback)
{
    player::PlayerToplevel* toplevel = playerToplevel();
    toplevel->checkNullArgument(functionName, "name");
    player::PlayerSystemServices* services = toplevel->systemServices();
    player::SecurityContext* context = toplevel->currentSecurityContext();
    const std::string name = utf8Text(functionName);
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        Callback& existing = callbacks_[i];
        if (existing.name != name)
            continue;
        // Without the content's own access rules at hand, only the same or privileged content
        // may replace another's callback.
        if (existing.context != context && !(services && services->isPrivilegedContext(context))) {
            vm::VMCore* core = toplevel->core();
            const std::string newUrl = services ? services->contextUrl(context) : std::string();
            const std::string oldUrl = services ? services->contextUrl(existing.context) : std::string();
            toplevel->throwError(vm::kClassSecurityError, 2059,
                                 core->newStringUTF8(reinterpret_cast<const uint8_t*>(newUrl.data()), int32_t(newUrl.size())),
                                 core->newStringUTF8(reinterpret_cast<const uint8_t*>(oldUrl.data()), int32_t(oldUrl.size())));
        }
        existing.context = context;
        existing.hasNullCallback = hasNullCallback;
        closures_.set(uint32_t(i), closure);
        return;
    }
    callbacks_.push_back({name, context, hasNullCallback});
    closures_.add(closure);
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
