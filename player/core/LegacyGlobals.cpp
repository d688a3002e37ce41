#include "player/core/LegacyNativeSupport.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "legacy/HeldValue.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacySound.h"
#include "player/DateTimeSource.h"
#include "player/LegacyDate.h"
#include "player/core/Capabilities.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerSession.h"
#include "player/core/LegacyStage.h"
#include "player/core/LegacyLoaders.h"
#include "player/core/LegacyFileReferences.h"
#include "player/core/LegacyLocalConnections.h"
#include "player/core/LegacyNetConnections.h"
#include "player/core/LegacyXmlSockets.h"
#include "platform/host/darwin/PrivateMemory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace player {

namespace {

constexpr std::uint16_t kHiddenReadOnly = 3;
constexpr std::uint16_t kHiddenReadOnlyFixed = 7;
constexpr std::uint16_t kHiddenFromVersion6 = 128;
constexpr int32_t kDateConstructorWord = 256;
constexpr int32_t kExternalInterfaceClass = 14;
// The SharedObject natives' class, and the store's code of deleteAll (getDiskUsage is the next).
constexpr int32_t kSharedObjectClass = 2106;
constexpr int32_t kSharedObjectDeleteAll = 206;

ScriptAtom argumentOr(LegacyNativeCall& call, int index, ScriptAtom fallback)
{
    return index < call.argumentCount ? call.arguments[index] : fallback;
}

// The task's resident private memory, in whole pages.
void privateBytes(LegacyNativeCall& call)
{
    constexpr uint64_t kPageBytes = 4096;
    call.result = nativeRuntime(call).number(double(platform::darwin::privateResidentBytes() / kPageBytes * kPageBytes));
}

// Object(value) answers the value as an object; `new Object(value)` on a plain `this` yields it
// instead of the new object.
void objectConstructor(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    const ScriptAtom value = argumentOr(call, 0, ScriptAtom::undefined());
    const bool given = value != ScriptAtom::undefined() && value != ScriptAtom::null();
    ScriptObject* object = given ? runtime.atomToObject(value) : nullptr;
    if (call.construct) {
        if (object && call.thisObject && call.thisObject->isPlainObject())
            call.thisObject = object;
        return;
    }
    const int kind = value.kind();
    if (given && (kind == ScriptAtom::kObject || kind == ScriptAtom::kDisplayObject))
        call.result = value;
    else
        call.result = LegacyRuntime::objectValue(object ? object : runtime.newScriptObject());
}

void objectValueOf(LegacyNativeCall& call)
{
    call.result = LegacyRuntime::objectValue(call.thisObject);
}

void objectToString(LegacyNativeCall& call)
{
    call.result = nativeRuntime(call).string("[object Object]");
}

void emptyConstructor(LegacyNativeCall&)
{
}

void netConnectionConstructor(LegacyNativeCall& call)
{
    if (!call.thisObject)
        return;
    LegacyRuntime& runtime = nativeRuntime(call);
    call.thisObject->setKind(ScriptObject::kNetConnection);
    call.thisObject->setMemberByName("isConnected", ScriptAtom::makeBool(false), kHiddenReadOnlyFixed);
    call.thisObject->setMemberByName("contentType", runtime.string("application/x-qfv"));
}

// Methods of native classes this player offers no implementation for answer nothing.
void unimplementedNative(LegacyNativeCall&)
{
}

void releaseTime(void* time)
{
    delete static_cast<double*>(time);
}

void capabilitiesQuery(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.word == 1)
        call.result = runtime.number(runtime.stage().capabilitiesHostNumber());
    else if (call.thisObject && call.word == 0)
        runtime.refreshCapabilities(call.thisObject);
}

// Calls the event's method on every listener of "_listeners". Old content walks the live list, so
// a listener that removes itself makes the next one be skipped; newer content walks a copy.
void broadcastToListeners(LegacyRuntime& runtime, LegacyNativeCall& call, ScriptAtom event)
{
    ScriptAtom listenersValue;
    ScriptObject* listeners =
        runtime.getMemberByName(call.thisObject, "_listeners", listenersValue) ? LegacyContext::asObject(listenersValue) : nullptr;
    if (!listeners || call.argumentCount < 1)
        return;
    const ScriptAtom* extra = call.arguments + 1;
    const int extraCount = call.argumentCount - 1;
    auto notify = [&](ScriptAtom element) {
        ScriptObject* listener = runtime.atomToObject(element);
        if (!listener)
            return;
        ScriptAtom method;
        if (runtime.getMember(listener, event, method, 0, nullptr)) {
            if (ScriptObject* function = LegacyContext::asObject(method)) {
                ScriptAtom ignored;
                runtime.callFunction(function, listener, extra, extraCount, ignored);
            }
        }
        call.result = ScriptAtom::makeBool(true);
    };
    if (runtime.effectiveContentVersion() <= 6) {
        for (std::int32_t i = 0; i < listeners->getLength(); ++i)
            notify(listeners->getIndexedMember(i));
        return;
    }
    legacy::HeldValues copy(runtime.context());
    for (std::int32_t i = 0; i < listeners->getLength(); ++i)
        copy.push_back(listeners->getIndexedMember(i));
    for (ScriptAtom element : copy)
        notify(element);
}

// Class 101: the methods every object inherits and the global "Object" constructor.
void objectNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.word == 9) {
        objectConstructor(call);
        return;
    }
    ScriptObject* self = call.thisObject;
    if (!self)
        return;
    const ScriptAtom first = argumentOr(call, 0, ScriptAtom::undefined());
    auto memberName = [&](ScriptAtom value) { return runtime.name(runtime.toText(value).c_str()); };
    switch (call.word) {
    case 0:
        call.result = ScriptAtom::makeBool(call.argumentCount >= 2 &&
                                           self->watch(memberName(first), call.arguments[1], argumentOr(call, 2, ScriptAtom::undefined())));
        break;
    case 1:
        call.result = ScriptAtom::makeBool(call.argumentCount >= 1 && self->unwatch(memberName(first)));
        break;
    case 2:
        call.result = ScriptAtom::makeBool(call.argumentCount >= 3 && self->addProperty(memberName(first), call.arguments[1], call.arguments[2]));
        break;
    case 3:
        call.result = LegacyRuntime::objectValue(self);
        break;
    case 4:
        call.result = runtime.string(self->isFunction() ? "[type Function]" : "[object Object]");
        break;
    case 5:
    case 7: {
        const std::uint16_t hidden = call.word == 5 ? legacy::ScriptSlot::kBelowVersion6Only : legacy::ScriptSlot::kDontEnum;
        const legacy::ScriptSlot* slot = call.argumentCount ? self->findSlot(memberName(first)) : nullptr;
        call.result = ScriptAtom::makeBool(slot && !(slot->attributes & hidden));
        break;
    }
    case 6: {
        bool found = false;
        ScriptObject* object = call.argumentCount ? runtime.atomToObject(first) : nullptr;
        int depth = 0;
        for (ScriptObject* proto = object ? object->proto() : nullptr; proto && !found && depth <= ScriptObject::kMaxPrototypeDepth;
             proto = proto->proto(), ++depth)
            found = proto == self;
        call.result = ScriptAtom::makeBool(found);
        break;
    }
    case 8: {
        const ScriptAtom classValue = argumentOr(call, 1, ScriptAtom::undefined());
        const bool noClass = classValue == ScriptAtom::undefined() || classValue == ScriptAtom::null();
        ScriptObject* classFunction = LegacyContext::asObject(classValue);
        if (call.argumentCount != 2 || (!noClass && !(classFunction && classFunction->isFunction()))) {
            call.result = ScriptAtom::makeBool(false);
            break;
        }
        call.result = ScriptAtom::makeBool(runtime.registerClass(runtime.toText(first).c_str(), noClass ? nullptr : classFunction));
        break;
    }
    case 10:
    case 11: {
        if (!self->isFunction())
            break;
        ScriptObject* receiver = call.argumentCount > 0 ? runtime.atomToObject(first) : nullptr;
        if (!receiver)
            receiver = runtime.getGlobalObject();
        if (!runtime.canAccessObject(receiver, 0))
            break;
        legacy::HeldValues arguments(runtime.context());
        if (call.word == 10) {
            arguments.assign(call.arguments + std::min(call.argumentCount, 1), call.arguments + call.argumentCount);
        } else if (ScriptObject* list = call.argumentCount > 1 ? LegacyContext::asObject(call.arguments[1]) : nullptr) {
            for (std::int32_t i = 0; i < list->getLength(); ++i)
                arguments.push_back(list->getIndexedMember(i));
        }
        ScriptAtom result = ScriptAtom::undefined();
        runtime.callFunction(self, receiver, arguments.data(), static_cast<int>(arguments.size()), result);
        call.result = result;
        break;
    }
    case 12:
        if (call.argumentCount > 0)
            broadcastToListeners(runtime, call, memberName(first));
        break;
    default:
        break;
    }
}

// Class numbers to dispatchers, in table order; classes this player does not offer get the
// dispatcher that answers nothing.
struct LegacyNativeClass {
    std::uint64_t classNumber;
    legacy::NativeFunction dispatcher;
};

constexpr legacy::NativeFunction kNone = &unimplementedNative;

const LegacyNativeClass legacyNativeClassTable[] = {
    {101, &objectNative},     {105, &legacy::LegacyButton::dispatch},  {667, &legacy::LegacyVideo::dispatch},  {104, &legacy::LegacyTextField::dispatch},  {113, &legacy::LegacyStyleSheet::dispatch},
    {110, &LegacyRuntime::textFormatNative},  {106, &LegacyRuntime::numberNative},  {107, &LegacyRuntime::booleanNative},  {250, kNone},  {251, &LegacyRuntime::stringNative},
    {252, &LegacyRuntime::arrayNative},  {253, &LegacyRuntime::xmlNative},  {1999, &legacy::LegacyViewQuery::dispatch},  {2100, kNone},  {2101, kNone},
    {2108, kNone}, {2102, &LegacyRuntime::cameraNative}, {2104, &LegacyRuntime::microphoneNative}, {2106, &LegacyRuntime::invokeSharedObject}, {2107, kNone},
    {2150, kNone}, {2151, kNone}, {2200, &LegacyLocalConnections::native}, {LegacyFileReferences::kClassNumber, &LegacyFileReferences::native}, {LegacyFileReferences::kListClassNumber, &LegacyFileReferences::listNative},
    {13, &legacy::LegacyIme::dispatch},   {12, kNone},   {666, &legacy::LegacyStage::dispatch},  {901, &legacy::LegacyDrawing::dispatch},  {1100, &legacy::LegacyBitmapData::dispatch},
    {1101, &legacy::LegacyDropShadowFilter::dispatch}, {1102, &legacy::LegacyBlurFilter::dispatch}, {1103, &legacy::LegacyGlowFilter::dispatch}, {1105, &legacy::LegacyColorTransform::dispatch}, {1106, &legacy::LegacyTransform::dispatch},
    {1107, &legacy::LegacyBevelFilter::dispatch}, {1108, &legacy::LegacyGradientFilter::dispatch}, {1109, &legacy::LegacyConvolutionFilter::dispatch}, {1110, &legacy::LegacyColorMatrixFilter::dispatch}, {1111, &legacy::LegacyDisplacementMapFilter::dispatch},
    {1112, &legacy::LegacyFilterClone::dispatch}, {2401, &LegacyRuntime::localStorageNative}, {2198, &LegacyRuntime::hostPageNative}, {100, &LegacyRuntime::globalFunctionNative}, {1021, &legacy::LegacyRedrawRegions::dispatch},
    {1066, &LegacyRuntime::trustedTextNative}, {1067, &legacy::LegacyTextSnapshot::dispatch}, {103, &LegacyRuntime::dateNative}, {200, &LegacyRuntime::mathNative}, {102, &LegacyRuntime::caseConversionNative},
    {2, &LegacyRuntime::actionContextNative}, {3, &LegacyRuntime::conversionNative}, {1, &LegacyRuntime::propertyFlagsNative},
    {4, &LegacyRuntime::registrationNative}, {9, &LegacyRuntime::updateRequestNative},
    {700, &legacy::LegacyColor::dispatch},  {800, &LegacyRuntime::keyNative},  {900, &legacy::LegacyClip::dispatch},  {5, &LegacyRuntime::pointerNative},    {11, &capabilitiesQuery},
    {500, &legacy::LegacySound::dispatch},  {300, &LegacyXmlParse::dispatch},  {301, &LegacyVariableLoad::dispatch},  {400, &LegacyXmlSockets::native},  {600, &LegacyRuntime::selectionNative},
    {112, &LegacyClipLoader::dispatch},  {kExternalInterfaceClass, &LegacyRuntime::externalInterfaceNative}, {LegacyUrlResolution::kClassNumber, &LegacyUrlResolution::dispatch},
};
static_assert(std::size(legacyNativeClassTable) == 68);

// "ASnative" (method 0) and "ASconstructor" (method 1): a native function by its two numbers.
void legacyASnative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.argumentCount != 2)
        return;
    const std::uint32_t classNumber = legacy::legacyNumberToUnsigned(runtime.toNumber(call.arguments[0], true));
    const std::uint32_t method = legacy::legacyNumberToUnsigned(runtime.toNumber(call.arguments[1], true));
    runtime.makeNativeFunction(classNumber, method, call.word == 1, call.result);
}

}  // namespace

void LegacyRuntime::dateNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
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
            receiver->makeAuxiliaryPrivate().nativeData = new double(time);
            receiver->makeAuxiliaryPrivate().nativeDataReleaser = &releaseTime;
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

void LegacyRuntime::makeNativeFunction(std::uint32_t classNumber, std::uint32_t method, bool withPrototype, ScriptAtom& out)
{
    auto cached = nativeClassCache_.find(classNumber);
    if (cached == nativeClassCache_.end()) {
        int entry = -1;
        ++nativeClassTableScans_;
        for (int i = 0; i < static_cast<int>(std::size(legacyNativeClassTable)); ++i) {
            if (static_cast<std::uint32_t>(legacyNativeClassTable[i].classNumber) == classNumber) {
                entry = i;
                break;
            }
        }
        cached = nativeClassCache_.emplace(classNumber, entry).first;
    }
    if (cached->second < 0)
        return;
    ScriptObject* function = newScriptObject();
    out = objectValue(function);
    if (withPrototype) {
        ScriptObject* prototype = newScriptObject();
        linkToClass(prototype, "Object", false);
        prototype->setMemberByName("constructor", out, kHiddenReadOnly);
        function->setMemberByName("prototype", objectValue(prototype), kHiddenReadOnly);
    }
    function->makeNativeFunction(legacyNativeClassTable[cached->second].dispatcher, static_cast<std::int32_t>(method));
    linkToClass(function, "Function", true);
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
    return buildingGlobal_ ? globalUnderConstruction_ : context.globalObject.get();
}

void LegacyRuntime::reportAccessors(ScriptObject* object)
{
    const LegacySecurityContext& context = securityContext ? *securityContext : ownContext_;
    if (!context.globalObject || buildingGlobal_)
        return;
    CorePlayer* player = stage_.corePlayer();
    if (DebuggerSession* session = player ? player->debuggerSession() : nullptr)
        session->reportAccessors(object);
}

void LegacyRuntime::objectCreated(ScriptObject* object)
{
    CorePlayer* player = stage_.corePlayer();
    if (DebuggerSession* session = player ? player->debuggerSession() : nullptr)
        session->objectCreated(object);
}

void LegacyRuntime::memberAssigned(ScriptObject* object, legacy::ScriptSlot& slot, bool created)
{
    CorePlayer* player = buildingGlobal_ ? nullptr : stage_.corePlayer();
    if (DebuggerSession* session = player ? player->debuggerSession() : nullptr)
        session->memberAssigned(object, slot, created);
}

void LegacyRuntime::memberDeleted(ScriptObject* object, ScriptAtom name)
{
    CorePlayer* player = buildingGlobal_ ? nullptr : stage_.corePlayer();
    if (DebuggerSession* session = player ? player->debuggerSession() : nullptr)
        session->memberDeleted(object, name);
}

void LegacyRuntime::reportDeniedAccess(SObject* node)
{
    CorePlayer* player = stage_.corePlayer();
    DebuggerSession* session = player ? player->debuggerSession() : nullptr;
    if (!session)
        return;
    SObject* refused = node ? node : levelRoot(0);
    const char* url = refused ? stage_.movieUrl(refused) : nullptr;
    session->accessDenied(url ? url : "");
}

bool LegacyRuntime::createGlobalObject()
{
    LegacySecurityContext& context = securityContext ? *securityContext : ownContext_;
    buildingGlobal_ = true;
    ScriptObject* global = newScriptObject();
    globalUnderConstruction_ = global;
    global->setMemberByName("_global", objectValue(global));

    ScriptObject* factory = newScriptObject();
    factory->makeNativeFunction(&legacyASnative, 0);
    global->setMemberByName("ASnative", objectValue(factory));
    ScriptObject* constructorFactory = newScriptObject();
    constructorFactory->makeNativeFunction(&legacyASnative, 1);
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
        if (!slot.inUse())
            continue;
        slot.attributes |= legacy::ScriptSlot::kDontEnum;
        if (ScriptObject* member = LegacyContext::asObject(slot.value))
            member->makeAuxiliaryPrivate().className = toText(slot.name);
    }
    if (ScriptObject* system = LegacyContext::asObject(global->getMember("System"))) {
        ScriptObject* getter = newScriptObject();
        getter->makeNativeFunction(&privateBytes, 0);
        system->addProperty(name("privateBytes"), objectValue(getter), ScriptAtom::null());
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
    // Query serves only the first filling, so it stays deletable.
    ScriptObject* query = newScriptObject();
    query->makeNativeFunction(&capabilitiesQuery, 0);
    capabilities->setMemberByName("Query", objectValue(query), legacy::ScriptSlot::kDontEnum);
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
        defineNativeFunction(prototype, netMethods[id], &LegacyNetConnections::native, id);
    global->setMemberByName("NetConnection", objectValue(netConnection));
    ScriptObject* sharedObject = makeNativeClass(&emptyConstructor, 0, nullptr);
    defineNativeFunction(sharedObject, "deleteAll", &LegacyRuntime::invokeSharedObject, kSharedObjectDeleteAll);
    defineNativeFunction(sharedObject, "getDiskUsage", &LegacyRuntime::invokeSharedObject, kSharedObjectDeleteAll + 1);
    global->setMemberByName("SharedObject", objectValue(sharedObject));

    // The object model's own classes that the player's glue relies on (boxing, arrays, clips).
    const struct {
        const char* name;
        legacy::NativeFunction dispatcher;
        int32_t constructor, valueOf, toString;
    } wrappers[] = {{"Number", &LegacyRuntime::numberNative, 2, 0, 1},
                    {"String", &LegacyRuntime::stringNative, 0, 2, 1},
                    {"Boolean", &LegacyRuntime::booleanNative, 2, 0, 1}};
    for (const auto& wrapper : wrappers) {
        ScriptObject* wrapperClass = makeNativeClass(wrapper.dispatcher, wrapper.constructor, &prototype);
        defineNativeFunction(prototype, "valueOf", wrapper.dispatcher, wrapper.valueOf);
        defineNativeFunction(prototype, "toString", wrapper.dispatcher, wrapper.toString);
        global->setMemberByName(wrapper.name, objectValue(wrapperClass));
    }
    global->setMemberByName("Array", objectValue(makeNativeClass(&LegacyRuntime::arrayNative, 0, nullptr)));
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
        existing->second->makeAuxiliaryPrivate().registeredName.clear();
        context.classRegistry.erase(existing);
    }
    if (classFunction) {
        context.classRegistry.emplace(linkageName, classFunction);
        classFunction->makeAuxiliaryPrivate().registeredName = linkageName;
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
