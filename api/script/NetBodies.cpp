// The request classes: URLRequest keeps its state in its native part; URLRequestHeader is a plain
// pair; URLVariables reads and writes URL-encoded query texts through its dynamic properties.
// URLLoader relays the events of its private URLStream and turns the bytes into its data.

#include "PlayerApiFixtureBlock.h"
#include "PlayerApiFixtureNetBodies.h"

#include "api/natives/net/URLRequestDefaultsClass.h"
#include "api/natives/net/URLRequestObject.h"
#include "api/natives/net/URLStreamObject.h"
#include "api/natives/net/URLVariablesCodec.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/builtin/BuiltinScript.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

namespace api::playerApiFixtureNet {

using ClassId = PlayerApiFixtureBlock::ClassId;

namespace {

player::PlayerToplevel* toplevelOf(vm::MethodEnv* env)
{
    return static_cast<player::PlayerToplevel*>(env->toplevel());
}

vm::Atom stringOrNull(vm::String* text)
{
    return text ? text->toAtom() : vm::kNullStringAtom;
}

uint32_t bindingId(vm::VMObject* object, const char* name)
{
    return vm::TraitsBindings::idOf(object->traits()->getBindings()->findByName(object->core()->internConstantString(name)));
}

// A method of the object's class bound to it, as reading a method property makes one.
vm::VMObject* boundMethod(vm::VMObject* object, const char* name, vm::MethodEnv* env)
{
    vm::MethodEnv* method = object->vtable()->methodAt(bindingId(object, name));
    return vm::MethodClosure::create(env->toplevel(), method, object->toAtom());
}

URLStreamObject* streamOf(vm::VMObject* loader)
{
    const vm::Atom stream = loader->getSlotAtom(bindingId(loader, "stream"));
    return vm::atomIsNullOrUndefined(stream) ? nullptr : static_cast<URLStreamObject*>(vm::atomPointer(stream));
}

vm::Atom field(vm::VMObject* self, vm::MethodEnv* env, const char* name)
{
    return env->toplevel()->getPublicProperty(self->toAtom(), env->core()->internConstantString(name));
}

void setField(vm::VMObject* self, vm::MethodEnv* env, const char* name, vm::Atom value)
{
    env->toplevel()->setPublicProperty(self->toAtom(), env->core()->internConstantString(name), value);
}

// The loader's own dispatchEvent, so that an override sees the event.
void redispatch(vm::VMObject* loader, vm::VMObject* event, vm::MethodEnv* env)
{
    vm::Atom argv[2] = {loader->toAtom(), event ? event->toAtom() : vm::kNullObjectAtom};
    env->toplevel()->callValue(field(loader, env, "dispatchEvent"), 1, argv);
}

} // namespace

vm::Atom Bodies::URLRequest_construct(vm::VMObject* self, vm::String* url, vm::MethodEnv* env)
{
    player::PlayerToplevel* toplevel = toplevelOf(env);
    auto* defaults = static_cast<URLRequestDefaultsClass*>(toplevel->playerClass(ClassId::URLRequestDefaults));
    static_cast<URLRequestObject*>(self)->construct(defaults, toplevel->playerClassTraits(ClassId::URLRequestHeader), url);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLRequestHeader_construct(vm::VMObject* self, vm::String* name, vm::String* value, vm::MethodEnv* env)
{
    vm::Toplevel* toplevel = env->toplevel();
    toplevel->setPublicProperty(self->toAtom(), env->core()->internConstantString("name"), stringOrNull(name));
    toplevel->setPublicProperty(self->toAtom(), env->core()->internConstantString("value"), stringOrNull(value));
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLRequestMethod_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLRequestDefaults_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLVariables_construct(vm::VMObject* self, vm::String* source, vm::MethodEnv*)
{
    if (source)
        URLVariablesCodec::decode(self, source);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLVariables_decode(vm::VMObject* self, vm::String* source, vm::MethodEnv*)
{
    URLVariablesCodec::decode(self, source);
    return vm::kUndefinedAtom;
}

vm::String* Bodies::URLVariables_toString(vm::VMObject* self, vm::MethodEnv*)
{
    return URLVariablesCodec::encode(self);
}

vm::Atom Bodies::URLStream_construct(vm::VMObject* self, vm::MethodEnv*)
{
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLLoader_construct(vm::VMObject* self, vm::VMObject* request, vm::MethodEnv* env)
{
    setField(self, env, "data", vm::kUndefinedAtom);
    setField(self, env, "dataFormat", env->core()->internConstantString("text")->toAtom());
    static_cast<EventDispatcherObject*>(self)->initialize(nullptr);
    player::PlayerToplevel* toplevel = toplevelOf(env);
    vm::ClassClosure* streamClass = toplevel->playerClass(ClassId::URLStream);
    vm::Atom receiver = streamClass->toAtom();
    auto* stream = static_cast<URLStreamObject*>(vm::atomPointer(streamClass->construct(0, &receiver)));
    self->coerceAndSetSlot(bindingId(self, "stream"), stream->toAtom());
    vm::VMCore* core = env->core();
    static constexpr struct {
        const char* type;
        const char* listener;
    } kRelays[] = {{"open", "redirectEvent"},  {"ioError", "onComplete"},   {"securityError", "redirectEvent"},
                   {"httpStatus", "redirectEvent"}, {"progress", "onProgress"}, {"complete", "onComplete"}};
    for (const auto& relay : kRelays)
        stream->addEventListener(core->internConstantString(relay.type), boundMethod(self, relay.listener, env), false, 0, false);
    if (request)
        stream->load(request);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLLoader_load(vm::VMObject* self, vm::VMObject* request, vm::MethodEnv* env)
{
    URLStreamObject* stream = streamOf(self);
    if (!stream)
        env->toplevel()->throwTypeError(1009);
    stream->load(request);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLLoader_close(vm::VMObject* self, vm::MethodEnv* env)
{
    URLStreamObject* stream = streamOf(self);
    if (!stream)
        env->toplevel()->throwTypeError(1009);
    stream->close();
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLLoader_addEventListener(vm::VMObject* self, vm::String* type, vm::VMObject* listener, int32_t useCapture,
                                            int32_t priority, int32_t useWeakReference, vm::MethodEnv* env)
{
    static_cast<EventDispatcherObject*>(self)->addEventListener(type, listener, useCapture != 0, priority, useWeakReference != 0);
    // Response statuses are relayed only once somebody listens for them here.
    if (type && type->equalsLatin1("httpResponseStatus")) {
        if (URLStreamObject* stream = streamOf(self))
            stream->addEventListener(env->core()->internConstantString("httpResponseStatus"), boundMethod(self, "redirectEvent", env),
                                     false, 0, false);
    }
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLLoader_redirectEvent(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    redispatch(self, event, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLLoader_onProgress(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    if (!event)
        env->toplevel()->throwTypeError(1009);
    vm::VMCore* core = env->core();
    const int32_t loaded = core->atomToInt32(field(event, env, "bytesLoaded"));
    const int32_t total = core->atomToInt32(field(event, env, "bytesTotal"));
    setField(self, env, "bytesLoaded", core->uintToAtom(uint32_t(loaded)));
    setField(self, env, "bytesTotal", core->uintToAtom(uint32_t(total)));
    redispatch(self, event, env);
    return vm::kUndefinedAtom;
}

// For "complete" and "ioError": whatever the stream holds becomes data in the chosen format
// before the loader passes the event on.
vm::Atom Bodies::URLLoader_onComplete(vm::VMObject* self, vm::VMObject* event, vm::MethodEnv* env)
{
    player::PlayerToplevel* toplevel = toplevelOf(env);
    auto* arrays = static_cast<vm::ByteArrayClass*>(toplevel->getClass(vm::kClassByteArray));
    vm::ByteArrayObject* bytes = arrays->newByteArray();
    URLStreamObject* stream = streamOf(self);
    if (!stream)
        toplevel->throwTypeError(1009);
    stream->readBytes(bytes, 0, 0);
    const vm::Atom format = field(self, env, "dataFormat");
    auto formatIs = [&](const char* name) {
        return vm::atomKind(format) == vm::kStringTag && !vm::atomIsNull(format) && env->core()->atomToString(format)->equalsLatin1(name);
    };
    if (formatIs("binary")) {
        setField(self, env, "data", bytes->toAtom());
    } else if (formatIs("variables") && bytes->get_length() > 0) {
        vm::ClassClosure* variablesClass = toplevel->playerClass(ClassId::URLVariables);
        vm::Atom argv[2] = {variablesClass->toAtom(), bytes->_toString()->toAtom()};
        setField(self, env, "data", variablesClass->construct(1, argv));
    } else {
        setField(self, env, "data", bytes->_toString()->toAtom());
    }
    redispatch(self, event, env);
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::URLLoaderDataFormat_construct(vm::VMObject*, vm::MethodEnv*)
{
    return vm::kUndefinedAtom;
}

// A new set of options plays the whole stream from its beginning: start -2, len -1, offset -1.
vm::Atom Bodies::NetStreamPlayOptions_construct(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::Invoker::storeSlotDefaults(env, self->toAtom());
    return vm::kUndefinedAtom;
}

vm::Atom Bodies::Net_scriptInit(vm::VMObject* self, vm::MethodEnv* env)
{
    vm::AotFrame frame(env);
    vm::ClassClosure* object = vm::BuiltinScript::objectClass(env);
    for (uint32_t id : {ClassId::URLRequest, ClassId::URLRequestHeader, ClassId::URLRequestMethod, ClassId::URLRequestDefaults,
                        ClassId::URLVariables, ClassId::URLLoaderDataFormat, ClassId::NetStreamPlayOptions})
        vm::BuiltinScript::defineClass(&frame, env, self, id, {object});
    vm::ClassClosure* dispatcher = toplevelOf(env)->playerClass(ClassId::EventDispatcher);
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::URLStream, {object, dispatcher});
    vm::BuiltinScript::defineClass(&frame, env, self, ClassId::URLLoader, {object, dispatcher});
    return vm::kUndefinedAtom;
}

} // namespace api::playerApiFixtureNet
