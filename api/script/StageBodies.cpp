// The Stage's script half: refused display-object setters, members guarded by the owner check,
// and the value checks of orientation, aspect ratio and focus direction.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureEventsBodies.h"
#include "PlayerApiFixtureStageBodies.h"

#include "api/natives/display/ContainerNatives.h"
#include "api/natives/stage/StageObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <initializer_list>
#include <string_view>

namespace api::playerApiFixtureStage {

namespace {

constexpr int32_t kInvalidParamError = 2004;
constexpr int32_t kNotImplementedByStage = 2071;

StageObject* stageOf(vm::VMObject* self)
{
    return static_cast<StageObject*>(self);
}

StageObject* guarded(vm::VMObject* self)
{
    StageObject* stage = stageOf(self);
    stage->requireOwnerPermissions();
    return stage;
}

[[noreturn]] void refuse(vm::MethodEnv* env)
{
    env->toplevel()->throwError(vm::kClassIllegalOperationError, kNotImplementedByStage);
}

// ArgumentError 2004 unless the value is one of the accepted texts; null matches none.
void requireOneOf(vm::String* value, std::initializer_list<std::string_view> accepted, vm::MethodEnv* env)
{
    if (value) {
        vm::Utf8Buffer text(value);
        const std::string_view given(text.c_str(), size_t(text.length()));
        for (std::string_view candidate : accepted)
            if (given == candidate)
                return;
    }
    env->toplevel()->throwArgumentError(kInvalidParamError);
}

} // namespace

vm::Atom Bodies::Stage_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage_set_autoOrients(vm::VMObject* self, int32_t value, vm::MethodEnv*)
{
    stageOf(self)->setAutoOrients(value != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage_setOrientation(vm::VMObject* self, vm::String* newOrientation, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    // "unknown" names a device state; a stage cannot be turned to it.
    requireOneOf(newOrientation, {"default", "rotatedLeft", "rotatedRight", "upsideDown"}, env);
    stageOf(self)->set__orientation(newOrientation);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage_setAspectRatio(vm::VMObject* self, vm::String* newAspectRatio, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    requireOneOf(newAspectRatio, {"portrait", "landscape", "any"}, env);
    stageOf(self)->set__aspectRatio(newAspectRatio);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage_assignFocus(vm::VMObject* self, vm::VMObject* objectToFocus, vm::String* direction, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    requireOneOf(direction, {"top", "bottom", "none"}, env);
    stageOf(self)->_assignFocus(objectToFocus, direction);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::Stage_get_nativeWindow(vm::VMObject* self, vm::MethodEnv*)
{
    return stageOf(self)->get__nativeWindow();
}

vm::Atom Bodies::Stage_get_constructor(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kNullObjectAtom;
}

vm::Atom Bodies::Stage_set_constructor(vm::VMObject*, vm::Atom, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// --- guarded ---

vm::VMObject* Bodies::Stage_addChild(vm::VMObject* self, vm::VMObject* child, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ContainerNatives::addChild(guarded(self), child);
}

vm::VMObject* Bodies::Stage_addChildAt(vm::VMObject* self, vm::VMObject* child, int32_t index, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ContainerNatives::addChildAt(guarded(self), child, index);
}

vm::VMObject* Bodies::Stage_removeChildAt(vm::VMObject* self, int32_t index, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    StageObject* stage = stageOf(self);
    stage->requireAccess(ContainerNatives::childAt(stage, index), "Stage.removeChildAt");
    return ContainerNatives::removeChildAt(stage, index);
}

vm::Atom Bodies::Stage_swapChildrenAt(vm::VMObject* self, int32_t index1, int32_t index2, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    StageObject* stage = stageOf(self);
    stage->requireAccess(ContainerNatives::childAt(stage, index1), "Stage.swapChildrenAt");
    stage->requireAccess(ContainerNatives::childAt(stage, index2), "Stage.swapChildrenAt");
    ContainerNatives::swapChildrenAt(stage, index1, index2);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage_setChildIndex(vm::VMObject* self, vm::VMObject* child, int32_t index, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    ContainerNatives::setChildIndex(guarded(self), child, index);
    return vm::kUndefinedAtom;
}

int32_t Bodies::Stage_get_numChildren(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return ContainerNatives::numChildren(guarded(self));
}

int32_t Bodies::Stage_get_mouseChildren(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return guarded(self)->mouseChildren();
}

vm::Atom Bodies::Stage_set_mouseChildren(vm::VMObject* self, int32_t value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    guarded(self)->setMouseChildren(value != 0);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage_addEventListener(vm::VMObject* self, vm::String* type, vm::VMObject* listener, int32_t useCapture,
                                        int32_t priority, int32_t useWeakReference, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    guarded(self)->addEventListener(type, listener, useCapture != 0, priority, useWeakReference != 0);
    return vm::kUndefinedAtom;
}

int32_t Bodies::Stage_dispatchEvent(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return PlayerApiFixtureEventsBodies::EventDispatcher_dispatchEvent(guarded(self), event, env);
}

int32_t Bodies::Stage_hasEventListener(vm::VMObject* self, vm::String* type, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return guarded(self)->hasEventListener(type);
}

int32_t Bodies::Stage_willTrigger(vm::VMObject* self, vm::String* type, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return guarded(self)->willTrigger(type);
}

double Bodies::Stage_get_width(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return guarded(self)->width();
}

double Bodies::Stage_get_height(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return guarded(self)->height();
}

// --- refused ---

vm::Atom Bodies::Stage_set_name(vm::VMObject*, vm::String*, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_blendMode(vm::VMObject*, vm::String*, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_mouseEnabled(vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_tabIndex(vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_focusRect(vm::VMObject*, vm::Atom, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_mask(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_visible(vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_x(vm::VMObject*, double, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_y(vm::VMObject*, double, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_scaleX(vm::VMObject*, double, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_scaleY(vm::VMObject*, double, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_rotation(vm::VMObject*, double, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_alpha(vm::VMObject*, double, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_width(vm::VMObject*, double, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_height(vm::VMObject*, double, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_cacheAsBitmap(vm::VMObject*, int32_t, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_opaqueBackground(vm::VMObject*, vm::Atom, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_transform(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_scale9Grid(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_scrollRect(vm::VMObject*, vm::VMObject*, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_accessibilityProperties(vm::VMObject*, vm::Atom, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_set_accessibilityImplementation(vm::VMObject*, vm::Atom, vm::MethodEnv* env)
{
    refuse(env);
}

vm::Atom Bodies::Stage_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Stage,
                                   {vm::BuiltinScript::objectClass(env), toplevel->playerClass(ClassId::EventDispatcher),
                                    toplevel->playerClass(ClassId::DisplayObject), toplevel->playerClass(ClassId::InteractiveObject),
                                    toplevel->playerClass(ClassId::DisplayObjectContainer)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureStage
