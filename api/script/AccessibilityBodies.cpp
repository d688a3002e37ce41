// The compiled members of the accessibility classes: the fields' starting values and the default
// answers of an accessibility provider that a component has not overridden.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureAccessibilityBodies.h"

#include "vm/abc/Multiname.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureAccessibility {

namespace {

constexpr int32_t kAccRoleNotOverridden = 2143;
constexpr int32_t kAccStateNotOverridden = 2144;

void setField(vm::VMObject* self, vm::MethodEnv* env, const char* name, vm::Atom value)
{
    env->toplevel()->setPublicProperty(self->toAtom(), env->core()->internConstantString(name), value);
}

// A property of the object itself, so that a subclass answers through its own getter; a
// provider that has none answers undefined instead of a sealed class's missing-property error.
vm::Atom ownProperty(vm::VMObject* self, vm::MethodEnv* env, const char* name)
{
    vm::Toplevel* toplevel = env->toplevel();
    vm::Multiname multiname;
    toplevel->publicName(env->core()->internConstantString(name), multiname);
    if (!toplevel->hasProperty(self->toAtom(), &multiname, self->vtable()))
        return vm::kUndefinedAtom;
    return toplevel->getProperty(self->toAtom(), &multiname, self->vtable());
}

} // namespace

vm::Atom Bodies::Accessibility_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::AccessibilityProperties_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    const vm::Atom empty = env->core()->internConstantString("")->toAtom();
    for (const char* name : {"name", "description", "shortcut"})
        setField(self, env, name, empty);
    for (const char* name : {"silent", "forceSimple", "noAutoLabeling"})
        setField(self, env, name, vm::kFalseAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::AccessibilityImplementation_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    setField(self, env, "stub", vm::kFalseAtom);
    setField(self, env, "errno", vm::integerAtom(0));
    return vm::kUndefinedAtom;
}

uint32_t Bodies::AccessibilityImplementation_method_get_accRole(vm::VMObject*, uint32_t, vm::MethodEnv* env)
{
    env->toplevel()->throwError(vm::kClassError, kAccRoleNotOverridden);
}

vm::String* Bodies::AccessibilityImplementation_method_get_accName(vm::VMObject*, uint32_t, vm::MethodEnv*)
{
    return nullptr;
}

vm::String* Bodies::AccessibilityImplementation_method_get_accValue(vm::VMObject*, uint32_t, vm::MethodEnv*)
{
    return nullptr;
}

uint32_t Bodies::AccessibilityImplementation_method_get_accState(vm::VMObject*, uint32_t, vm::MethodEnv* env)
{
    env->toplevel()->throwError(vm::kClassError, kAccStateNotOverridden);
}

vm::String* Bodies::AccessibilityImplementation_method_get_accDefaultAction(vm::VMObject*, uint32_t, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::AccessibilityImplementation_accDoDefaultAction(vm::VMObject*, uint32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::AccessibilityImplementation_isLabeledBy(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::AccessibilityImplementation_getChildIDArray(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::AccessibilityImplementation_accLocation(vm::VMObject*, uint32_t, vm::MethodEnv*)
{
    return vm::kNullObjectAtom;
}

vm::VMObject* Bodies::AccessibilityImplementation_method_get_accSelection(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

uint32_t Bodies::AccessibilityImplementation_method_get_accFocus(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::AccessibilityImplementation_accSelect(vm::VMObject*, uint32_t, uint32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::AccessibilityImplementation_method_get_selectionAnchorIndex(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ownProperty(self, env, "selectionAnchorIndex");
}

vm::Atom Bodies::AccessibilityImplementation_method_get_selectionActiveIndex(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ownProperty(self, env, "selectionActiveIndex");
}

vm::Atom Bodies::Accessibility_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    for (uint32_t id : {ClassId::ISearchableText, ClassId::ISimpleTextSelection})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {});
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {ClassId::Accessibility, ClassId::AccessibilityProperties, ClassId::AccessibilityImplementation})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureAccessibility
