// Security domains, System, Security, the input-method stub, byte orders and Trace: class
// definitions, System's 32-bit memory figure and the stub's answers.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureSystemPackageBodies.h"


#include "api/natives/system/SecurityDomainObject.h"
#include "api/natives/system/SystemClass.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/types/MethodEnv.h"

#include <cmath>

namespace api::playerApiFixtureSystemPackage {

using Block = PlayerApiFixtureBlock;

vm::Atom Bodies::SecurityDomain_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<SecurityDomainObject*>(self)->ctor_impl();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::System_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// The figure while it is a whole number that fits in 32 bits, else 0: it neither wraps nor
// saturates.
uint32_t Bodies::System_static_get_totalMemory(vm::VMObject* self, vm::MethodEnv*)
{
    const double bytes = static_cast<SystemClass*>(self)->get_totalMemoryNumber();
    return bytes >= 0 && bytes <= 4294967295.0 && std::floor(bytes) == bytes ? uint32_t(bytes) : 0;
}

vm::Atom Bodies::Security_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityPrivilege_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityPanel_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::IME_static_get_enabled(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::IME_static_set_enabled(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::String* Bodies::IME_static_get_conversionMode(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::IME_static_set_conversionMode(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_setCompositionString(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_doConversion(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_compositionSelectionChanged(vm::VMObject*, int32_t, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_compositionAbandoned(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::IME_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::IMEConversionMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Endian_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Trace_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SystemPackage_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::EventDispatcher);
    for (uint32_t id : {Block::ClassId::SecurityDomain, Block::ClassId::System, Block::ClassId::Security,
                        Block::ClassId::SecurityPrivilege, Block::ClassId::SecurityPanel, Block::ClassId::IMEConversionMode,
                        Block::ClassId::Endian, Block::ClassId::Trace})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::IME, {object, dispatcher});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureSystemPackage
