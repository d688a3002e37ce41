#pragma once

#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"

namespace api {

// The hardware keys that a native view laid over the stage hands back to the stage's listeners
// (back, menu and search) from its stand-in sprite's top-priority key listeners; every other key
// passes untouched. A null event is TypeError 1009.
void handKeyDownToStage(vm::VMObject* sprite, vm::VMObject* event, vm::MethodEnv* env);
// As for key down, but the default of a key up is never prevented.
void handKeyUpToStage(vm::VMObject* sprite, vm::VMObject* event, vm::MethodEnv* env);
// TypeError 1009 for a null event handed to a listener of such a sprite.
void checkListenerEvent(vm::VMObject* event, vm::MethodEnv* env);
// The keyboard never moves the focus away from such a sprite: its key focus changes are cancelled.
void keepKeyFocus(vm::VMObject* event, vm::MethodEnv* env);

} // namespace api
