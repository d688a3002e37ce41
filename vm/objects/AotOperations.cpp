#include "vm/objects/AotOperations.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/AotElements.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/xml/XMLListClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

#include <cmath>

namespace vm {

namespace {

bool isObject(Atom atom)
{
    return atomKind(atom) == kObjectTag && !atomIsNull(atom);
}

VMObject* objectOf(Atom atom)
{
    return static_cast<VMObject*>(atomPointer(atom));
}

bool isNumber(Atom atom)
{
    return atomKind(atom) == kIntegerTag || atomKind(atom) == kDoubleTag;
}

bool isString(Atom atom)
{
    return atomKind(atom) == kStringTag && !atomIsNull(atom);
}

bool isBuiltinObject(Atom atom, uint8_t builtinType)
{
    if (!isObject(atom))
        return false;
    Traits* traits = objectOf(atom)->traits();
    return traits && traits->builtinType() == builtinType;
}

bool isXmlValue(Atom atom)
{
    return isBuiltinObject(atom, kBuiltinXML) || isBuiltinObject(atom, kBuiltinXMLList);
}

} // namespace

// --- property access ---

intptr_t aotLookupBinding(Traits* traits, const Multiname* name)
{
    if (!traits || name->isAttribute() || name->isRuntimeNamespace() || name->isRuntimeName() || !name->name ||
        !name->ns)
        return 0;
    TraitsBindings* bindings = traits->getBindings();
    return name->hasNamespaceSet() ? bindings->findBindingInSet(name->name, name->namespaceSet())
                                   : bindings->findBinding(name->name, name->singleNamespace());
}

Atom aotGetProperty(MethodFrame* frame, const Multiname* name, Atom receiver)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    return toplevel->getProperty(receiver, name, toplevel->vtableOfAtom(receiver));
}

void aotSetProperty(MethodFrame* frame, const Multiname* name, Atom receiver, Atom value)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    toplevel->setProperty(receiver, name, value, toplevel->vtableOfAtom(receiver));
}

void aotInitProperty(MethodFrame* frame, const Multiname* name, Atom receiver, Atom value)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    aotEnvOf(frame)->initproperty(receiver, name, value, toplevel->vtableOfAtom(receiver));
}

namespace {

bool keepsObjectKeys(Atom receiver)
{
    return isObject(receiver) && objectOf(receiver)->traits() && objectOf(receiver)->traits()->keepsObjectKeys();
}

Multiname completed(MethodFrame* frame, const Multiname* name, Atom nameAtom)
{
    Multiname out = *name;
    out.name = aotEnvOf(frame)->core()->internAtom(nameAtom);
    out.flags &= ~Multiname::kRuntimeName;
    return out;
}

} // namespace

Atom aotGetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom receiver)
{
    if (atomKind(nameAtom) == kObjectTag && keepsObjectKeys(receiver))
        return objectOf(receiver)->getAtomProperty(nameAtom);
    Multiname full = completed(frame, name, nameAtom);
    return aotGetProperty(frame, &full, receiver);
}

void aotSetPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom receiver, Atom value)
{
    if (atomKind(nameAtom) == kObjectTag && keepsObjectKeys(receiver)) {
        objectOf(receiver)->setAtomProperty(nameAtom, value);
        return;
    }
    Multiname full = completed(frame, name, nameAtom);
    aotSetProperty(frame, &full, receiver, value);
}

void aotInitPropertyLate(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom receiver, Atom value)
{
    Multiname full = completed(frame, name, nameAtom);
    aotInitProperty(frame, &full, receiver, value);
}

Atom aotGetPropertyRuntimeNs(MethodFrame* frame, const Multiname* name, Atom ns, Atom receiver)
{
    if (atomKind(ns) != kNamespaceTag || atomIsNull(ns))
        aotToplevelOf(frame)->throwTypeError(1080);
    Multiname full = *name;
    full.ns = aotEnvOf(frame)->core()->internNamespace(static_cast<Namespace*>(atomPointer(ns)));
    full.flags &= ~(Multiname::kNamespaceSet | Multiname::kRuntimeNamespace);
    full.flags |= Multiname::kQualified;
    return aotGetProperty(frame, &full, receiver);
}

Atom aotDeleteProperty(MethodFrame* frame, const Multiname* name, Atom nameAtom, Atom receiver)
{
    if (atomKind(nameAtom) == kObjectTag && keepsObjectKeys(receiver))
        return objectOf(receiver)->deleteAtomProperty(nameAtom) ? kTrueAtom : kFalseAtom;
    if (isBuiltinObject(receiver, kBuiltinXMLList))
        aotToplevelOf(frame)->throwTypeError(1119, aotToplevelOf(frame)->typeNameOfAtom(receiver));
    Multiname full = name->isRuntimeName() ? completed(frame, name, nameAtom) : *name;
    return aotEnvOf(frame)->deleteproperty(receiver, &full);
}

Atom aotGetDescendants(MethodFrame* frame, const Multiname* name, Atom receiver)
{
    if (!isObject(receiver))
        aotToplevelOf(frame)->throwTypeError(1016, aotToplevelOf(frame)->typeNameOfAtom(receiver));
    return objectOf(receiver)->getDescendants(name);
}

Atom aotCheckFilter(MethodFrame* frame, Atom value)
{
    if (!isXmlValue(value))
        aotToplevelOf(frame)->throwTypeError(1123, aotToplevelOf(frame)->typeNameOfAtom(value));
    return value;
}

Atom aotGetUintProperty(MethodFrame* frame, uint32_t index, Atom value)
{
    return aotEnvOf(frame)->getpropertyByUint(value, index);
}

Atom aotGetIntProperty(MethodFrame* frame, int32_t index, Atom value)
{
    return aotEnvOf(frame)->getpropertyByInt(value, index);
}

Atom aotGetDoubleProperty(MethodFrame* frame, Atom value, double index)
{
    return aotEnvOf(frame)->getpropertyByDouble(value, index);
}

void aotSetUintProperty(MethodFrame* frame, uint32_t index, Atom value, Atom newValue)
{
    aotEnvOf(frame)->setpropertyByUint(value, index, newValue);
}

void aotSetIntProperty(MethodFrame* frame, int32_t index, Atom value, Atom newValue)
{
    aotEnvOf(frame)->setpropertyByInt(value, index, newValue);
}

namespace {

bool isUint32Index(double index)
{
    return index >= 0 && index <= 4294967295.0 && index == std::floor(index);
}

Atom nameOfIndex(MethodFrame* frame, double index)
{
    return aotEnvOf(frame)->core()->internDouble(index)->toAtom();
}

} // namespace

Atom aotGetUintPropertyOnObject(MethodFrame*, uint32_t index, VMObject* object)
{
    return object->getUintProperty(index);
}

Atom aotGetIntPropertyOnObject(MethodFrame* frame, int32_t index, VMObject* object)
{
    return aotEnvOf(frame)->getpropertyByInt(object->toAtom(), index);
}

Atom aotGetDoublePropertyOnObject(MethodFrame* frame, VMObject* object, double index)
{
    if (isUint32Index(index))
        return object->getUintProperty(uint32_t(index));
    return object->getAtomProperty(nameOfIndex(frame, index));
}

void aotSetUintPropertyOnObject(MethodFrame*, uint32_t index, VMObject* object, Atom newValue)
{
    object->setUintProperty(index, newValue);
}

void aotSetIntPropertyOnObject(MethodFrame* frame, int32_t index, VMObject* object, Atom newValue)
{
    aotEnvOf(frame)->setpropertyByInt(object->toAtom(), index, newValue);
}

void aotSetDoublePropertyOnObject(MethodFrame* frame, VMObject* object, Atom newValue, double index)
{
    if (isUint32Index(index))
        object->setUintProperty(uint32_t(index), newValue);
    else
        object->setAtomProperty(nameOfIndex(frame, index), newValue);
}

int32_t aotGetIntVectorElement(MethodFrame* frame, int32_t index, IntVectorObject* vector)
{
    return aotelements::nonNull(frame, vector)->get(index);
}

int32_t aotGetIntVectorElementByNumber(MethodFrame* frame, IntVectorObject* vector, double index)
{
    return aotelements::nonNull(frame, vector)->getByNumber(index);
}

uint32_t aotGetUintVectorElement(MethodFrame* frame, int32_t index, UIntVectorObject* vector)
{
    return aotelements::nonNull(frame, vector)->get(index);
}

uint32_t aotGetUintVectorElementByNumber(MethodFrame* frame, UIntVectorObject* vector, double index)
{
    return aotelements::nonNull(frame, vector)->getByNumber(index);
}

double aotGetDoubleVectorElement(MethodFrame* frame, int32_t index, DoubleVectorObject* vector)
{
    return aotelements::nonNull(frame, vector)->get(index);
}

double aotGetDoubleVectorElementByNumber(MethodFrame* frame, DoubleVectorObject* vector, double index)
{
    return aotelements::nonNull(frame, vector)->getByNumber(index);
}

Atom aotFindPropStrict(const Multiname* name, MethodEnv* env, int32_t withBase, int32_t scopeDepth,
                       const Atom* scopeValues)
{
    return env->findproperty(scopeValues, scopeDepth, name, true, withBase);
}

Atom aotIn(MethodFrame* frame, Atom name, Atom object)
{
    return aotToplevelOf(frame)->in(name, object);
}

Atom aotNextName(MethodFrame* frame, Atom object, int32_t index)
{
    return aotEnvOf(frame)->nextname(object, index);
}

Atom aotNextValue(MethodFrame* frame, Atom object, int32_t index)
{
    return aotEnvOf(frame)->nextvalue(object, index);
}

// --- calls ---

Atom aotCallProperty(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    Atom receiver = argv[0];
    VTable* vtable = toplevel->vtableOfAtom(receiver);
    return toplevel->callBoundProperty(receiver, name, count - 1, argv, vtable,
                                       toplevel->lookupBinding(vtable->traits(), name));
}

Atom aotCallPropLex(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    Atom receiver = argv[0];
    VTable* vtable = toplevel->vtableOfAtom(receiver);
    intptr_t binding = toplevel->lookupBinding(vtable->traits(), name);
    if (TraitsBindings::kindOf(binding) == TraitsBindings::kNone && isObject(receiver)) {
        Atom function = objectOf(receiver)->getMultinameProperty(name);
        argv[0] = kNullObjectAtom;
        return toplevel->callValue(function, count - 1, argv);
    }
    argv[0] = kNullObjectAtom;
    return toplevel->callBoundProperty(receiver, name, count - 1, argv, vtable, binding);
}

Atom aotCallValue(MethodFrame* frame, Atom function, int32_t count, Atom* argv)
{
    // The toplevel is only needed for the error of a value that is no function object.
    if (isObject(function))
        return objectOf(function)->call(count - 1, argv);
    return aotToplevelOf(frame)->callValue(function, count - 1, argv);
}

Atom aotCallSuper(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv)
{
    return aotEnvOf(frame)->callsuper(name, count - 1, argv);
}

Atom aotGetSuper(MethodFrame* frame, const Multiname* name, Atom receiver)
{
    return aotEnvOf(frame)->getsuper(receiver, name);
}

void aotSetSuper(MethodFrame* frame, const Multiname* name, Atom receiver, Atom value)
{
    aotEnvOf(frame)->setsuper(receiver, name, value);
}

Atom aotConstructProperty(MethodFrame* frame, const Multiname* name, int32_t count, Atom* argv)
{
    Toplevel* toplevel = aotToplevelOf(frame);
    return toplevel->constructProperty(name, count - 1, argv, toplevel->vtableOfAtom(argv[0]));
}

// --- operators ---

Atom aotAdd(MethodFrame* frame, Atom a, Atom b)
{
    if (isString(a) && isString(b))
        return String::concat(static_cast<String*>(atomPointer(a)), static_cast<String*>(atomPointer(b)))->toAtom();
    VMCore* core = aotEnvOf(frame)->core();
    if (isNumber(a) && isNumber(b))
        return core->doubleToAtom(core->atomToNumber(a) + core->atomToNumber(b));
    if (isString(a)) {
        String* right = isString(b) ? static_cast<String*>(atomPointer(b)) : core->atomToString(b);
        return core->concatStrings(static_cast<String*>(atomPointer(a)), right)->toAtom();
    }
    if (isBuiltinObject(a, kBuiltinDate) || isBuiltinObject(b, kBuiltinDate))
        return core->concatStrings(core->atomToString(a), core->atomToString(b))->toAtom();
    if (isXmlValue(a) && isXmlValue(b)) {
        XMLListObject* list = XMLListClass::of(aotToplevelOf(frame))->newList(kNullObjectAtom, nullptr);
        list->append(a);
        list->append(b);
        return list->toAtom();
    }
    Atom left = core->toPrimitive(a);
    Atom right = core->toPrimitive(b);
    if (isString(left) || isString(right))
        return core->concatStrings(core->atomToString(left), core->atomToString(right))->toAtom();
    return core->doubleToAtom(core->atomToNumber(left) + core->atomToNumber(right));
}

Atom aotTypeof(MethodFrame* frame, Atom value)
{
    VMCore* core = aotEnvOf(frame)->core();
    const char* text;
    if (value == kUndefinedAtom)
        text = "undefined";
    else if (atomIsNull(value))
        text = "object";
    else if (atomKind(value) == kObjectTag)
        text = isXmlValue(value) ? "xml" : objectOf(value)->isFunction() ? "function" : "object";
    else if (atomKind(value) == kStringTag)
        text = "string";
    else if (atomKind(value) == kBooleanTag)
        text = "boolean";
    else if (atomKind(value) == kNamespaceTag)
        text = "object";
    else
        text = "number";
    return core->internConstantString(text)->toAtom();
}

bool aotEquals(MethodFrame* frame, Atom a, Atom b)
{
    return aotEnvOf(frame)->core()->equals(a, b) == kTrueAtom;
}

bool aotStrictEquals(MethodFrame* frame, Atom a, Atom b)
{
    return aotEnvOf(frame)->core()->strictEquals(a, b) == kTrueAtom;
}

bool aotLessEquals(MethodFrame* frame, Atom a, Atom b)
{
    return aotEnvOf(frame)->core()->compareLessThan(b, a) == kFalseAtom;
}

bool aotGreaterEquals(MethodFrame* frame, Atom a, Atom b)
{
    return aotEnvOf(frame)->core()->compareLessThan(a, b) == kFalseAtom;
}

bool aotStringEquals(MethodFrame*, String* a, String* b)
{
    return String::equalsNullable(a, b);
}

bool aotInstanceOf(MethodFrame* frame, Atom value, Atom type)
{
    return aotToplevelOf(frame)->instanceOf(value, type) == kTrueAtom;
}

bool aotIsType(MethodFrame* frame, Atom value, Traits* type)
{
    return aotToplevelOf(frame)->atomIsType(value, type);
}

Atom aotAsType(MethodFrame* frame, Atom value, Traits* type)
{
    return aotIsType(frame, value, type) ? value : kNullObjectAtom;
}

String* aotConcatStrings(MethodFrame* frame, String* a, String* b)
{
    VMCore* core = aotEnvOf(frame)->core();
    String* null = core->constant(CoreString::Null);
    return core->concatStrings(a ? a : null, b ? b : null);
}

// fmod is exact, so whole operands below 2^63 give the same value as the integer remainder, which
// costs one division where fmod reduces a large dividend bit by bit. A zero remainder keeps the
// dividend's sign (-4 % 2 is -0); a zero divisor, NaN and infinities take fmod.
double aotModulo(double x, double y)
{
    constexpr double kWholeLimit = 9223372036854775808.0;
    if (std::fabs(x) < kWholeLimit && std::fabs(y) < kWholeLimit) {
        int64_t dividend = int64_t(x);
        int64_t divisor = int64_t(y);
        if (double(dividend) == x && double(divisor) == y && divisor != 0) {
            int64_t remainder = dividend % divisor;
            return remainder == 0 ? std::copysign(0.0, x) : double(remainder);
        }
    }
    return std::fmod(x, y);
}

// --- conversions and coercions ---

Atom aotToPrimitive(MethodFrame* frame, Atom value)
{
    return aotEnvOf(frame)->core()->toPrimitive(value);
}

// Integers, the common case, are converted here without finding the core.
double aotToNumber(MethodFrame* frame, Atom value)
{
    if (atomKind(value) == kIntegerTag)
        return double(atomIntegerValue(value));
    return aotEnvOf(frame)->core()->atomToNumber(value);
}

int32_t aotToInt32(MethodFrame* frame, Atom value)
{
    if (atomKind(value) == kIntegerTag)
        return int32_t(uint32_t(atomIntegerValue(value)));
    return aotEnvOf(frame)->core()->atomToInt32(value);
}

uint32_t aotToUint32(MethodFrame* frame, Atom value)
{
    return uint32_t(aotToInt32(frame, value));
}

bool aotToBoolean(MethodFrame* frame, Atom value)
{
    return aotEnvOf(frame)->core()->atomToBoolean(value);
}

String* aotEscapeElementValue(MethodFrame* frame, Atom value)
{
    VMCore* core = aotEnvOf(frame)->core();
    if (XMLObject* xml = XMLObject::asXML(value))
        return xml->toXMLString();
    if (XMLListObject* list = XMLListObject::asList(value))
        return list->toXMLString();
    switch (atomKind(value)) {
    case kBooleanTag:
    case kIntegerTag:
    case kDoubleTag:
    case kUndefinedTag:
        return core->atomToString(value);
    default:
        if (atomIsNull(value))
            return core->atomToString(value);
        return core->escapeElementText(core->atomToString(value), true);
    }
}

bool aotDoubleToBoolean(double x)
{
    return !(x == 0 || std::isnan(x));
}

int32_t aotDoubleToInt32(double x)
{
    if (!std::isfinite(x))
        return 0;
    double truncated = std::fmod(std::trunc(x), 4294967296.0);
    if (truncated < 0)
        truncated += 4294967296.0;
    return int32_t(uint32_t(truncated));
}

uint32_t aotTruncateToUint32(double x)
{
    if (std::isnan(x) || x <= 0)
        return 0;
    if (x >= 4294967295.0)
        return 4294967295u;
    return uint32_t(x);
}

int32_t aotAtomToInt32(MethodFrame*, Atom atom)
{
    if (atomIsNull(atom))
        return 0;
    if (atomKind(atom) == kIntegerTag)
        return int32_t(uint32_t(atomIntegerValue(atom)));
    double x = *static_cast<double*>(atomPointer(atom));
    if (std::isnan(x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return int32_t(x);
}

uint32_t aotAtomToUint32(MethodFrame*, Atom atom)
{
    if (atomKind(atom) == kIntegerTag)
        return uint32_t(atomIntegerValue(atom));
    return aotTruncateToUint32(*static_cast<double*>(atomPointer(atom)));
}

double aotAtomToDouble(MethodFrame*, Atom atom)
{
    if (atomKind(atom) == kIntegerTag)
        return double(atomIntegerValue(atom));
    return *static_cast<double*>(atomPointer(atom));
}

Atom aotDoubleToAtom(VMCore* core, double x)
{
    return core->doubleToAtom(x);
}

Atom aotUintToAtom(MethodFrame* frame, uint32_t u)
{
    return aotEnvOf(frame)->core()->uintToAtom(u);
}

void* aotAtomToPointer(MethodFrame*, Atom atom)
{
    return atomPointer(atom);
}

bool aotIsTrue(MethodFrame*, Atom atom)
{
    return atom == kTrueAtom;
}

String* aotToString(MethodFrame* frame, Atom value)
{
    if (isString(value))
        return static_cast<String*>(atomPointer(value));
    return aotEnvOf(frame)->core()->atomToString(value);
}

String* aotCoerceToString(MethodFrame* frame, Atom value)
{
    return atomIsNullOrUndefined(value) ? nullptr : aotToString(frame, value);
}

Atom aotUndefinedToNull(MethodFrame*, Atom value)
{
    return value == kUndefinedAtom ? kNullObjectAtom : value;
}

VMObject* aotCoerceToType(MethodEnv* env, Atom value, Traits* classTraits)
{
    if (atomIsNullOrUndefined(value))
        return nullptr;
    Toplevel* toplevel = env->toplevel();
    if (atomKind(value) != kObjectTag || !toplevel->atomIsType(value, classTraits)) {
        VMCore* core = env->core();
        toplevel->throwTypeError(1034, core->formatAtom(value), core->formatTypeName(classTraits));
    }
    return objectOf(value);
}

Namespace* aotCoerceToNamespace(MethodFrame* frame, Atom value)
{
    if (atomIsNullOrUndefined(value))
        return nullptr;
    if (atomKind(value) != kNamespaceTag) {
        VMCore* core = aotEnvOf(frame)->core();
        aotToplevelOf(frame)->throwTypeError(1034, core->formatAtom(value),
                                             core->formatTypeName(core->types->builtin(kBuiltinNamespace)));
    }
    return static_cast<Namespace*>(atomPointer(value));
}

Atom aotCoerce(Toplevel* toplevel, Atom value, Traits* type)
{
    return toplevel->coerce(value, type);
}

} // namespace vm
