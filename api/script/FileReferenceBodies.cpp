// FileReference's script half: the extension is read from the name, load hands the native half a
// new byte array, and save turns any value into bytes first. FileFilter stores its three texts.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureFileReferenceBodies.h"

#include "api/natives/net/FileReferenceObject.h"
#include "api/natives/net/ScriptCalls.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

namespace api::playerApiFixtureFileReference {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

[[noreturn]] void throwDataError(vm::MethodEnv* env)
{
    vm::ClassClosure* errorClass = env->toplevel()->getClass(vm::kClassArgumentError);
    vm::Atom argv[2] = {errorClass->toAtom(), env->core()->internConstantString("data")->toAtom()};
    env->core()->throwAtom(errorClass->construct(1, argv));
}

// String(value); an Error it throws becomes ArgumentError "data", anything else thrown passes on.
vm::String* dataText(vm::Atom value, vm::MethodEnv* env)
{
    vm::VMCore* core = env->core();
    vm::Toplevel* toplevel = env->toplevel();
    vm::Atom thrown = vm::kUndefinedAtom;
    {
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            vm::String* text = core->atomToString(value);
            frame.leave();
            return text;
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            thrown = core->currentException->value;
        }
    }
    if (toplevel->atomIsType(thrown, toplevel->getClass(vm::kClassError)->instanceTraits()))
        throwDataError(env);
    core->throwAtom(thrown);
}

} // namespace

vm::Atom Bodies::FileReference_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::FileReference_get_extension(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::String* name = static_cast<FileReferenceObject*>(self)->get_name();
    if (!name || name->length() == 0)
        return nullptr;
    const int32_t dot = name->lastIndexOf(env->core()->internConstantString("."), name->length());
    return dot < 0 ? nullptr : name->substring(dot + 1, name->length());
}

vm::Atom Bodies::FileReference_load(vm::VMObject* self, vm::MethodEnv* env)
{
    auto* arrays = static_cast<vm::ByteArrayClass*>(env->toplevel()->getClass(vm::kClassByteArray));
    static_cast<FileReferenceObject*>(self)->_load(arrays->newByteArray());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FileReference_save(vm::VMObject* self, vm::Atom data, vm::String* defaultFileName, vm::MethodEnv* env)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(env->toplevel());
    toplevel->requirePrimordialPlayer();
    auto* arrays = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray));
    vm::ByteArrayObject* bytes = arrays->newByteArray();
    if (vm::atomIsNullOrUndefined(data))
        throwDataError(env);
    vm::VMObject* object = ScriptCalls::objectOf(data);
    if (vm::atomKind(data) == vm::kStringTag) {
        bytes->writeUTFBytes(env->core()->atomToString(data));
    } else if (object && object->vtable()->traits() == toplevel->getClass(vm::kClassXML)->instanceVTable()->traits()) {
        bytes->writeUTFBytes(env->core()->atomToString(ScriptCalls::callMethod(env, object, "toXMLString", {})));
    } else if (vm::ByteArrayObject* source = vm::ByteArrayObject::fromAtom(data)) {
        bytes->writeBytes(source, 0, 0);
    } else {
        bytes->writeUTFBytes(dataText(data, env));
    }
    bytes->set_position(0);
    static_cast<FileReferenceObject*>(self)->_save(bytes, defaultFileName ? defaultFileName : env->core()->internConstantString(""));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FileFilter_construct(vm::VMObject* self, vm::String* description, vm::String* extension, vm::String* macType,
                                      vm::MethodEnv* env)
{
    ScriptCalls::setProperty(env, self, "description", ScriptCalls::stringOrNull(description));
    ScriptCalls::setProperty(env, self, "extension", ScriptCalls::stringOrNull(extension));
    ScriptCalls::setProperty(env, self, "macType", ScriptCalls::stringOrNull(macType));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::FileReference_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    vm::ClassClosure* dispatcher = static_cast<player::PlayerToplevel*>(env->toplevel())->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::FileReference, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::FileReferenceList, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::FileFilter, {object});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureFileReference
