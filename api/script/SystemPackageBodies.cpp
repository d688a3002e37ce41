// Security domains, System, Security, the input-method stub, byte orders and Trace: class
// definitions, System's 32-bit memory figure and the stub's answers.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureSystemPackageBodies.h"

#include "api/script/ClassConstants.h"

#include "api/natives/system/SystemClass.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/objects/AotInterface.h"
#include "vm/types/MethodEnv.h"

#include <cmath>

namespace api {

using Bodies = PlayerApiFixtureSystemPackageBodies;
using Block = PlayerApiFixtureBlock;

vm::Atom Bodies::SecurityDomain_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityDomain_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::System_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::System_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// The figure while it is a whole number that fits in 32 bits, else 0: it neither wraps nor
// saturates.
uint32_t Bodies::System_static_get_totalMemory(vm::VMObject* self, vm::MethodEnv*)
{
    const double bytes = static_cast<SystemClass*>(self)->get_totalMemoryNumber();
    return bytes >= 0 && bytes <= 4294967295.0 && std::floor(bytes) == bytes ? uint32_t(bytes) : 0;
}

vm::Atom Bodies::Security_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Security_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, {
                             {"REMOTE", "remote"},
                             {"LOCAL_WITH_FILE", "localWithFile"},
                             {"LOCAL_WITH_NETWORK", "localWithNetwork"},
                             {"LOCAL_TRUSTED", "localTrusted"},
                             {"APPLICATION", "application"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityPrivilege_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityPrivilege_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, {
                             {"FILE", "file"},
                             {"FILE_READ", "fileRead"},
                             {"FILE_WRITE", "fileWrite"},
                             {"FILE_APPSTORE", "fileAppstore"},
                             {"FILE_PATHACCESS", "filePathAccess"},
                             {"FILE_TEMP", "fileTemp"},
                             {"FILE_WRITE_RESOURCE", "fileWriteResource"},
                             {"HTTP_ALL", "httpAll"},
                             {"HTML", "html"},
                             {"WINDOW", "window"},
                             {"SCREEN", "screen"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityPanel_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SecurityPanel_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, {
                             {"DEFAULT", "default"},
                             {"PRIVACY", "privacy"},
                             {"LOCAL_STORAGE", "localStorage"},
                             {"MICROPHONE", "microphone"},
                             {"CAMERA", "camera"},
                             {"DISPLAY", "display"},
                             {"SETTINGS_MANAGER", "settingsManager"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::IME_static_get_enabled(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::IME_static_set_enabled(vm::VMObject*, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::String* Bodies::IME_static_get_conversionMode(vm::VMObject*, vm::MethodEnv*)
{
    return nullptr;
}

vm::Atom Bodies::IME_static_set_conversionMode(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_setCompositionString(vm::VMObject*, vm::String*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_doConversion(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_compositionSelectionChanged(vm::VMObject*, int32_t, int32_t, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IME_static_compositionAbandoned(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

int32_t Bodies::IME_static_get_isSupported(vm::VMObject*, vm::MethodEnv*)
{
    return 0;
}

vm::Atom Bodies::IMEConversionMode_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::IMEConversionMode_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, {
                             {"ALPHANUMERIC_FULL", "ALPHANUMERIC_FULL"},
                             {"ALPHANUMERIC_HALF", "ALPHANUMERIC_HALF"},
                             {"CHINESE", "CHINESE"},
                             {"JAPANESE_HIRAGANA", "JAPANESE_HIRAGANA"},
                             {"JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_FULL"},
                             {"JAPANESE_KATAKANA_HALF", "JAPANESE_KATAKANA_HALF"},
                             {"KOREAN", "KOREAN"},
                             {"UNKNOWN", "UNKNOWN"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Endian_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Endian_staticInit(vm::VMObject* self, vm::MethodEnv*)
{
    ClassConstants::store(self, {
                             {"BIG_ENDIAN", "bigEndian"},
                             {"LITTLE_ENDIAN", "littleEndian"}});
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Trace_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Trace_staticInit(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::SystemPackage_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(Block::ClassId::EventDispatcher);
    for (uint32_t id : {Block::ClassId::SecurityDomain, Block::ClassId::System, Block::ClassId::Security,
                        Block::ClassId::SecurityPrivilege, Block::ClassId::SecurityPanel, Block::ClassId::IMEConversionMode,
                        Block::ClassId::Endian, Block::ClassId::Trace})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::BuiltinScript::defineClass(&frame, env, self, Block::ClassId::IME, {object, dispatcher});
    return vm::kUndefinedAtom;
}

} // namespace api
