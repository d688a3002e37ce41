// The tween event: an Event of the tween's types that copies itself as a TweenEvent.
#include "GameBlock.h"
#include "GameEasingBodies.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

namespace game {

using Bodies = GameEasingBodies;

vm::Atom Bodies::TweenEvent_construct(vm::VMObject* self, vm::String* type, int32_t bubbles, int32_t cancelable, vm::MethodEnv* env)
{
    vm::Atom values[4] = {self->toAtom(), type ? type->toAtom() : vm::kNullStringAtom, bubbles ? vm::kTrueAtom : vm::kFalseAtom,
                          cancelable ? vm::kTrueAtom : vm::kFalseAtom};
    env->vtable()->base()->init()->invoke(3, values);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::TweenEvent_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    const uint32_t name = GameBlock::ClassName::TweenEvent;
    vm::VMObject* definer = vm::aotFillDefinitionSlotIfEmpty(vm::aotDefinitionSlot(&frame, name), &frame);
    auto* type = static_cast<vm::ClassClosure*>(
        vm::atomPointer(vm::aotGetProperty(&frame, vm::aotMultiname(&frame, name), definer->toAtom())));
    vm::Atom argv[4] = {type->toAtom()};
    int32_t argc = 0;
    for (const char* property : {"type", "bubbles", "cancelable"})
        argv[++argc] = toplevel->getPublicProperty(self->toAtom(), env->core()->internConstantString(property));
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(argc, argv)));
}

} // namespace game
