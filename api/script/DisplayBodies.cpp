// The display classes: constructors and class definitions; their members are natives.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureDisplayBodies.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/SimpleButtonObject.h"
#include "api/script/BaseConstructor.h"
#include "display/SCharacter.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/core/VMCore.h"
#include "vm/types/MethodEnv.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <initializer_list>
#include <iterator>
#include <vector>

namespace api::playerApiFixtureDisplay {

namespace {

constexpr int32_t kFeatureNotAvailable = 2014;
constexpr int32_t kCallbackNotRegistered = 2133;
constexpr int32_t kNullReference = 1009;

vm::String* text(vm::MethodEnv* env, const char* value)
{
    return env->core()->internConstantString(value);
}

uint32_t slotOf(vm::VMObject* object, const char* name)
{
    return vm::TraitsBindings::idOf(object->traits()->getBindings()->findByName(object->core()->internConstantString(name)));
}

vm::VMObject* boundMethod(vm::VMObject* object, const char* name, vm::MethodEnv* env)
{
    const intptr_t binding = object->traits()->getBindings()->findByName(object->core()->internConstantString(name));
    return vm::MethodClosure::create(env->toplevel(), object->vtable()->methodAt(vm::TraitsBindings::idOf(binding)),
                                     object->toAtom());
}

vm::Atom callMethod(vm::MethodEnv* env, vm::VMObject* object, const char* name, std::initializer_list<vm::Atom> arguments)
{
    vm::Toplevel* toplevel = env->toplevel();
    std::vector<vm::Atom> argv {object->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return toplevel->callValue(toplevel->getPublicProperty(object->toAtom(), text(env, name)), int32_t(arguments.size()),
                               argv.data());
}

vm::VMObject* newByteArray(vm::MethodEnv* env)
{
    vm::ClassClosure* type = env->toplevel()->getClass(vm::kClassByteArray);
    vm::Atom argv[1] = {type->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(0, argv)));
}

vm::Atom atomOf(vm::VMObject* object)
{
    return object ? object->toAtom() : vm::kNullObjectAtom;
}

vm::VMObject* objectOf(vm::Atom value)
{
    return vm::atomIsNullOrUndefined(value) ? nullptr : static_cast<vm::VMObject*>(vm::atomPointer(value));
}

vm::VMObject* construct(vm::MethodEnv* env, uint32_t classId, std::initializer_list<vm::Atom> arguments)
{
    vm::ClassClosure* type = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(int32_t(classId));
    std::vector<vm::Atom> argv {type->toAtom()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(int32_t(arguments.size()), argv.data())));
}

bool isInstance(vm::MethodEnv* env, vm::VMObject* object, uint32_t classId)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    return toplevel->atomIsType(object->toAtom(), toplevel->playerClassTraits(int32_t(classId)));
}

// The "contextMenu" listener: no capture, priority -1, held weakly.
void listenForContextMenu(vm::MethodEnv* env, vm::VMObject* self)
{
    callMethod(env, self, "addEventListener",
               {text(env, "contextMenu")->toAtom(), boundMethod(self, "onContextMenuEvent", env)->toAtom(), vm::kFalseAtom,
                env->core()->intToAtom(-1), vm::kTrueAtom});
}

// The default edit menu of an editable text object, in menu order (the order of the object's
// edit items).
struct EditItem {
    const char* labelKey;
    const char* command;
    bool (DisplayObject::*enabled)();
};

constexpr EditItem kEditItems[DisplayObject::kEditItemCount] = {
    {"EDIT__CUT", "cut", &DisplayObject::textCanCut},
    {"EDIT__COPY", "copy", &DisplayObject::textCanCopy},
    {"EDIT__PASTE", "paste", &DisplayObject::textCanPaste},
    {"EDIT__DELETE", "clear", &DisplayObject::textCanClear},
    {"EDIT__SELECT_ALL", "selectAll", nullptr},
};

bool editItemEnabled(DisplayObject* object, const EditItem& item)
{
    return !item.enabled || (object->*item.enabled)();
}

// Before an editable text object's menu shows: its clipboard items and link follow the text, or
// the default edit menu's items their commands' availability.
void refreshEditMenu(vm::MethodEnv* env, vm::VMObject* self, vm::VMObject* event)
{
    vm::Toplevel* toplevel = env->toplevel();
    auto* object = static_cast<DisplayObject*>(self);
    vm::VMObject* menu = object->contextMenuField();
    if (!menu)
        toplevel->throwTypeError(kNullReference);
    if (toplevel->objectHasOwnProperty(menu->toAtom(), text(env, "clipboardItems"))) {
        vm::VMObject* items = objectOf(toplevel->getPublicProperty(menu->toAtom(), text(env, "clipboardItems")));
        if (items)
            Bodies::InteractiveObject_configureClipboardItems(self, items, env);
        vm::String* link = object->textLinkAtMouse(event);
        vm::VMObject* request = link && link->length() > 0
                                    ? construct(env, PlayerApiFixtureBlock::ClassId::URLRequest, {link->toAtom()})
                                    : nullptr;
        toplevel->setPublicProperty(menu->toAtom(), text(env, "link"), atomOf(request));
        return;
    }
    if (!object->editItem(0))
        return;
    for (int i = 0; i < DisplayObject::kEditItemCount; ++i) {
        vm::VMObject* entry = object->editItem(i);
        if (!entry)
            toplevel->throwTypeError(kNullReference);
        toplevel->setPublicProperty(entry->toAtom(), text(env, "enabled"), editItemEnabled(object, kEditItems[i]) ? vm::kTrueAtom : vm::kFalseAtom);
    }
}

} // namespace

vm::Atom Bodies::DisplayObject_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

int32_t Bodies::DisplayObject_hitTestObject(vm::VMObject* self, vm::VMObject* obj, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return static_cast<DisplayObject*>(self)->hitTest(false, 0, 0, false, obj);
}

int32_t Bodies::DisplayObject_hitTestPoint(vm::VMObject* self, double x, double y, int32_t shapeFlag, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return static_cast<DisplayObject*>(self)->hitTest(true, x, y, shapeFlag != 0, nullptr);
}

// A new handle on this object each time.
vm::VMObject* Bodies::DisplayObject_get_transform(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* transform = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(PlayerApiFixtureBlock::ClassId::Transform);
    vm::Atom argv[2] = {transform->toAtom(), self->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(transform->construct(1, argv)));
}

// Containers get the listener only once content gives them a menu.
vm::Atom Bodies::InteractiveObject_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    if (!isInstance(env, self, PlayerApiFixtureBlock::ClassId::DisplayObjectContainer))
        listenForContextMenu(env, self);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::InteractiveObject_get_contextMenu(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    auto* object = static_cast<DisplayObject*>(self);
    vm::VMObject* menu = object->contextMenuField();
    if (menu || !object->isRichTextEditor())
        return menu;
    menu = construct(env, PlayerApiFixtureBlock::ClassId::ContextMenu, {});
    if (!toplevel->objectHasOwnProperty(menu->toAtom(), text(env, "clipboardItems"))) {
        vm::VMObject* edit = InteractiveObject__defaultQL9ContextMenu(self, env);
        object->setContextMenuField(edit);
        return edit;
    }
    object->setContextMenuField(menu);
    toplevel->setPublicProperty(menu->toAtom(), text(env, "clipboardItems"),
                                atomOf(InteractiveObject_get_clipboardItems(self, env)));
    toplevel->setPublicProperty(menu->toAtom(), text(env, "clipboardMenu"), vm::kTrueAtom);
    InteractiveObject_configureClipboardItems(self, objectOf(toplevel->getPublicProperty(menu->toAtom(), text(env, "clipboardItems"))),
                                              env);
    return menu;
}

vm::Atom Bodies::InteractiveObject_set_contextMenu(vm::VMObject* self, vm::VMObject* cm, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    listenForContextMenu(env, self);
    static_cast<DisplayObject*>(self)->setContextMenuField(cm);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::InteractiveObject_get_clipboardItems(vm::VMObject*, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    return construct(env, PlayerApiFixtureBlock::ClassId::ContextMenuClipboardItems, {});
}

vm::Atom Bodies::InteractiveObject_configureClipboardItems(vm::VMObject* self, vm::VMObject* items, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!items)
        env->toplevel()->throwTypeError(kNullReference);
    auto* object = static_cast<DisplayObject*>(self);
    const bool answers[] = {object->textCanCut(), object->textCanCopy(), object->textCanPaste(), object->textCanClear(), true};
    static constexpr const char* kNames[] = {"cut", "copy", "paste", "clear", "selectAll"};
    for (size_t i = 0; i < std::size(kNames); ++i)
        env->toplevel()->setPublicProperty(items->toAtom(), text(env, kNames[i]), answers[i] ? vm::kTrueAtom : vm::kFalseAtom);
    return vm::kUndefinedAtom;
}

vm::VMObject* Bodies::InteractiveObject__defaultQL9ContextMenu(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    auto* object = static_cast<DisplayObject*>(self);
    vm::VMObject* menu = construct(env, PlayerApiFixtureBlock::ClassId::NativeMenu, {});
    for (int i = 0; i < DisplayObject::kEditItemCount; ++i) {
        const EditItem& item = kEditItems[i];
        vm::String* label = object->editString(text(env, item.labelKey));
        vm::VMObject* entry = construct(env, PlayerApiFixtureBlock::ClassId::NativeMenuItem, {label->toAtom()});
        object->setEditItem(i, entry);
        callMethod(env, menu, "addItem", {entry->toAtom()});
        callMethod(env, entry, "addEventListener",
                   {text(env, "select")->toAtom(), boundMethod(self, "onEditItemSelect", env)->toAtom(), vm::kFalseAtom,
                    env->core()->intToAtom(0), vm::kFalseAtom});
        toplevel->setPublicProperty(entry->toAtom(), text(env, "enabled"), editItemEnabled(object, item) ? vm::kTrueAtom : vm::kFalseAtom);
    }
    return menu;
}

// The listener every item of the default edit menu shares: the item selected names the command.
vm::Atom Bodies::InteractiveObject_onEditItemSelect(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!event)
        env->toplevel()->throwTypeError(kNullReference);
    const vm::Atom item = env->toplevel()->getPublicProperty(event->toAtom(), text(env, "target"));
    auto* object = static_cast<DisplayObject*>(self);
    for (int i = 0; i < DisplayObject::kEditItemCount; ++i) {
        if (atomOf(object->editItem(i)) == item)
            object->doEditCommand(text(env, kEditItems[i].command));
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::InteractiveObject_onContextMenuEvent(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    if (!event)
        toplevel->throwTypeError(kNullReference);
    if (env->core()->atomToBoolean(callMethod(env, event, "isDefaultPrevented", {})))
        return vm::kUndefinedAtom;
    vm::VMObject* menu = InteractiveObject_get_contextMenu(self, env);
    if (!menu)
        return vm::kUndefinedAtom;
    auto* object = static_cast<DisplayObject*>(self);
    object->setContextMenuOwner();
    if (object->isRichTextEditor())
        refreshEditMenu(env, self, event);
    callMethod(env, menu, "dispatchContextMenuSelect", {event->toAtom()});
    callMethod(env, menu, "display",
               {atomOf(object->stage()), toplevel->getPublicProperty(event->toAtom(), text(env, "stageX")),
                toplevel->getPublicProperty(event->toAtom(), text(env, "stageY"))});
    callMethod(env, event, "stopPropagation", {});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::DisplayObjectContainer_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Sprite_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    static_cast<DisplayObject*>(self)->ensureNode(display::SCharacter::Sprite);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SimpleButton_construct(vm::VMObject* self, vm::VMObject* upState, vm::VMObject* overState, vm::VMObject* downState,
                                        vm::VMObject* hitTestState, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    static_cast<SimpleButtonObject*>(self)->construct(upState, overState, downState, hitTestState);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Shape_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    runBaseConstructor(self, env);
    static_cast<DisplayObject*>(self)->ensureNode(display::SCharacter::Shape);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Atom objectArgv[1] = {env->toplevel()->objectClass()->toAtom()};
    self->coerceAndSetSlot(slotOf(self, "callbackTable"), env->toplevel()->objectClass()->construct(0, objectArgv));
    runBaseConstructor(self, env);
    QVM1Movie__setCallQS3(self, boundMethod(self, "_callQS3", env), env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie_addCallback(vm::VMObject* self, vm::String* functionName, vm::VMObject* closure, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    if (!QVM1Movie_get__interopAvailable(self, env))
        env->toplevel()->throwError(vm::kClassIllegalOperationError, kFeatureNotAvailable);
    env->toplevel()->setPublicProperty(self->getSlotAtom(slotOf(self, "callbackTable")), functionName,
                                       closure ? closure->toAtom() : vm::kNullObjectAtom);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie_call(vm::VMObject* self, vm::String* functionName, vm::Atom* restValues, int32_t restCount,
                                vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    vm::ArrayObject* arguments = vm::aotNewArray(&frame, restCount, restValues);
    if (!QVM1Movie_get__interopAvailable(self, env))
        toplevel->throwError(vm::kClassIllegalOperationError, kFeatureNotAvailable);
    vm::VMObject* bytes = newByteArray(env);
    toplevel->setPublicProperty(bytes->toAtom(), text(env, "objectEncoding"), env->core()->intToAtom(3));
    callMethod(env, bytes, "writeObject", {arguments->toAtom()});
    QVM1Movie__callAS2(self, functionName, bytes, env);
    if (env->core()->atomToNumber(toplevel->getPublicProperty(bytes->toAtom(), text(env, "length"))) == 0)
        return vm::kNullObjectAtom;
    return callMethod(env, bytes, "readObject", {});
}

vm::Atom Bodies::QVM1Movie__callQS3(vm::VMObject* self, vm::String* functionName, vm::VMObject* data, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::Toplevel* toplevel = env->toplevel();
    const vm::Atom found = toplevel->getPublicProperty(self->getSlotAtom(slotOf(self, "callbackTable")), functionName);
    const vm::Atom function = toplevel->getClass(vm::kClassFunction)->coerce(found);
    if (vm::atomIsNullOrUndefined(function))
        toplevel->throwError(vm::kClassError, kCallbackNotRegistered, functionName);
    if (!data)
        toplevel->throwTypeError(1009);
    const vm::Atom arguments = callMethod(env, data, "readObject", {});
    vm::Atom applyArgv[] = {function, vm::kNullObjectAtom, arguments};
    const vm::Atom result = toplevel->callValue(toplevel->getPublicProperty(function, text(env, "apply")), 2, applyArgv);
    toplevel->setPublicProperty(data->toAtom(), text(env, "position"), env->core()->intToAtom(0));
    toplevel->setPublicProperty(data->toAtom(), text(env, "length"), env->core()->intToAtom(0));
    callMethod(env, data, "writeObject", {result});
    return vm::kUndefinedAtom;
}

int32_t Bodies::QVM1Movie_get__interopAvailable(vm::VMObject*, vm::MethodEnv*)
{
    // No first-generation movie runs beside script here.
    return 0;
}

vm::Atom Bodies::QVM1Movie__callAS2(vm::VMObject*, vm::String*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::QVM1Movie__setCallQS3(vm::VMObject*, vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Display_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(PlayerApiFixtureBlock::ClassId::EventDispatcher);
    vm::ClassClosure* displayObject = vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::DisplayObject, {object, dispatcher});
    using ClassId = PlayerApiFixtureBlock::ClassId;
    vm::ClassClosure* interactive = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::InteractiveObject, {object, dispatcher, displayObject});
    vm::ClassClosure* container = vm::BuiltinScript::defineClass(&frame, env, self, ClassId::DisplayObjectContainer, {object, dispatcher, displayObject, interactive});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Sprite, {object, dispatcher, displayObject, interactive, container});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::SimpleButton, {object, dispatcher, displayObject, interactive});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::Shape, {object, dispatcher, displayObject});
    vm::BuiltinScript::defineClass(&frame, env, self, PlayerApiFixtureBlock::ClassId::QVM1Movie, {object, dispatcher, displayObject});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureDisplay
