#include "api/natives/external/ExtensionContextClass.h"

#include "api/natives/external/ExtensionContextObject.h"
#include "api/natives/external/ExtensionScriptValues.h"

#include "extensions/ExtensionContextObject.h"
#include "extensions/ExtensionHost.h"
#include "extensions/ExtensionRegistry.h"
#include "extensions/StaticExtensionTable.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include <optional>
#include <string>

namespace api {

namespace {

player::PlayerToplevel* playerToplevelOf(vm::VMObject* object)
{
    return static_cast<player::PlayerToplevel*>(object->vtable()->toplevel());
}

std::optional<std::string> textOf(vm::String* text)
{
    if (!text)
        return std::nullopt;
    vm::Utf8Buffer buffer(text);
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

// Native code runs on the application's behalf: only the root player's application code gets
// contexts.
extensions::ExtensionHost::Caller callerOf(player::PlayerToplevel* toplevel)
{
    extensions::ExtensionHost::Caller caller;
    caller.primordial = toplevel->isPrimordialPlayer();
    player::PlayerSystemServices* services = toplevel->systemServices();
    caller.applicationCode = caller.primordial && services &&
                             services->sandboxType(toplevel->currentSecurityContext()) ==
                                 player::PlayerSystemServices::kApplication;
    return caller;
}

// The program's extensions; none when the program installed no registry.
extensions::ExtensionRegistry& registry()
{
    static const extensions::StaticExtensionSymbol kNoSymbols[] = {{nullptr, nullptr}};
    static extensions::ExtensionRegistry none(kNoSymbols, false);
    extensions::ExtensionRegistry* installed = extensions::ExtensionRegistry::process();
    return installed ? *installed : none;
}

// Raises the error an answer of the extension host names.
void raise(player::PlayerToplevel* toplevel, int32_t error)
{
    using Host = extensions::ExtensionHost;
    vm::String* argument = toplevel->core()->internStringLatin1("extensionID");
    switch (error) {
    case Host::kNoError:
        return;
    case Host::kNotAvailableHere:
        toplevel->requirePrimordialPlayer();
        break;
    case Host::kNullArgument:
        toplevel->throwTypeError(error, argument);
    case Host::kInvalidArgument:
        toplevel->throwArgumentError(error, argument);
    }
    toplevel->throwError(vm::kClassSecurityError, error);
}

} // namespace

ExtensionContextClass::ExtensionContextClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

ExtensionContextClass::~ExtensionContextClass() = default;

vm::ClassClosure* ExtensionContextClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<ExtensionContextClass>(classVTable);
}

vm::VMObject* ExtensionContextClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<ExtensionContextObject>(classObject);
}

const std::shared_ptr<ExtensionScriptValues>& ExtensionContextClass::values()
{
    if (!values_)
        values_ = std::make_shared<ExtensionScriptValues>(playerToplevelOf(this));
    return values_;
}

vm::VMObject* ExtensionContextClass::_createExtensionContext(vm::String* extensionID, vm::String* contextType)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    extensions::ExtensionHost::Caller caller = callerOf(toplevel);
    std::optional<std::string> id = textOf(extensionID);
    std::optional<std::string> type = textOf(contextType);
    extensions::ExtensionHost host(registry(), *values());
    std::unique_ptr<extensions::ExtensionContextObject> context;
    raise(toplevel, host.createExtensionContext(caller, id ? &*id : nullptr, type ? &*type : nullptr, context));
    if (!context)
        return nullptr;
    vm::Atom argv[1] = {toAtom()};
    auto* object = static_cast<ExtensionContextObject*>(vm::atomPointer(construct(0, argv)));
    object->attach(std::move(context), values());
    return object;
}

vm::String* ExtensionContextClass::_getExtensionDirectory(vm::String* extensionID)
{
    player::PlayerToplevel* toplevel = playerToplevelOf(this);
    std::optional<std::string> id = textOf(extensionID);
    std::string directory;
    extensions::ExtensionHost host(registry(), *values());
    raise(toplevel, host.extensionDirectory(callerOf(toplevel), id ? &*id : nullptr, directory));
    return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(directory.data()), int32_t(directory.size()));
}

} // namespace api
