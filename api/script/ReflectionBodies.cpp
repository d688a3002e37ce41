// The reflection functions answer through the VM's own functions of the same names; describeType
// adds the alias the value's class was registered under. The engine's three error classes only
// construct as Error does.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureReflectionBodies.h"

#include "api/natives/system/SkellanUtilScript.h"

#include "vm/abc/Multiname.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/xml/XMLObject.h"

#include <initializer_list>
#include <vector>

namespace api::playerApiFixtureReflection {

using Block = PlayerApiFixtureBlock;

namespace {

// Every description flag except the one that describes instance traits through the class.
constexpr uint32_t kSkellan10Flags = 0x5FF;

// A function of the VM's own package, called on the builtin block's global.
vm::Atom callBrannoc(vm::MethodEnv* env, const char* name, std::initializer_list<vm::Atom> arguments)
{
    vm::VMObject* global = env->toplevel()->mainScriptEnv()->global();
    const intptr_t binding = global->traits()->getBindings()->findByName(env->core()->internConstantString(name));
    std::vector<vm::Atom> argv {global->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return global->vtable()->methodAt(vm::TraitsBindings::idOf(binding))->invoke(int32_t(arguments.size()), argv.data());
}

vm::String* stringOf(vm::Atom value)
{
    return vm::atomIsNull(value) ? nullptr : static_cast<vm::String*>(vm::atomPointer(value));
}

// As Error's constructor with the message and the id.
vm::Atom constructError(vm::VMObject* self, vm::String* message, int32_t id, vm::MethodEnv* env)
{
    vm::ClassClosure* error = env->toplevel()->getClass(vm::kClassError);
    vm::Atom argv[3] = {self->toAtom(), message ? message->toAtom() : vm::kNullObjectAtom, env->core()->intToAtom(id)};
    return error->instanceVTable()->init()->invoke(2, argv);
}

} // namespace

vm::String* Bodies::skellan_utils_getQualifiedClassName(vm::VMObject*, vm::Atom value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return stringOf(callBrannoc(env, "getQualifiedClassName", {value}));
}

vm::String* Bodies::skellan_utils_getQualifiedSuperclassName(vm::VMObject*, vm::Atom value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return stringOf(callBrannoc(env, "getQualifiedSuperclassName", {value}));
}

vm::VMObject* Bodies::skellan_utils_describeType(vm::VMObject* self, vm::Atom value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMCore* core = env->core();
    vm::XMLObject* description = vm::XMLObject::asXML(callBrannoc(env, "describeType", {value, core->uintToAtom(kSkellan10Flags)}));
    if (vm::String* alias = SkellanUtilScript::getAliasName(self, value)) {
        vm::Multiname attribute;
        attribute.name = core->internConstantString("alias");
        attribute.ns = core->currentPublicNamespace();
        attribute.flags = vm::Multiname::kAttribute | vm::Multiname::kQualified;
        description->setByName(attribute, alias->toAtom());
    }
    return description;
}

vm::Atom Bodies::StackOverflowError_construct(vm::VMObject* self, vm::String* message, int32_t id, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return constructError(self, message, id, env);
}

vm::Atom Bodies::ScriptTimeoutError_construct(vm::VMObject* self, vm::String* message, int32_t id, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return constructError(self, message, id, env);
}

vm::Atom Bodies::InvalidSWFError_construct(vm::VMObject* self, vm::String* message, int32_t id, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return constructError(self, message, id, env);
}

vm::Atom Bodies::Reflection_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* error = env->toplevel()->getClass(vm::kClassError);
    for (uint32_t id : {Block::ClassId::StackOverflowError, Block::ClassId::ScriptTimeoutError, Block::ClassId::InvalidSWFError})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, error});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureReflection
