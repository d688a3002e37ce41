#include "player/core/LegacyRuntime.h"

#include "display/SObject.h"
#include "gc/GC.h"
#include "legacy/HeldValue.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptObject.h"
#include "player/core/LegacyStage.h"

#include <algorithm>

namespace player {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

namespace {

constexpr std::uint16_t kHiddenReadOnlyAttributes = 3;

void releaseFunctionCode(void* data)
{
    const auto* code = static_cast<const LegacyFunctionCode*>(data);
    for (ScriptObject* object : code->scope)
        object->dropRef();
    delete code;
}

void traceFunctionCode(gc::GC* collector, const void* data)
{
    const auto* code = static_cast<const LegacyFunctionCode*>(data);
    for (const ScriptObject* object : code->scope)
        collector->traceGCPointer(object);
    legacy::traceAtom(collector, code->definingClip);
}

}  // namespace

void LegacyRuntime::reportError(int kind, const char* text)
{
    debuggerErrors.push_back(std::to_string(kind) + ": " + text);
}

ScriptObject* LegacyRuntime::newScriptFunction(std::unique_ptr<LegacyFunctionCode> code)
{
    ScriptObject* function = newScriptObject();
    for (ScriptObject* object : code->scope)
        object->incrementRef();
    function->setNativeData(code.release(), &releaseFunctionCode, &traceFunctionCode);
    function->makeAuxiliaryPrivate().nativeFunction = true;
    ScriptObject* prototype = newScriptObject();
    prototype->setMemberByName("constructor", objectValue(function), kHiddenReadOnlyAttributes);
    function->setMemberByName("prototype", objectValue(prototype), kHiddenReadOnlyAttributes);
    linkToClass(function, "Function", true);
    return function;
}

const LegacyFunctionCode* LegacyRuntime::functionCode(const ScriptObject* function)
{
    if (!function || !function->aux().nativeFunction || function->aux().nativeDataReleaser != &releaseFunctionCode)
        return nullptr;
    return static_cast<const LegacyFunctionCode*>(function->aux().nativeData);
}

bool LegacyRuntime::callMethodByName(ScriptObject* object, const char* method, int argumentCount)
{
    return callLegacyFunction(object, nullptr, name(method), argumentCount, false, nullptr);
}

bool LegacyRuntime::callMethod(ScriptObject* object, const char* method, const ScriptAtom* arguments, int count)
{
    ScriptAtom function;
    if (!object || !getMemberByName(object, method, function) || !isFunction(function))
        return false;
    for (int i = count - 1; i >= 0; --i)
        push(arguments[i]);
    callMethodByName(object, method, count);
    pop();
    return true;
}

bool LegacyRuntime::callLegacyFunction(ScriptObject* thisObject, SObject* clip, ScriptAtom function, int argumentCount, bool construct,
                                       ScriptObject* functionObject)
{
    auto notCalled = [this, argumentCount]() {
        const int count = std::min<int>(argumentCount, static_cast<int>(actionStack.size()));
        actionStack.truncate(actionStack.size() - static_cast<std::uint32_t>(count));
        push(ScriptAtom::undefined());
        return false;
    };
    if (scriptAborted)
        return notCalled();
    if (deferCalls) {
        if (deferredCalls.size() >= kMaxDeferredCalls)
            return notCalled();
        DeferredLegacyCall& record = deferredCalls.emplace_back();
        record.thisValue.set(*context_, thisObject && thisObject->displayObject() ? LegacyContext::referenceAtom(*thisObject)
                                                                                   : objectValue(thisObject));
        record.functionObject = functionObject;
        record.function.set(*context_, function);
        record.construct = construct;
        const int count = std::min<int>(argumentCount, static_cast<int>(actionStack.size()));
        for (int i = 0; i < count; ++i)
            record.arguments.emplace_back(*context_, pop());
        push(ScriptAtom::undefined());
        return false;
    }

    ScriptObject* callee = functionObject;
    ScriptAtom thisValue = objectValue(thisObject);
    ScriptObject* owner = nullptr;
    if (!callee) {
        const bool byName = LegacyContext::isText(function);
        ScriptAtom found;
        if (byName && thisObject) {
            const bool ok = versionSevenRules() ? getMemberV7(thisObject, function, found, kReportOwner, construct ? nullptr : &owner)
                                                : getMember(thisObject, function, found, kReportOwner, construct ? nullptr : &owner);
            if (!ok)
                return notCalled();
        } else if (byName) {
            ScriptObject* holder = nullptr;
            if (!getVariableByPath(clip, toText(function).c_str(), found, &holder, 0))
                return notCalled();
            thisValue = objectValue(holder);
        } else {
            found = function;
            thisValue = ScriptAtom::undefined();
        }
        callee = LegacyContext::asObject(found);
    }
    if (actionDepth >= maxCallDepth || scriptNesting >= maxCallDepth) {
        reportError(1, "The script call stack is too deep");
        scriptAborted = true;
        return notCalled();
    }
    if (!callee)
        return notCalled();
    // Calling a super object runs the constructor its chain leads to, on the super object.
    bool newInstance = !functionObject;
    if (callee->superLink()) {
        ScriptAtom constructor;
        if (getMemberByName(callee, "__constructor__", constructor) && LegacyContext::asObject(constructor)) {
            thisValue = objectValue(callee);
            callee = LegacyContext::asObject(constructor);
            construct = true;
            newInstance = false;
        }
    }
    return invokeFunction(callee, thisValue, clip, argumentCount, construct, owner, newInstance);
}

ScriptObject* LegacyRuntime::superReferent(ScriptObject* object, int* levels)
{
    int total = 0;
    for (int links = 0; object && object->superLink() && links < kMaxPrototypeLevels; ++links) {
        total += object->superLevels();
        object = object->superLink();
    }
    if (levels)
        *levels = total;
    return object;
}

ScriptObject* LegacyRuntime::lookupStart(ScriptObject* object, ScriptObject** referent)
{
    int levels = 0;
    ScriptObject* start = superReferent(object, &levels);
    if (referent)
        *referent = start;
    for (int i = 0; i < levels && start; ++i)
        start = start->proto();
    return start;
}

ScriptObject* LegacyRuntime::makeArgumentsObject(ScriptObject* callee, const ScriptAtom* arguments, int count)
{
    ScriptObject* list = newArray(0);
    list->setMemberByName("callee", objectValue(callee), kHiddenReadOnlyAttributes);
    list->setMemberByName("caller", ScriptAtom::null(), kHiddenReadOnlyAttributes);
    for (int i = 0; i < count; ++i)
        list->push(arguments[i]);
    return list;
}

bool LegacyRuntime::invokeFunction(ScriptObject* callee, ScriptAtom thisValue, SObject* clip, int count, bool construct,
                                   ScriptObject* owner, bool newInstance)
{
    const LegacyFunctionCode* code = functionCode(callee);
    const bool native = callee->aux().native != nullptr;
    if (!native && !code) {
        const int dropped = std::min<int>(count, static_cast<int>(actionStack.size()));
        actionStack.truncate(actionStack.size() - static_cast<std::uint32_t>(dropped));
        push(ScriptAtom::undefined());
        return false;
    }
    if (construct && newInstance) {
        ScriptObject* instance = newScriptObject();
        ScriptAtom prototype;
        if (getMemberByName(callee, "prototype", prototype))
            instance->setProto(LegacyContext::asObject(prototype));
        if (!versionSevenRules())
            instance->setMemberByName("constructor", objectValue(callee), 257);
        instance->setMemberByName("__constructor__", objectValue(callee), 129);
        thisValue = objectValue(instance);
    }
    const int available = std::min<int>(count, static_cast<int>(actionStack.size()));
    legacy::HeldValues arguments(*context_);
    arguments.reserve(static_cast<std::size_t>(available));
    for (int i = 0; i < available; ++i)
        arguments.push_back(pop());

    if (native) {
        legacy::LegacyNativeCall call;
        call.player = this;
        call.host = this;
        call.function = callee;
        call.thisObject = LegacyContext::asObject(thisValue);
        call.arguments = arguments.data();
        call.argumentCount = available;
        call.construct = construct;
        call.word = callee->aux().nativeWord;
        ++scriptNesting;
        callee->aux().native(call);
        --scriptNesting;
        // A constructor may put another object in place of `this` (Object(value) does).
        if (construct && call.thisObject != LegacyContext::asObject(thisValue))
            thisValue = context_->makeObject(call.thisObject);
        push(construct ? thisValue : call.result);
        return false;
    }

    QueuedLegacyCall queued;
    queued.code = code;
    queued.callee = callee;
    queued.kind = construct ? 2 : 1;
    ScriptObject* thisObject = LegacyContext::asObject(thisValue);
    SObject* thisClip = thisObject ? static_cast<SObject*>(thisObject->displayObject()) : nullptr;
    SObject* definingClip = toDisplayObject(code->definingClip);
    SObject* target = code->version < 6 ? (thisClip ? thisClip : clip ? clip : definingClip) : definingClip ? definingClip : clip;
    queued.targetClip.set(*context_, displayObjectValue(target));
    ScriptObject* activation = newScriptObject();
    queued.activation = activation;
    // A call on a super object runs on the object its links finally refer to.
    const ScriptAtom contextThis = thisObject && thisObject->superLink() ? objectValue(superReferent(thisObject)) : thisValue;
    if (code->version >= 6) {
        queued.scope.push_back(activation);
        queued.scope.insert(queued.scope.end(), code->scope.begin(), code->scope.end());
    } else {
        queued.scope = {getGlobalObject(), target ? clipObject(walkToRoot(target)) : nullptr, activation};
    }
    queued.registers.assign(code->registerCount, legacy::HeldValue(*context_));
    const std::uint16_t flags = code->flags;
    if (!(flags & LegacyFunctionCode::kSuppressThis)) {
        queued.thisValue.set(*context_, contextThis);
        if (!(flags & LegacyFunctionCode::kPreloadThis))
            activation->setMemberByName("this", contextThis, kHiddenReadOnlyAttributes);
    }
    if (!(flags & LegacyFunctionCode::kSuppressArguments)) {
        queued.argumentsObject = makeArgumentsObject(callee, arguments.data(), available);
        if (!(flags & LegacyFunctionCode::kPreloadArguments))
            activation->setMemberByName("arguments", objectValue(queued.argumentsObject));
    }
    for (std::size_t i = 0; i < code->parameters.size(); ++i) {
        const LegacyFunctionCode::Parameter& parameter = code->parameters[i];
        const bool inRegister = parameter.registerNumber != 0 && parameter.registerNumber < code->registerCount;
        if (i < arguments.size()) {
            if (inRegister)
                queued.registers[parameter.registerNumber] = arguments[i];
            else
                activation->setMemberByName(parameter.name.c_str(), arguments[i]);
        } else if (!inRegister) {
            activation->setMemberByName(parameter.name.c_str(), ScriptAtom::undefined());
        }
    }
    ScriptObject* superObject = nullptr;
    if (code->version >= 6 && thisObject && !(flags & LegacyFunctionCode::kSuppressSuper)) {
        // Lookups on super start one prototype above the object that held the called function.
        int ownerSteps = 0;
        ScriptObject* step = lookupStart(thisObject);
        while (owner && step && step != owner && ownerSteps < kMaxPrototypeLevels) {
            step = step->proto();
            ++ownerSteps;
        }
        superObject = newScriptObject();
        superObject->setSuperLink(thisObject, owner && step == owner ? 1 + ownerSteps : 1);
        if (!(flags & LegacyFunctionCode::kPreloadSuper))
            activation->setMemberByName("super", objectValue(superObject), kHiddenReadOnlyAttributes);
    }
    std::size_t next = 1;
    auto preload = [&](std::uint16_t flag, ScriptAtom value) {
        if ((flags & flag) && next < queued.registers.size())
            queued.registers[next++] = value;
    };
    preload(LegacyFunctionCode::kPreloadThis, contextThis);
    preload(LegacyFunctionCode::kPreloadArguments, objectValue(queued.argumentsObject));
    preload(LegacyFunctionCode::kPreloadSuper, objectValue(superObject));
    preload(LegacyFunctionCode::kPreloadRoot, target ? objectValue(clipObject(walkToRoot(target))) : ScriptAtom::undefined());
    preload(LegacyFunctionCode::kPreloadParent,
            target && target->parent && target->parent != stage_.displayRoot() ? objectValue(clipObject(target->parent))
                                                                                : ScriptAtom::undefined());
    preload(LegacyFunctionCode::kPreloadGlobal, objectValue(getGlobalObject()));
    queuedCalls.push_back(std::move(queued));
    push(construct ? thisValue : ScriptAtom::undefined());
    return true;
}

void LegacyRuntime::runDeferredCalls(bool debuggerActive)
{
    if (debuggerActive) {
        const bool wasDeferring = deferCalls;
        deferCalls = false;
        for (std::size_t i = 0; i < deferredCalls.size(); ++i) {
            DeferredLegacyCall record = deferredCalls[i];
            if (record.done || record.cancelled)
                continue;
            const bool onClip = record.thisValue.value().kind() == ScriptAtom::kDisplayObject;
            ScriptObject* thisObject = onClip ? LegacyContext::referencedObject(record.thisValue) : record.thisValue.object();
            if (onClip && !thisObject) {
                deferredCalls[i].done = true;
                continue;
            }
            for (auto argument = record.arguments.rbegin(); argument != record.arguments.rend(); ++argument)
                push(*argument);
            callLegacyFunction(thisObject, nullptr, record.function, static_cast<int>(record.arguments.size()), record.construct,
                               record.functionObject);
            pop();
            deferredCalls[i].done = true;
        }
        deferCalls = wasDeferring;
        std::erase_if(deferredCalls, [](const DeferredLegacyCall& record) { return record.cancelled; });
        return;
    }
    deferredCalls.clear();
}

std::vector<ScriptObject*> LegacyRuntime::globalObjects()
{
    std::vector<ScriptObject*> globals{getGlobalObject()};
    for (auto& context : contexts_) {
        if (context->globalObject && context->globalObject != globals.front())
            globals.push_back(context->globalObject);
    }
    return globals;
}

bool LegacyRuntime::broadcastToGlobals(const char* objectPath, const char* method, const ScriptAtom* arguments, int count)
{
    bool called = false;
    for (ScriptObject* global : globalObjects()) {
        ScriptObject* target = global;
        std::string path = objectPath ? objectPath : "";
        std::size_t start = 0;
        while (target && start < path.size()) {
            const std::size_t end = std::min(path.find('.', start), path.size());
            ScriptAtom member;
            target = getMemberByName(target, path.substr(start, end - start).c_str(), member) ? LegacyContext::asObject(member) : nullptr;
            start = end + 1;
        }
        if (!target)
            continue;
        for (int i = count - 1; i >= 0; --i)
            push(arguments[i]);
        callMethodByName(target, method, count);
        pop();
        called = true;
    }
    return called;
}

}  // namespace player
