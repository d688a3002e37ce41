// Windows, menus, screens and 3-D stage layers on a platform with one window: the initial window
// over the main stage, fixed neutral answers and ignored commands for what the device cannot do,
// window options with their defaults.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureWindowsBodies.h"

#include "api/natives/display/NativeWindowObject.h"
#include "api/natives/display/NativeWindowPlatform.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

#include <initializer_list>
#include <vector>

namespace api::playerApiFixtureWindows {

namespace {

vm::VMObject* construct(vm::MethodEnv* env, uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(int32_t(classId));
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(arguments.size()), argv.data())));
}

constexpr int32_t kInvalidParameter = 2004;

// The options record's names by number.
constexpr const char* kSystemChromes[] = {"standard", "alternate", "utility", "none"};
constexpr const char* kTypes[] = {"normal", "lightweight", "utility", "modal"};
constexpr const char* kRenderModes[] = {"auto", "cpu", "gpu", "direct"};

uint32_t slotOf(vm::VMObject* object, const char* name)
{
    return vm::TraitsBindings::idOf(object->traits()->getBindings()->findByName(object->core()->internConstantString(name)));
}

int32_t numberIn(vm::VMObject* self, const char* field)
{
    return self->core()->atomToInt32(self->getSlotAtom(slotOf(self, field)));
}

bool flagIn(vm::VMObject* self, const char* field)
{
    return self->core()->atomToBoolean(self->getSlotAtom(slotOf(self, field)));
}

// The name's number in the record; an unknown name (null among them) is ArgumentError 2004 and
// the record keeps its value.
vm::Atom storeName(vm::VMObject* self, vm::MethodEnv* env, const char* field, vm::String* value, const char* const (&names)[4])
{
    for (int32_t number = 0; number < 4; ++number) {
        if (value && value->equalsLatin1(names[number])) {
            self->coerceAndSetSlot(slotOf(self, field), env->core()->intToAtom(number));
            return vm::kUndefinedAtom;
        }
    }
    env->toplevel()->throwArgumentError(kInvalidParameter);
    return vm::kUndefinedAtom;
}

// A number outside the names reads as null.
vm::String* nameOf(vm::VMObject* self, const char* field, const char* const (&names)[4])
{
    const int32_t number = numberIn(self, field);
    return number >= 0 && number < 4 ? self->core()->internConstantString(names[number]) : nullptr;
}

} // namespace

vm::Atom Bodies::NativeWindow_construct(vm::VMObject* self, vm::VMObject* initOptions, vm::MethodEnv* env)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return NativeWindow__init(self, initOptions, 1, env);
}

vm::Atom Bodies::NativeWindow__init(vm::VMObject* self, vm::VMObject* initOptions, int32_t fromScript, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    NativeWindowSettings settings;
    if (initOptions) {
        settings.systemChrome = numberIn(initOptions, "_systemChrome");
        settings.type = numberIn(initOptions, "_type");
        settings.renderMode = numberIn(initOptions, "_renderMode");
        settings.transparent = flagIn(initOptions, "_transparent");
        settings.minimizable = flagIn(initOptions, "_minimizable");
        settings.maximizable = flagIn(initOptions, "_maximizable");
        settings.resizable = flagIn(initOptions, "_resizable");
    }
    static_cast<NativeWindowObject*>(self)->init(initOptions, settings, fromScript != 0);
    return vm::kUndefinedAtom;
}

double Bodies::NativeWindow_get_x(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeWindow_set_x(vm::VMObject*, double, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

double Bodies::NativeWindow_get_y(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeWindow_set_y(vm::VMObject*, double, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

double Bodies::NativeWindow_get_width(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeWindow_set_width(vm::VMObject*, double, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

double Bodies::NativeWindow_get_height(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeWindow_set_height(vm::VMObject*, double, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeWindow_get_active(vm::VMObject* self, vm::MethodEnv*)
{
    return static_cast<NativeWindowObject*>(self)->active();
}

int32_t Bodies::NativeWindow_get_alwaysInFront(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeWindow_set_alwaysInFront(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeWindow_get_closed(vm::VMObject* self, vm::MethodEnv*)
{
    return static_cast<NativeWindowObject*>(self)->closed();
}

int32_t Bodies::NativeWindow_get_visible(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeWindow_set_visible(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeWindow_get_transparent(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_get_resizable(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_get_maximizable(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_get_minimizable(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::String* Bodies::NativeWindow_get_title(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeWindow_set_title(vm::VMObject* self, vm::String* title, vm::MethodEnv*)
{
    static_cast<NativeWindowObject*>(self)->setTitle(title);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::NativeWindow_get_type(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::String* Bodies::NativeWindow_get_systemChrome(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::String* Bodies::NativeWindow_get_displayState(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeWindow_get_bounds(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeWindow_set_bounds(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeWindow_get_minSize(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeWindow_set_minSize(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeWindow_get_maxSize(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeWindow_set_maxSize(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeWindow_get_menu(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeWindow_set_menu(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeWindow_get_stage(vm::VMObject* self, vm::MethodEnv*)
{
    return static_cast<NativeWindowObject*>(self)->stage();
}

vm::Atom Bodies::NativeWindow_activate(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<NativeWindowObject*>(self)->activate();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindow_close(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindow_restore(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindow_maximize(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindow_minimize(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindow_notifyUser(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeWindow__ensureZOrder(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeWindow_startMove(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_startResize(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_orderToFront(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_orderToBack(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_orderInFrontOf(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_orderInBackOf(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::NativeWindow_globalToScreen(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

int32_t Bodies::NativeWindow_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_static_get_supportsMenu(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_static_get_supportsNotification(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeWindow_static_get_supportsTransparency(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::NativeWindow_static_get_systemMinSize(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeWindow_static_get_systemMaxSize(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeWindowInitOptions_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    // The record starts at "standard" chrome, a "normal" window and the "auto" render mode.
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    NativeWindowInitOptions_set_transparent(self, 0, env);
    NativeWindowInitOptions_set_resizable(self, 1, env);
    NativeWindowInitOptions_set_maximizable(self, 1, env);
    NativeWindowInitOptions_set_minimizable(self, 1, env);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::NativeWindowInitOptions_get_systemChrome(vm::VMObject* self, vm::MethodEnv*)
{
    // Any number but the three others reads as the standard chrome.
    const int32_t number = numberIn(self, "_systemChrome");
    return self->core()->internConstantString(kSystemChromes[number >= 1 && number <= 3 ? number : 0]);
}

vm::Atom Bodies::NativeWindowInitOptions_set_systemChrome(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return storeName(self, env, "_systemChrome", value, kSystemChromes);
}

vm::String* Bodies::NativeWindowInitOptions_get_type(vm::VMObject* self, vm::MethodEnv*)
{
    return nameOf(self, "_type", kTypes);
}

vm::Atom Bodies::NativeWindowInitOptions_set_type(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return storeName(self, env, "_type", value, kTypes);
}

vm::String* Bodies::NativeWindowInitOptions_get_renderMode(vm::VMObject* self, vm::MethodEnv*)
{
    return nameOf(self, "_renderMode", kRenderModes);
}

vm::Atom Bodies::NativeWindowInitOptions_set_renderMode(vm::VMObject* self, vm::String* value, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return storeName(self, env, "_renderMode", value, kRenderModes);
}

vm::Atom Bodies::NativeMenu_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeMenu_get_parent(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeMenu_get_items(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeMenu_set_items(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeMenu_get_numItems(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeMenu_removeAllItems(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeMenu_setItemIndex(vm::VMObject*, vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeMenu_display(vm::VMObject*, vm::VMObject*, double, double, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeMenu_addItem(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeMenu_addItemAt(vm::VMObject*, vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeMenu_getItemAt(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeMenu_getItemByName(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeMenu_removeItem(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeMenu_removeItemAt(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeMenu_addSubmenu(vm::VMObject*, vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeMenu_addSubmenuAt(vm::VMObject*, vm::VMObject*, int32_t, vm::String*, vm::MethodEnv*)
{
    return nullptr;
}

int32_t Bodies::NativeMenu_containsItem(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeMenu_willPerformKeyEquivalent(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeMenu_performKeyEquivalent(vm::VMObject*, vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeMenu_getItemIndex(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return -1;
}

vm::Atom Bodies::NativeMenu_dispatchContextMenuSelect(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeMenu_clone(vm::VMObject*, vm::MethodEnv* env)
{
    return construct(env, PlayerApiFixtureBlock::ClassId::NativeMenu, {});
}

int32_t Bodies::NativeMenu_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeMenuItem_construct(vm::VMObject* self, vm::String*, int32_t, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::NativeMenuItem_get_name(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeMenuItem_set_name(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::String* Bodies::NativeMenuItem_get_label(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeMenuItem_set_label(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::String* Bodies::NativeMenuItem_get_keyEquivalent(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeMenuItem_set_keyEquivalent(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeMenuItem_get_keyEquivalentModifiers(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeMenuItem_set_keyEquivalentModifiers(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::NativeMenuItem_get_menu(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::VMObject* Bodies::NativeMenuItem_get_submenu(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::NativeMenuItem_set_submenu(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeMenuItem_get_data(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::NativeMenuItem_set_data(vm::VMObject*, vm::Atom, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeMenuItem_get_isSeparator(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeMenuItem_get_checked(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeMenuItem_set_checked(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeMenuItem_get_enabled(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeMenuItem_set_enabled(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeMenuItem_get_mnemonicIndex(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::NativeMenuItem_set_mnemonicIndex(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::NativeMenuItem_willPerformKeyEquivalent(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

int32_t Bodies::NativeMenuItem_performKeyEquivalent(vm::VMObject*, vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return 0;
}

vm::VMObject* Bodies::NativeMenuItem_clone(vm::VMObject*, vm::MethodEnv* env)
{
    return construct(env, PlayerApiFixtureBlock::ClassId::NativeMenuItem, {env->core()->emptyString()->toAtom()});
}

vm::String* Bodies::NativeMenuItem_toString(vm::VMObject*, vm::MethodEnv* env)
{
    return env->core()->internConstantString(
        "[NativeMenuItem label=null keyEquivalent=null keyEquivalentChar=0 keyEquivalentModifiers=null]");
}

vm::Atom Bodies::Screen_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Stage3D_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Windows_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::EventDispatcher);
    for (uint32_t id : {ClassId::NativeWindowInitOptions, ClassId::NativeMenu})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    for (uint32_t id : {ClassId::NativeWindow, ClassId::NativeMenuItem, ClassId::Screen, ClassId::Stage3D})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::NativeWindowDisplayStateEvent,
                                   {object, static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::Event)});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureWindows
