// The input constant classes of skellan.ui: constants only, stored by the class initializers;
// Keyboard.CharCodeStrings lists the key names in key-character order.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureUiBodies.h"

#include "vm/abc/Multiname.h"
#include "vm/builtin/BuiltinScript.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureUi {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

// The key names in the order of their characters U+F700 onwards.
constexpr const char* kKeyNames[] = {
    "Up",     "Down",   "Left",  "Right",  "F1",     "F2",     "F3",     "F4",       "F5",      "F6",    "F7",     "F8",
    "F9",     "F10",    "F11",   "F12",    "F13",    "F14",    "F15",    "F16",      "F17",     "F18",   "F19",    "F20",
    "F21",    "F22",    "F23",   "F24",    "F25",    "F26",    "F27",    "F28",      "F29",     "F30",   "F31",    "F32",
    "F33",    "F34",    "F35",   "Insert", "Delete", "Home",   "Begin",  "End",      "PgUp",    "PgDn",  "PrntScrn", "ScrlLck",
    "Pause",  "SysReq", "Break", "Reset",  "Stop",   "Menu",   "User",   "Sys",      "Print",   "ClrLn", "ClrDsp", "InsLn",
    "DelLn",  "InsChr", "DelChr", "Prev",  "Next",   "Select", "Exec",   "Undo",     "Redo",    "Find",  "Help",   "ModeSw",
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 72);

} // namespace

vm::Atom Bodies::Keyboard_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::KeyLocation_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::KeyboardType_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MouseCursor_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MultitouchInputMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Mouse_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::XMLUI_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::CustomActions_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Multitouch_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::MouseCursorData_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Keyboard_staticInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    Keyboard_storeConstants(self, env);
    vm::Atom names[72];
    for (size_t i = 0; i < 72; ++i)
        names[i] = env->core()->internConstantString(kKeyNames[i])->toAtom();
    vm::ArrayObject* list = vm::aotNewArray(&frame, 72, names);
    vm::Multiname name;
    env->toplevel()->publicName(env->core()->internConstantString("CharCodeStrings"), name);
    vm::aotInitProperty(&frame, &name, self->toAtom(), list->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Ui_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {ClassId::Keyboard, ClassId::KeyLocation, ClassId::KeyboardType, ClassId::MouseCursor, ClassId::MultitouchInputMode,
                        ClassId::Mouse, ClassId::MouseCursorData, ClassId::Multitouch, ClassId::XMLUI, ClassId::CustomActions})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureUi
