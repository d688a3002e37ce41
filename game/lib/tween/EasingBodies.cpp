// The tween event: an Event of the tween's types that copies itself as a TweenEvent.
#include "GameBlock.h"
#include "GameEasingBodies.h"

#include "game/ScriptCalls.h"

#include "vm/core/String.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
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
    // A TweenEvent, never the receiver's subclass, made from the values its getters answer.
    const vm::Atom type = ScriptCalls::gameClass(frame, GameBlock::ClassName::TweenEvent);
    vm::Atom argv[4] = {type};
    int32_t argc = 0;
    for (const char* property : {"type", "bubbles", "cancelable"})
        argv[++argc] = ScriptCalls::member(env, self->toAtom(), property);
    return static_cast<vm::VMObject*>(vm::atomPointer(static_cast<vm::ClassClosure*>(vm::atomPointer(type))->construct(argc, argv)));
}

} // namespace game
