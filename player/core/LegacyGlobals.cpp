#include "player/core/LegacyRuntime.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "legacy/NativeCall.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "player/DateTimeSource.h"
#include "player/LegacyDate.h"
#include "player/core/Capabilities.h"
#include "player/core/LegacyStage.h"
#include "platform/host/darwin/PrivateMemory.h"

#include <cmath>

namespace player {

using legacy::LegacyContext;
using legacy::NativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;

namespace {

constexpr std::uint16_t kHiddenReadOnly = 3;
constexpr std::uint16_t kHiddenReadOnlyFixed = 7;
constexpr std::uint16_t kHiddenFromVersion6 = 128;
constexpr int32_t kDateConstructorWord = 256;
constexpr int32_t kExternalInterfaceClass = 14;
// The SharedObject natives' class, and the store's code of deleteAll (getDiskUsage is the next).
constexpr int32_t kSharedObjectClass = 2106;
constexpr int32_t kSharedObjectDeleteAll = 206;

LegacyRuntime& runtimeOf(NativeCall& call)
{
    return *static_cast<LegacyRuntime*>(call.player);
}

ScriptAtom argumentOr(NativeCall& call, int index, ScriptAtom fallback)
{
    return index < call.argumentCount ? call.arguments[index] : fallback;
}

// The task's resident private memory, in whole pages.
void privateBytes(NativeCall& call)
{
    constexpr uint64_t kPageBytes = 4096;
    call.result = runtimeOf(call).number(double(platform::darwin::privateResidentBytes() / kPageBytes * kPageBytes));
}

void objectConstructor(NativeCall& call)
{
    if (!call.construct)
        call.result = LegacyRuntime::objectValue(runtimeOf(call).newScriptObject());
}

void objectValueOf(NativeCall& call)
{
    call.result = LegacyRuntime::objectValue(call.thisObject);
}

void objectToString(NativeCall& call)
{
    call.result = runtimeOf(call).string("[object Object]");
}

// Number, String and Boolean: a construction wraps the primitive; a call converts to it.
void wrapperConstructor(NativeCall& call)
{
    LegacyRuntime& runtime = runtimeOf(call);
    ScriptAtom argument = argumentOr(call, 0, ScriptAtom::undefined());
    ScriptAtom primitive;
    int kind;
    switch (call.word) {
    case ScriptObject::kNumberWrapper:
        primitive = runtime.number(call.argumentCount ? runtime.toNumber(argument, true) : 0);
        kind = ScriptObject::kNumberWrapper;
        break;
    case ScriptObject::kStringWrapper:
        primitive = runtime.string(call.argumentCount ? runtime.toText(argument).c_str() : "");
        kind = ScriptObject::kStringWrapper;
        break;
    default:
        primitive = ScriptAtom::makeBool(call.argumentCount && legacy::atomToBoolean(runtime, argument));
        kind = ScriptObject::kBooleanWrapper;
        break;
    }
    if (!call.construct || !call.thisObject) {
        call.result = primitive;
        return;
    }
    call.thisObject->setKind(kind);
    call.thisObject->aux().value = primitive;
}

void wrapperValueOf(NativeCall& call)
{
    call.result = call.thisObject ? call.thisObject->aux().value : ScriptAtom::undefined();
}

void wrapperToString(NativeCall& call)
{
    LegacyRuntime& runtime = runtimeOf(call);
    call.result = runtime.string(call.thisObject ? runtime.toText(call.thisObject->aux().value).c_str() : "");
}

void emptyConstructor(NativeCall&)
{
}

void arrayConstructor(NativeCall& call)
{
    ScriptObject* list = call.construct && call.thisObject ? call.thisObject : runtimeOf(call).newArray(0);
    list->setKind(ScriptObject::kArray);
    for (int i = 0; i < call.argumentCount; ++i)
        list->push(call.arguments[i]);
    if (!call.construct)
        call.result = LegacyRuntime::objectValue(list);
}

void netConnectionConstructor(NativeCall& call)
{
    if (!call.thisObject)
        return;
    LegacyRuntime& runtime = runtimeOf(call);
    call.thisObject->setKind(ScriptObject::kNetConnection);
    call.thisObject->setMemberByName("isConnected", ScriptAtom::makeBool(false), kHiddenReadOnlyFixed);
    call.thisObject->setMemberByName("contentType", runtime.string("application/x-qfv"));
}

// Methods of native classes this player offers no implementation for answer nothing.
void unimplementedNative(NativeCall&)
{
}

void releaseTime(void* time)
{
    delete static_cast<double*>(time);
}

void capabilitiesQuery(NativeCall& call)
{
    LegacyRuntime& runtime = runtimeOf(call);
    if (call.word == 1)
        call.result = runtime.number(runtime.stage().capabilitiesHostNumber());
    else if (call.thisObject && call.word == 0)
        runtime.refreshCapabilities(call.thisObject);
}

// Native functions by class and method number; the factory hands them out.
void asNative(NativeCall& call)
{
    LegacyRuntime& runtime = runtimeOf(call);
    if (call.argumentCount < 2)
        return;
    const int32_t classNumber = legacy::legacyNumberToInteger(runtime.toNumber(call.arguments[0], true));
    const int32_t method = legacy::legacyNumberToInteger(runtime.toNumber(call.arguments[1], true));
    legacy::NativeFunction native = &unimplementedNative;
    int32_t word = method;
    if (classNumber == 101 && method == 9)
        native = &objectConstructor;
    else if (classNumber == 11)
        native = &capabilitiesQuery;
    else if (classNumber == 103)
        native = &LegacyRuntime::dateNative;
    else if (classNumber == 110)
        native = &LegacyRuntime::textFormatNative;
    else if (classNumber == 253)
        native = &LegacyRuntime::xmlNative;
    else if (classNumber == kExternalInterfaceClass)
        native = &LegacyRuntime::externalInterfaceNative;
    else if (classNumber == kSharedObjectClass)
        native = &LegacyRuntime::invokeSharedObject;
    ScriptObject* function = runtime.newScriptObject();
    function->makeNativeFunction(native, word);
    call.result = LegacyRuntime::objectValue(function);
}

}  // namespace

void LegacyRuntime::dateNative(NativeCall& call)
{
    LegacyRuntime& runtime = runtimeOf(call);
    const int version = runtime.effectiveContentVersion();
    const DateTimeSource& zone = *runtime.timeSource;
    double numbers[7];
    const int count = call.argumentCount < 7 ? call.argumentCount : 7;
    for (int i = 0; i < count; ++i)
        numbers[i] = runtime.toNumber(call.arguments[i], true);
    ScriptObject* receiver = call.thisObject;
    if (call.word == kDateConstructorWord && call.construct) {
        if (!receiver || (receiver->kind() != ScriptObject::kPlain && receiver->kind() != ScriptObject::kDate))
            return;
        const double time = constructDateTime(numbers, count, version, zone);
        if (receiver->kind() == ScriptObject::kDate && receiver->aux().nativeData) {
            *static_cast<double*>(receiver->aux().nativeData) = time;
        } else {
            receiver->aux().nativeData = new double(time);
            receiver->aux().nativeDataReleaser = &releaseTime;
        }
        receiver->setKind(ScriptObject::kDate);
        return;
    }
    double unused = 0;
    double* stored = &unused;
    if (call.word != kDateConstructorWord && call.word != kDateConstructorWord + 1) {
        if (!receiver || receiver->kind() != ScriptObject::kDate || !receiver->aux().nativeData)
            return;
        stored = static_cast<double*>(receiver->aux().nativeData);
    }
    DateResult result = callDateMethod(call.word, *stored, numbers, count, version, zone);
    if (result.kind == DateResult::kNumber)
        call.result = runtime.number(result.number);
    else if (result.kind == DateResult::kText)
        call.result = runtime.string(result.text.text() ? result.text.text() : "");
}

ScriptObject* LegacyRuntime::newScriptObject(int kind)
{
    ScriptObject* object = context_->newObject(kind);
    object->setDomain(securityContext ? securityContext->domain : ownContext_.domain);
    return object;
}

ScriptObject* LegacyRuntime::newArray(int32_t length)
{
    ScriptObject* list = newScriptObject(ScriptObject::kArray);
    list->setLength(length);
    linkToClass(list, "Array", true);
    return list;
}

ScriptObject* LegacyRuntime::makeNativeClass(legacy::NativeFunction constructor, int32_t word, ScriptObject** prototype)
{
    ScriptObject* classFunction = newScriptObject();
    ScriptObject* classPrototype = newScriptObject();
    linkToClass(classPrototype, "Object", false);
    classPrototype->setMemberByName("constructor", objectValue(classFunction), kHiddenReadOnly);
    classFunction->setMemberByName("prototype", objectValue(classPrototype), kHiddenReadOnly);
    classFunction->makeNativeFunction(constructor, word);
    linkToClass(classFunction, "Function", true);
    if (prototype)
        *prototype = classPrototype;
    return classFunction;
}

void LegacyRuntime::defineNativeFunction(ScriptObject* object, const char* memberName, legacy::NativeFunction native, int32_t word)
{
    ScriptObject* function = newScriptObject();
    function->makeNativeFunction(native, word);
    object->setMemberByName(memberName, objectValue(function), kHiddenReadOnly);
}

void LegacyRuntime::linkToClass(ScriptObject* object, const char* className, bool hidden)
{
    ScriptObject* global = buildingGlobal_ ? globalUnderConstruction_ : getGlobalObject();
    if (!object || !global)
        return;
    legacy::ScriptSlot* slot = global->findSlot(name(className));
    ScriptObject* classFunction = slot ? LegacyContext::asObject(slot->value) : nullptr;
    legacy::ScriptSlot* prototypeSlot = classFunction ? classFunction->findSlot(name("prototype")) : nullptr;
    ScriptObject* prototype = prototypeSlot ? LegacyContext::asObject(prototypeSlot->value) : nullptr;
    if (!prototype)
        return;
    object->setMemberByName("constructor", objectValue(classFunction), kHiddenReadOnly);
    object->setProto(prototype);
    (void)hidden;
}

ScriptObject* LegacyRuntime::getGlobalObject()
{
    LegacySecurityContext& context = securityContext ? *securityContext : ownContext_;
    if (!context.globalObject && !buildingGlobal_)
        createGlobalObject();
    return buildingGlobal_ ? globalUnderConstruction_ : context.globalObject;
}

bool LegacyRuntime::createGlobalObject()
{
    LegacySecurityContext& context = securityContext ? *securityContext : ownContext_;
    buildingGlobal_ = true;
    ScriptObject* global = newScriptObject();
    globalUnderConstruction_ = global;
    global->setMemberByName("_global", objectValue(global));

    ScriptObject* factory = newScriptObject();
    factory->makeNativeFunction(&asNative, 0);
    global->setMemberByName("ASnative", objectValue(factory));
    ScriptObject* constructorFactory = newScriptObject();
    constructorFactory->makeNativeFunction(&asNative, 1);
    global->setMemberByName("ASconstructor", objectValue(constructorFactory));

    // Object and Function share the native (101, 9); their prototypes carry the object basics.
    ScriptObject* objectClass = newScriptObject();
    objectClass->makeNativeFunction(&objectConstructor, 9);
    ScriptObject* objectPrototype = newScriptObject();
    defineNativeFunction(objectPrototype, "valueOf", &objectValueOf, 0);
    defineNativeFunction(objectPrototype, "toString", &objectToString, 0);
    objectClass->setMemberByName("prototype", objectValue(objectPrototype), kHiddenReadOnly);
    ScriptObject* functionClass = newScriptObject();
    functionClass->makeNativeFunction(&objectConstructor, 9);
    ScriptObject* functionPrototype = newScriptObject();
    functionPrototype->setProto(objectPrototype);
    functionClass->setMemberByName("prototype", objectValue(functionPrototype), kHiddenReadOnly);
    global->setMemberByName("Object", objectValue(objectClass), 0);
    global->setMemberByName("Function", objectValue(functionClass), kHiddenFromVersion6);
    linkToClass(objectClass, "Function", true);
    linkToClass(functionClass, "Function", true);

    global->setMemberByName("NaN", number(NAN));
    global->setMemberByName("Infinity", number(INFINITY));
    addGlobalClasses(global);
    global->deleteMember(name("_global"));
    for (legacy::ScriptSlot& slot : global->slots()) {
        slot.attributes |= legacy::ScriptSlot::kDontEnum;
        if (ScriptObject* member = LegacyContext::asObject(slot.value))
            member->aux().className = toText(slot.name);
    }
    if (ScriptObject* system = LegacyContext::asObject(global->getMember("System"))) {
        ScriptObject* getter = newScriptObject();
        getter->makeNativeFunction(&privateBytes, 0);
        system->setAccessor(name("privateBytes"), objectValue(getter), ScriptAtom::undefined());
    }
    context.globalObject = global;
    buildingGlobal_ = false;
    globalUnderConstruction_ = nullptr;
    return true;
}

void LegacyRuntime::addGlobalClasses(ScriptObject* global)
{
    ScriptObject* prototype = nullptr;
    ScriptObject* date = makeNativeClass(&LegacyRuntime::dateNative, kDateConstructorWord, &prototype);
    const char* dateMethods[] = {"getFullYear", "getYear",    "getMonth",   "getDate",         "getDay",        "getHours",
                                 "getMinutes",  "getSeconds", "getMilliseconds", "setFullYear", "setMonth", "setDate",
                                 "setHours",    "setMinutes", "setSeconds", "setMilliseconds", "getTime",       "setTime",
                                 "getTimezoneOffset", "toString", "setYear"};
    for (int32_t id = 0; id < static_cast<int32_t>(std::size(dateMethods)); ++id)
        defineNativeFunction(prototype, dateMethods[id], &LegacyRuntime::dateNative, id);
    const char* utcMethods[] = {"getUTCFullYear", "getUTCYear", "getUTCMonth", "getUTCDate", "getUTCDay", "getUTCHours",
                                "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds", "setUTCFullYear", "setUTCMonth",
                                "setUTCDate", "setUTCHours", "setUTCMinutes", "setUTCSeconds", "setUTCMilliseconds"};
    for (int32_t id = 0; id < static_cast<int32_t>(std::size(utcMethods)); ++id)
        defineNativeFunction(prototype, utcMethods[id], &LegacyRuntime::dateNative, id + 128);
    defineNativeFunction(date, "UTC", &LegacyRuntime::dateNative, kDateConstructorWord + 1);
    global->setMemberByName("Date", objectValue(date));

    ScriptObject* system = newScriptObject();
    ScriptObject* capabilities = newScriptObject();
    for (const char* flag : {"hasAudio", "hasMP3", "hasAudioEncoder", "hasVideoEncoder", "hasAccessibility"})
        capabilities->setMemberByName(flag, ScriptAtom::makeBool(true), kHiddenReadOnly);
    capabilities->setMemberByName("hasTLS", ScriptAtom::makeBool(false), kHiddenReadOnly);
    capabilities->setMemberByName("screenResolutionX", number(800), kHiddenReadOnly);
    capabilities->setMemberByName("screenResolutionY", number(600), kHiddenReadOnly);
    capabilities->setMemberByName("screenDPI", number(72), kHiddenReadOnly);
    capabilities->setMemberByName("screenColor", string("color"), kHiddenReadOnly);
    capabilities->setMemberByName("pixelAspectRatio", number(1), kHiddenReadOnly);
    defineNativeFunction(capabilities, "Query", &capabilitiesQuery, 0);
    callMethodByName(capabilities, "Query", 0);
    pop();
    capabilities->deleteMember(name("Query"));
    system->setMemberByName("capabilities", objectValue(capabilities), kHiddenReadOnly);
    global->setMemberByName("System", objectValue(system));

    ScriptObject* netConnection = makeNativeClass(&netConnectionConstructor, 0, &prototype);
    prototype->setMemberByName("proxyType", string("none"), kHiddenReadOnly);
    const char* netMethods[] = {"connect",  "close", "call",   "addHeader", "connectedProxyType", "usingTLS",
                                "protocol", "nearID", "farID", "nearNonce", "farNonce"};
    for (int32_t id = 0; id < static_cast<int32_t>(std::size(netMethods)); ++id)
        defineNativeFunction(prototype, netMethods[id], &unimplementedNative, id);
    global->setMemberByName("NetConnection", objectValue(netConnection));
    ScriptObject* sharedObject = makeNativeClass(&emptyConstructor, 0, nullptr);
    defineNativeFunction(sharedObject, "deleteAll", &LegacyRuntime::invokeSharedObject, kSharedObjectDeleteAll);
    defineNativeFunction(sharedObject, "getDiskUsage", &LegacyRuntime::invokeSharedObject, kSharedObjectDeleteAll + 1);
    global->setMemberByName("SharedObject", objectValue(sharedObject));

    // The object model's own classes that the player's glue relies on (boxing, arrays, clips).
    const struct {
        const char* name;
        int32_t kind;
    } wrappers[] = {{"Number", ScriptObject::kNumberWrapper}, {"String", ScriptObject::kStringWrapper}, {"Boolean", ScriptObject::kBooleanWrapper}};
    for (const auto& wrapper : wrappers) {
        ScriptObject* wrapperClass = makeNativeClass(&wrapperConstructor, wrapper.kind, &prototype);
        defineNativeFunction(prototype, "valueOf", &wrapperValueOf, 0);
        defineNativeFunction(prototype, "toString", &wrapperToString, 0);
        global->setMemberByName(wrapper.name, objectValue(wrapperClass));
    }
    global->setMemberByName("Array", objectValue(makeNativeClass(&arrayConstructor, 0, nullptr)));
    for (const char* clipClass : {"MovieClip", "Button", "TextField", "Video"})
        global->setMemberByName(clipClass, objectValue(makeNativeClass(&emptyConstructor, 0, nullptr)));
}

void LegacyRuntime::refreshCapabilities(ScriptObject* capabilities)
{
    if (stage_.fillCapabilities(capabilities))
        return;
    Capabilities record = Capabilities::runtimeDefaults();
    record.hasTLS = hasTls;
    setCapabilityMembers(record, std::string(), capabilities);
}

void LegacyRuntime::setCapabilityMembers(const Capabilities& c, const std::string& serverString, ScriptObject* object)
{
    auto text = [&](const char* name, const std::string& value) {
        object->setMemberByName(name, string(value.c_str()), kCapabilityAttributes);
    };
    auto flag = [&](const char* name, bool value) { object->setMemberByName(name, ScriptAtom::makeBool(value), kCapabilityAttributes); };
    text("serverString", serverString);
    text("version", c.version);
    flag("hasAudio", c.hasAudio);
    flag("hasStreamingAudio", c.hasStreamingAudio);
    flag("hasStreamingVideo", c.hasStreamingVideo);
    flag("hasEmbeddedVideo", c.hasEmbeddedVideo);
    flag("hasMP3", c.hasMP3);
    flag("hasAudioEncoder", c.hasAudioEncoder);
    flag("hasVideoEncoder", c.hasVideoEncoder);
    flag("hasAccessibility", c.hasAccessibility);
    flag("hasPrinting", c.hasPrinting);
    flag("hasScreenPlayback", c.hasScreenPlayback);
    flag("hasScreenBroadcast", c.hasScreenBroadcast);
    flag("isDebugger", c.isDebugger);
    text("playerType", c.playerType);
    flag("avHardwareDisable", c.avHardwareDisable);
    flag("localFileReadDisable", c.localFileReadDisable);
    flag("windowlessDisable", c.windowlessDisable);
    flag("hasTLS", c.hasTLS);
    text("maxLevelIDC", c.maxLevelIDC);
    flag("isEmbeddedInQuirefold", c.isEmbeddedInQuirefold);
    object->setMemberByName("screenDPI", number(c.screenDPI), kCapabilityAttributes);
}

bool LegacyRuntime::registerClass(const char* linkageName, ScriptObject* classFunction)
{
    LegacySecurityContext& context = securityContext ? *securityContext : ownContext_;
    auto existing = context.classRegistry.find(linkageName);
    if (existing != context.classRegistry.end()) {
        existing->second->aux().registeredName.clear();
        context.classRegistry.erase(existing);
    }
    if (classFunction) {
        context.classRegistry.emplace(linkageName, classFunction);
        classFunction->aux().registeredName = linkageName;
    }
    return true;
}

ScriptObject* LegacyRuntime::registeredClass(const char* linkageName)
{
    LegacySecurityContext& context = securityContext ? *securityContext : ownContext_;
    for (auto& [registered, classFunction] : context.classRegistry) {
        if (namesMatch(registered, linkageName))
            return classFunction;
    }
    return nullptr;
}

bool LegacyRuntime::runConstructor(SObject* clip)
{
    if (!clip)
        return false;
    ScriptObject* object = clipObject(clip);
    ScriptObject* classFunction = nullptr;
    const char* builtin = clip->kind == display::SCharacter::Button     ? "Button"
                          : clip->kind == display::SCharacter::EditText ? "TextField"
                          : clip->kind == display::SCharacter::Video    ? "Video"
                                                                        : nullptr;
    if (builtin) {
        ScriptAtom found;
        if (getMemberByName(getGlobalObject(), builtin, found))
            classFunction = LegacyContext::asObject(found);
    } else if (clip->character && !clip->character->exportName.empty()) {
        classFunction = registeredClass(clip->character->exportName.c_str());
    }
    if (!classFunction) {
        setClassByName(object, "MovieClip");
        return false;
    }
    ScriptAtom prototype;
    if (getMemberByName(classFunction, "prototype", prototype))
        object->setProto(LegacyContext::asObject(prototype));
    object->setMemberByName("constructor", objectValue(classFunction), kHiddenReadOnly);
    invokeFunction(classFunction, objectValue(object), clip, 0, true, nullptr, false);
    pop();
    return true;
}

}  // namespace player
