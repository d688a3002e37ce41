#include "player/core/LegacyRuntime.h"

#include "display/Geometry.h"
#include "display/SObject.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "player/CStringFunctions.h"
#include "player/NumberText.h"
#include "player/SystemMemory.h"
#include "player/core/LegacyStage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace player {

using legacy::LegacyContext;
using legacy::ScriptAtom;
using legacy::ScriptObject;

namespace {

bool isTextKind(int kind)
{
    return kind == ScriptAtom::kString || kind == ScriptAtom::kName;
}

bool isNumericKind(int kind)
{
    return kind == ScriptAtom::kInteger || kind == ScriptAtom::kNumber;
}

// Owns a C text made by the conversions.
struct CText {
    explicit CText(char* text) : text(text) {}
    ~CText() { systemFree(text); }
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    const char* get() const { return text ? text : ""; }
    char* text;
};

}  // namespace

ScriptAtom LegacyRuntime::displayObjectValue(SObject* object)
{
    return object ? LegacyContext::referenceAtom(*clipObject(object)) : ScriptAtom::null();
}

LegacyRuntime::SObject* LegacyRuntime::toDisplayObject(ScriptAtom value)
{
    const ScriptObject* object = value.kind() == ScriptAtom::kDisplayObject ? LegacyContext::referencedObject(value)
                                                                             : LegacyContext::asObject(value);
    return object ? static_cast<SObject*>(object->displayObject()) : nullptr;
}

LegacyRuntime::ScriptObject* LegacyRuntime::clipObjectAtPath(const char* path)
{
    return resolveTargetPath(objectValue(clipObject(rootClipOfContext(true, nullptr))), path, kNoColonSeparator | kDisplayObjectsOnly,
                             nullptr);
}

std::string LegacyRuntime::toText(ScriptAtom value)
{
    CText text(legacy::atomToCString(*this, value));
    return text.get();
}

char* LegacyRuntime::targetPath(ScriptAtom displayObject)
{
    SObject* clip = toDisplayObject(displayObject);
    return clip ? duplicateCString(getTargetPath(clip, '.', 0).c_str()) : nullptr;
}

char* LegacyRuntime::stringWrapperText(ScriptAtom object)
{
    ScriptObject* wrapper = LegacyContext::asObject(object);
    if (!wrapper || wrapper->kind() != ScriptObject::kStringWrapper)
        return nullptr;
    return legacy::atomToCString(*this, wrapper->aux().value);
}

ScriptAtom LegacyRuntime::callToString(ScriptAtom object)
{
    ScriptObject* target = LegacyContext::asObject(object);
    if (!target)
        return ScriptAtom::undefined();
    callMethodByName(target, "toString", 0);
    return pop();
}

bool LegacyRuntime::isFunction(ScriptAtom object)
{
    ScriptObject* target = LegacyContext::asObject(object);
    return target && target->isFunction();
}

char* LegacyRuntime::multiByteString(ScriptAtom text)
{
    const legacy::StringRep16* rep = LegacyContext::asText(text);
    if (!rep || rep->empty())
        return nullptr;
    return duplicateCString(rep->newEncodedCopy().c_str());
}

const void* LegacyRuntime::foldedKey(ScriptAtom name)
{
    const legacy::StringRep16* rep = LegacyContext::asText(name);
    if (!rep)
        return nullptr;
    return LegacyContext::asText(context_->internName(rep->units()))->foldedKey();
}

ScriptAtom LegacyRuntime::pop()
{
    return actionStack.pop();
}

bool LegacyRuntime::toPrimitive(ScriptAtom value, ScriptAtom& out, int hint)
{
    ScriptObject* object = LegacyContext::asObject(value);
    if (!object) {
        out = value.resolved();
        return true;
    }
    if (hint == 0)
        hint = object->kind() == ScriptObject::kDate ? 2 : 1;
    callMethodByName(object, hint == 2 ? "toString" : "valueOf", 0);
    out = pop();
    return out.kind() != ScriptAtom::kObject;
}

bool LegacyRuntime::valuesEqual(ScriptAtom a, ScriptAtom b)
{
    for (;;) {
        a = a.resolved();
        b = b.resolved();
        if (a == b)
            return true;
        const int kindA = a.kind();
        const int kindB = b.kind();
        if (legacy::sameKindForEquality(a, b)) {
            switch (kindA) {
            case ScriptAtom::kInteger:
            case ScriptAtom::kNumber:
                return toNumber(a, true) == toNumber(b, true);
            case ScriptAtom::kUndefined:
            case ScriptAtom::kNull:
                return true;
            case ScriptAtom::kDisplayObject:
                return getTargetPath(toDisplayObject(a), '.', 0) == getTargetPath(toDisplayObject(b), '.', 0);
            case ScriptAtom::kString:
            case ScriptAtom::kName:
                return LegacyContext::asText(a)->units() == LegacyContext::asText(b)->units();
            case ScriptAtom::kBoolean:
                return a.booleanValue() == b.booleanValue();
            default:
                return false;
            }
        }
        const bool nothingA = kindA == ScriptAtom::kUndefined || kindA == ScriptAtom::kNull;
        const bool nothingB = kindB == ScriptAtom::kUndefined || kindB == ScriptAtom::kNull;
        if (nothingA && nothingB)
            return true;
        if ((isNumericKind(kindA) && isTextKind(kindB)) || (isTextKind(kindA) && isNumericKind(kindB)))
            return toNumber(a, false) == toNumber(b, false);
        if (kindA == ScriptAtom::kBoolean) {
            a = ScriptAtom::makeIntegerWord(a.booleanValue() ? 1 : 0);
            continue;
        }
        if (kindB == ScriptAtom::kBoolean) {
            b = ScriptAtom::makeIntegerWord(b.booleanValue() ? 1 : 0);
            continue;
        }
        if (kindA != ScriptAtom::kObject && kindB != ScriptAtom::kObject)
            return false;
        ScriptAtom primitiveA;
        ScriptAtom primitiveB;
        if (!toPrimitive(a, primitiveA, 1) || !toPrimitive(b, primitiveB, 1))
            return false;
        a = primitiveA;
        b = primitiveB;
    }
}

bool LegacyRuntime::boxValue(ScriptAtom value, ScriptAtom& out)
{
    const char* constructor = nullptr;
    switch (value.kind()) {
    case ScriptAtom::kObject:
    case ScriptAtom::kDisplayObject:
        out = value;
        return true;
    case ScriptAtom::kUndefined:
    case ScriptAtom::kNull:
        out = value;
        return false;
    case ScriptAtom::kInteger:
    case ScriptAtom::kNumber:
        constructor = "Number";
        break;
    case ScriptAtom::kString:
    case ScriptAtom::kName:
        constructor = "String";
        break;
    case ScriptAtom::kBoolean:
        constructor = "Boolean";
        break;
    default:
        return false;
    }
    ScriptAtom classValue;
    ScriptObject* classFunction = nullptr;
    if (getMemberByName(getGlobalObject(), constructor, classValue))
        classFunction = LegacyContext::asObject(classValue);
    if (!classFunction)
        return false;
    push(value.resolved());
    invokeFunction(classFunction, ScriptAtom::undefined(), nullptr, 1, true, nullptr, true);
    out = pop();
    ScriptObject* box = LegacyContext::asObject(out);
    if (box && value.bindingName().kind() == ScriptAtom::kName)
        box->setBindingName(value.bindingName());
    return box != nullptr;
}

double LegacyRuntime::toNumber(ScriptAtom value, bool forceNaN)
{
    value = value.resolved();
    double direct;
    if (value.numberValue(&direct))
        return direct;
    const double fallback = versionFourRules() && !forceNaN ? 0 : NAN;
    switch (value.kind()) {
    case ScriptAtom::kUndefined:
    case ScriptAtom::kNull:
        return !versionSevenRules() && !forceNaN ? 0 : fallback;
    case ScriptAtom::kString:
    case ScriptAtom::kName: {
        CText text(legacy::atomToCString(*this, value));
        const bool strict = fallback != 0;
        double number = fallback;
        if (actionContextVersion < 0 || actionContextVersion >= 6) {
            int32_t integer;
            if (hasHexPrefix(text.get()))
                return parseIntegerRadix(text.get() + 2, &integer, 16, true) ? integer : NAN;
            if (isOctalLiteral(text.get()))
                return parseIntegerRadix(text.get(), &integer, 8, true) ? integer : NAN;
        }
        double parsed;
        if (parseDecimal(text.get(), &parsed, strict))
            number = parsed;
        return number;
    }
    case ScriptAtom::kObject: {
        ScriptAtom primitive;
        if (!toPrimitive(value, primitive, 1))
            return fallback;
        return toNumber(primitive, forceNaN);
    }
    case ScriptAtom::kBoolean:
        return value.booleanValue() ? 1 : 0;
    default:
        return fallback;
    }
}

ScriptObject* LegacyRuntime::atomToObject(ScriptAtom value)
{
    if (ScriptObject* object = LegacyContext::asObject(value))
        return object;
    if (SObject* clip = toDisplayObject(value))
        return clipObject(clip);
    ScriptAtom boxed;
    return toObjectAtom(value, boxed) ? LegacyContext::asObject(boxed) : nullptr;
}

bool LegacyRuntime::toObjectAtom(ScriptAtom value, ScriptAtom& out)
{
    if (value.kind() == ScriptAtom::kObject) {
        out = value.resolved();
        return true;
    }
    return boxValue(value, out);
}

bool LegacyRuntime::readRectXYWH(ScriptAtom object, display::SRECT& out)
{
    ScriptObject* source = LegacyContext::asObject(object);
    if (!source)
        return false;
    double values[4];
    const char* names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        ScriptAtom member;
        if (!getMemberByName(source, names[i], member))
            return false;
        values[i] = toNumber(member, false);
        const auto truncated = static_cast<int32_t>(legacy::legacyNumberToInteger(values[i]));
        if (i == 0)
            out.xmin = truncated;
        else if (i == 1)
            out.ymin = truncated;
        else if (i == 2)
            out.xmax = legacy::legacyNumberToInteger(out.xmin + values[2]);
        else
            out.ymax = legacy::legacyNumberToInteger(out.ymin + values[3]);
    }
    return true;
}

bool LegacyRuntime::safeToRect(ScriptAtom object, display::SRECT& out)
{
    ScriptObject* source = LegacyContext::asObject(object);
    if (!source)
        return false;
    const char* names[4] = {"x", "y", "width", "height"};
    int32_t values[4];
    for (int i = 0; i < 4; ++i) {
        ScriptAtom member;
        if (!getMemberByName(source, names[i], member))
            return false;
        if (member.kind() == ScriptAtom::kObject) {
            std::fprintf(stderr, "SafeToRect(): '%s' must be numeric. Object.valueOf() is not supported.\n", names[i]);
            return false;
        }
        values[i] = legacy::legacyNumberToInteger(toNumber(member, false));
    }
    out.xmin = values[0];
    out.ymin = values[1];
    out.xmax = static_cast<int32_t>(static_cast<uint32_t>(values[0]) + static_cast<uint32_t>(values[2]));
    out.ymax = static_cast<int32_t>(static_cast<uint32_t>(values[1]) + static_cast<uint32_t>(values[3]));
    return true;
}

bool LegacyRuntime::readColorTransform(ScriptAtom object, double (&out)[8])
{
    ScriptObject* source = LegacyContext::asObject(object);
    if (!source || source->kind() != ScriptObject::kColorTransform || !source->aux().nativeData)
        return false;
    std::memcpy(out, source->aux().nativeData, sizeof out);
    return true;
}

bool LegacyRuntime::readMatrix(ScriptAtom object, display::MATRIX& out)
{
    ScriptObject* source = LegacyContext::asObject(object);
    if (!source)
        return false;
    out = display::MATRIX::identity(false);
    const char* names[6] = {"a", "b", "c", "d", "tx", "ty"};
    for (int i = 0; i < 6; ++i) {
        ScriptAtom member;
        if (!getMemberByName(source, names[i], member))
            return false;
        const double value = toNumber(member, false);
        switch (i) {
        case 0:
            out.setA(value);
            break;
        case 1:
            out.setB(value);
            break;
        case 2:
            out.setC(value);
            break;
        case 3:
            out.setD(value);
            break;
        case 4:
            out.tx = legacy::legacyNumberToInteger(value * 20);
            break;
        default:
            out.ty = legacy::legacyNumberToInteger(value * 20);
            break;
        }
    }
    return true;
}

bool LegacyRuntime::readPoint(ScriptAtom object, int32_t (&out)[2])
{
    ScriptObject* source = LegacyContext::asObject(object);
    if (!source)
        return false;
    const char* names[2] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
        ScriptAtom member;
        if (!getMemberByName(source, names[i], member))
            return false;
        out[i] = legacy::legacyNumberToInteger(toNumber(member, false));
    }
    return true;
}

int32_t LegacyRuntime::argumentToInteger(ScriptAtom value)
{
    if (value.kind() == ScriptAtom::kInteger)
        return value.resolved().integerValue();
    if (value.kind() == ScriptAtom::kObject) {
        traceLines.emplace_back("This method requiring a number no longer accepts Objects implementing valueOf().\n");
        return 0;
    }
    return legacy::legacyNumberToInteger(toNumber(value, false));
}

void LegacyRuntime::pushArgument(ScriptAtom value)
{
    ScriptObject* object = LegacyContext::asObject(value);
    if (object && !canAccessObject(object, 0))
        value = ScriptAtom::null();
    push(value);
}

bool LegacyRuntime::broadcastMessage(ScriptObject* object, ScriptAtom message, const ScriptAtom* arguments, int count,
                                     bool checkAccess)
{
    if (!object)
        return false;
    if (checkAccess && securityContext) {
        LegacySecurityContext* owner = contextOfDomain(object->domain());
        if (!owner || !owner->trusted)
            return false;
    }
    for (int i = count - 1; i >= 0; --i)
        pushArgument(arguments[i]);
    push(message);
    callLegacyFunction(object, nullptr, name("broadcastMessage"), count + 1, false, nullptr);
    ScriptAtom result = pop();
    return result.kind() == ScriptAtom::kBoolean && result.booleanValue();
}

bool LegacyRuntime::broadcastByName(ScriptObject* object, const char* message, const ScriptAtom* arguments, int count,
                                    bool checkAccess)
{
    return broadcastMessage(object, name(message), arguments, count, checkAccess);
}

LegacySecurityContext* LegacyRuntime::addSecurityContext(int domain, bool trusted)
{
    if (LegacySecurityContext* known = contextOfDomain(domain))
        return known;
    LegacySecurityContext& context = *contexts_.emplace_back(std::make_unique<LegacySecurityContext>());
    context.domain = domain;
    context.trusted = trusted;
    return &context;
}

LegacySecurityContext* LegacyRuntime::contextOfDomain(int domain)
{
    if (domain == ownContext_.domain)
        return &ownContext_;
    for (auto& context : contexts_) {
        if (context->domain == domain)
            return context.get();
    }
    return nullptr;
}

bool LegacyRuntime::crossContextAccess(ScriptObject* object, int access)
{
    if (access == 2 || !object)
        return true;
    auto* clip = static_cast<SObject*>(object->displayObject());
    if (actionContextVersion >= 0 && actionContextVersion <= 5)
        return !clip || stage_.movieVersion(clip) < 6;
    if (access == 0 && clip && clip->parent == stage_.displayRoot())
        return true;
    if (!securityContext)
        return true;
    return securityContext->trusted || securityContext->domain == object->domain();
}

bool LegacyRuntime::canAccessObject(ScriptObject* object, int access)
{
    if (!object || !securityContext || securityContext->domain == object->domain())
        return true;
    return crossContextAccess(object, access);
}

}  // namespace player
