// Context menus and game input on a platform with neither: inert menus reading back fixed
// values, and game-input classes that report no devices.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureContextMenuBodies.h"
#include "PlayerApiFixtureWindowsBodies.h"

#include "api/natives/events/EventDispatcherObject.h"
#include "api/script/BaseConstructor.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include <initializer_list>
#include <vector>

namespace api::playerApiFixtureContextMenu {

namespace {

constexpr int32_t kNotInThisContext = 3731;

vm::VMObject* construct(vm::MethodEnv* env, uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(int32_t(classId));
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(arguments.size()), argv.data())));
}

} // namespace

// Only the application's own player makes context menus; a worker's player cannot.
vm::Atom Bodies::ContextMenu_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    player::CorePlayer& player = static_cast<player::PlayerQvmCore*>(env->core())->player();
    if (player.rootPlayer != &player)
        env->toplevel()->throwError(vm::kClassIllegalOperationError, kNotInThisContext);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ContextMenu_hideBuiltInItems(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ContextMenu_get_builtInItems(vm::VMObject*, vm::MethodEnv* env)
{
    return construct(env, PlayerApiFixtureBlock::ClassId::ContextMenuBuiltInItems, {});
}

vm::Atom Bodies::ContextMenu_set_builtInItems(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ContextMenu_get_customItems(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::ContextMenu_set_customItems(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenu_get_numItems(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::ContextMenu_get_items(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::ContextMenu_set_items(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ContextMenu_addItemAt(vm::VMObject*, vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return nullptr;
}

int32_t Bodies::ContextMenu_containsItem(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::ContextMenu_getItemAt(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::ContextMenu_removeItemAt(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return nullptr;
}

int32_t Bodies::ContextMenu_getItemIndex(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return -1;
}

vm::Atom Bodies::ContextMenu_removeAllItems(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ContextMenu_get_link(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::ContextMenu_set_link(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenu_get_clipboardMenu(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenu_set_clipboardMenu(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ContextMenu_get_clipboardItems(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::VMObject* items = construct(env, PlayerApiFixtureBlock::ClassId::ContextMenuClipboardItems, {});
    env->toplevel()->setPublicProperty(items->toAtom(), env->core()->internConstantString("selectAll"), vm::kFalseAtom);
    return items;
}

vm::Atom Bodies::ContextMenu_set_clipboardItems(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ContextMenu_display(vm::VMObject*, vm::VMObject*, double, double, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ContextMenu_clone(vm::VMObject*, vm::MethodEnv* env)
{
    return construct(env, PlayerApiFixtureBlock::ClassId::ContextMenu, {});
}

vm::Atom Bodies::ContextMenu_configureCustomItems(vm::VMObject*, vm::VMObject*, int32_t, int32_t, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenu_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuItem_construct(vm::VMObject* self, vm::String*, int32_t, int32_t, int32_t, vm::MethodEnv* env)
{
    // The caption and flags are not kept: the base gets the empty label.
    return PlayerApiFixtureWindowsBodies::NativeMenuItem_construct(self, env->core()->emptyString(), 0, env);
}

vm::String* Bodies::ContextMenuItem_get_caption(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::ContextMenuItem_set_caption(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuItem_get_separatorBefore(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuItem_set_separatorBefore(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuItem_get_visible(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuItem_set_visible(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ContextMenuItem_clone(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    // The label is read through the method table: on this platform it is null.
    const vm::Atom label = env->toplevel()->getPublicProperty(self->toAtom(), env->core()->internConstantString("label"));
    return construct(env, PlayerApiFixtureBlock::ClassId::ContextMenuItem, {label, vm::kFalseAtom, vm::kTrueAtom, vm::kTrueAtom});
}

vm::Atom Bodies::ContextMenuBuiltInItems_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuBuiltInItems_get_save(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuBuiltInItems_set_save(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuBuiltInItems_get_zoom(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuBuiltInItems_set_zoom(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuBuiltInItems_get_quality(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuBuiltInItems_set_quality(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuBuiltInItems_get_play(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuBuiltInItems_set_play(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuBuiltInItems_get_loop(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuBuiltInItems_set_loop(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuBuiltInItems_get_rewind(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuBuiltInItems_set_rewind(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuBuiltInItems_get_forwardAndBack(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuBuiltInItems_set_forwardAndBack(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuBuiltInItems_get_print(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuBuiltInItems_set_print(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::ContextMenuClipboardItems_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuClipboardItems_get_cut(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuClipboardItems_set_cut(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuClipboardItems_get_copy(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuClipboardItems_set_copy(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuClipboardItems_get_paste(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuClipboardItems_set_paste(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuClipboardItems_get_clear(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuClipboardItems_set_clear(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::ContextMenuClipboardItems_get_selectAll(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::ContextMenuClipboardItems_set_selectAll(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::ContextMenuClipboardItems_clone(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::GameInput_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

int32_t Bodies::GameInput_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::GameInput_static_get_numDevices(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::GameInput_static_getDeviceAt(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::GameInputDevice_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::GameInputDevice_get_numControls(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::GameInputDevice_getControlAt(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::GameInputDevice_startCachingSamples(vm::VMObject*, int32_t, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GameInputDevice_stopCachingSamples(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::GameInputDevice_getCachedSamples(vm::VMObject*, vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return 0;
}

// No controller is ever attached, so a device is never sampled or enabled, whatever content asks.
int32_t Bodies::GameInputDevice_get_sampleInterval(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::GameInputDevice_set_sampleInterval(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::GameInputDevice_get_enabled(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::GameInputDevice_set_enabled(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::GameInputControl_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

double Bodies::GameInputControl_get_value(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

double Bodies::GameInputControl_get_minValue(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

double Bodies::GameInputControl_get_maxValue(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::GameInputControl_get_device(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::String* Bodies::GameInputControl_get_id(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::ContextMenu_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = toplevel->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::ContextMenu, {object, toplevel->playerClass(ClassId::NativeMenu)});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::ContextMenuItem,
                                   {object, dispatcher, toplevel->playerClass(ClassId::NativeMenuItem)});
    for (uint32_t id : {ClassId::ContextMenuBuiltInItems, ClassId::ContextMenuClipboardItems, ClassId::GameInputDevice})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    for (uint32_t id : {ClassId::GameInput, ClassId::GameInputControl})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::GameInputEvent, {object, toplevel->playerClass(ClassId::Event)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureContextMenu
