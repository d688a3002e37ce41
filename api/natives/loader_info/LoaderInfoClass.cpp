#include "api/natives/loader_info/LoaderInfoClass.h"

#include "api/natives/loader_info/LoaderInfoObject.h"
#include "api/natives/net/NetText.h"

#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"
#include "player/core/script/ScriptApiServices.h"
#include "vm/core/Exception.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/VTable.h"

namespace api {

LoaderInfoClass::LoaderInfoClass(vm::VTable* classVTable) : vm::ClassClosure(classVTable, createInstance)
{
    createDefaultPrototype();
}

vm::ClassClosure* LoaderInfoClass::create(vm::VTable* classVTable, vm::ClassClosure*)
{
    return vm::allocateClass<LoaderInfoClass>(classVTable);
}

vm::VMObject* LoaderInfoClass::createInstance(vm::ClassClosure* classObject)
{
    return vm::allocateInstance<LoaderInfoObject>(classObject);
}

namespace {

constexpr int32_t kNotAnObject = 1508;
constexpr int32_t kNotLocalTrusted = 2119;

// The movie whose script block holds the class of the object (or of the class object itself).
display::ScriptPlayer* definingMovie(vm::VMObject* object)
{
    vm::MethodEnv* init = object->vtable() ? object->vtable()->init() : nullptr;
    vm::BlockEnv* block = init ? init->blockEnv() : nullptr;
    auto* context = block ? static_cast<player::PlayerCodeContext*>(block->codeContext()) : nullptr;
    return context ? context->movie() : nullptr;
}

} // namespace

vm::VMObject* LoaderInfoClass::getLoaderInfoByDefinition(vm::Atom object)
{
    auto* top = static_cast<player::PlayerToplevel*>(toplevel());
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    if (!core->debugger)
        return nullptr;
    if (vm::atomKind(object) != vm::kObjectTag || vm::atomIsNull(object))
        top->throwError(vm::kClassArgumentError, kNotAnObject, core->internStringLatin1("object"));
    display::ScriptPlayer* movie = definingMovie(static_cast<vm::VMObject*>(vm::atomPointer(object)));
    player::PlayerSystemServices* services = top->systemServices();
    player::SecurityContext* caller = top->currentSecurityContext();
    if (!services || services->sandboxType(caller) != player::PlayerSystemServices::kLocalTrusted)
        top->throwError(vm::kClassSecurityError, kNotLocalTrusted,
                        NetText::stringOf(core, services ? services->contextUrl(caller) : std::string()),
                        NetText::stringOf(core, movie ? movie->resolvedUrl() : std::string()));
    return movie ? core->api().loaderInfoOf(movie) : nullptr;
}

} // namespace api
