#include "vm/abc/Namespace.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/core/XmlNameChars.h"
#include "vm/objects/MathUtils.h"
#include "vm/objects/VMObject.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Traits.h"

#include "gc/GC.h"

#include <climits>
#include <cmath>

namespace vm {

namespace {
constexpr int64_t kMaxInteger54 = (int64_t(1) << 53) - 1;
constexpr int64_t kMinInteger54 = -(int64_t(1) << 53);

double boxedValue(Atom atom)
{
    return *static_cast<const double*>(atomPointer(atom));
}

String* stringOf(Atom atom)
{
    return static_cast<String*>(atomPointer(atom));
}

VMObject* objectOf(Atom atom)
{
    return static_cast<VMObject*>(atomPointer(atom));
}

Namespace* namespaceOf(Atom atom)
{
    return static_cast<Namespace*>(atomPointer(atom));
}

bool isNumberKind(Atom atom)
{
    return atomKind(atom) == kIntegerTag || atomKind(atom) == kDoubleTag;
}
} // namespace

Atom VMCore::allocDouble(double value)
{
    auto* box = static_cast<double*>(gc_->alloc(sizeof(double), 0));
    *box = value;
    return reinterpret_cast<Atom>(box) | kDoubleTag;
}

Atom VMCore::allocDouble(double value, Atom spare)
{
    if (!spare)
        return allocDouble(value);
    *static_cast<double*>(atomPointer(spare)) = value;
    return spare;
}

Atom VMCore::doubleToAtom(double value)
{
    return doubleToAtom(value, 0);
}

Atom VMCore::doubleToAtom(double value, Atom spare)
{
    if (value >= -2147483648.0 && value <= 2147483647.0) {
        int32_t integer = int32_t(value);
        if (double(integer) == value && !(integer == 0 && std::signbit(value)))
            return integerAtom(integer);
    }
    if (isNaNValue(value))
        return nanAtom_;
    return allocDouble(value, spare);
}

Atom VMCore::booleanAtom(Atom atom)
{
    return atomToBoolean(atom) ? kTrueAtom : kFalseAtom;
}

String* VMCore::atomToString(Atom atom)
{
    if (atomIsNull(atom))
        return constant(CoreString::Null);
    switch (atomKind(atom)) {
    case kUndefinedTag:
        return constant(CoreString::Undefined);
    case kBooleanTag:
        return booleanStrings_[atom == kTrueAtom];
    case kIntegerTag: {
        int64_t value = atomIntegerValue(atom);
        if (value >= INT32_MIN && value <= INT32_MAX)
            return intToString(int32_t(value));
        return doubleToString(double(value));
    }
    case kDoubleTag:
        return doubleToString(boxedValue(atom));
    case kNamespaceTag:
        return namespaceOf(atom)->uri();
    case kStringTag:
        return stringOf(atom);
    default:
        return objectOf(atom)->toString();
    }
}

String* VMCore::atomToStringOrNull(Atom atom)
{
    return atomIsNullOrUndefined(atom) ? nullptr : atomToString(atom);
}

String* VMCore::internAtom(Atom atom)
{
    if (atomKind(atom) == kIntegerTag) {
        int64_t value = atomIntegerValue(atom);
        if (value >= INT32_MIN && value <= INT32_MAX)
            return internInt(int32_t(value));
    }
    return internString(atomToString(atom));
}

double VMCore::atomToNumber(Atom atom)
{
    if (atomIsNull(atom))
        return 0;
    switch (atomKind(atom)) {
    case kUndefinedTag:
        return vmNaN();
    case kBooleanTag:
        return atom == kTrueAtom ? 1 : 0;
    case kIntegerTag:
        return double(atomIntegerValue(atom));
    case kDoubleTag:
        return boxedValue(atom);
    case kStringTag:
        return stringOf(atom)->toNumber();
    case kNamespaceTag:
        return namespaceOf(atom)->uri()->toNumber();
    default:
        return atomToNumber(objectOf(atom)->defaultValue());
    }
}

Atom VMCore::toNumberAtom(Atom atom)
{
    if (atomIsNull(atom))
        return integerAtom(0);
    switch (atomKind(atom)) {
    case kIntegerTag:
    case kDoubleTag:
        return atom;
    case kBooleanTag:
        return integerAtom(atom == kTrueAtom ? 1 : 0);
    case kUndefinedTag:
        return nanAtom_;
    case kStringTag:
        return doubleToAtom(stringOf(atom)->toNumber());
    case kNamespaceTag:
        return doubleToAtom(namespaceOf(atom)->uri()->toNumber());
    default:
        return toNumberAtom(objectOf(atom)->defaultValue());
    }
}

Atom VMCore::toPrimitive(Atom atom)
{
    if (atomKind(atom) == kObjectTag && !atomIsNull(atom))
        return objectOf(atom)->defaultValue();
    return atom;
}

bool VMCore::atomToBoolean(Atom atom)
{
    if (atomIsNullOrUndefined(atom))
        return false;
    switch (atomKind(atom)) {
    case kStringTag:
        return !stringOf(atom)->isEmpty();
    case kBooleanTag:
    case kIntegerTag:
        return (atom >> 3) != 0;
    case kDoubleTag: {
        double value = boxedValue(atom);
        return !(isNaNValue(value) || value == 0);
    }
    default:
        return true;
    }
}

int32_t VMCore::atomToInt32(Atom atom)
{
    if (atomKind(atom) == kIntegerTag || atomKind(atom) == kBooleanTag)
        return int32_t(uint32_t(atomIntegerValue(atom)));
    return doubleToInt32(atomToNumber(atom));
}

Atom VMCore::atomToInt32Plus(Atom atom, int32_t b)
{
    return integerAtom(int32_t(uint32_t(atomToInt32(atom)) + uint32_t(b)));
}

Atom VMCore::atomIncrement(Atom atom, int32_t b)
{
    if (atomKind(atom) == kIntegerTag) {
        int64_t sum = atomIntegerValue(atom) + b;
        if (sum >= kMinInteger54 && sum <= kMaxInteger54)
            return integerAtom(sum);
        return allocDouble(double(sum));
    }
    return doubleToAtom(atomToNumber(atom) + b);
}

bool VMCore::compareNumbers(Atom a, Atom b) const
{
    double x = atomKind(a) == kIntegerTag ? double(atomIntegerValue(a)) : boxedValue(a);
    double y = atomKind(b) == kIntegerTag ? double(atomIntegerValue(b)) : boxedValue(b);
    return x == y;
}

Atom VMCore::equals(Atom a, Atom b)
{
    bool objectA = atomKind(a) == kObjectTag && !atomIsNull(a);
    bool objectB = atomKind(b) == kObjectTag && !atomIsNull(b);
    if (objectEquality && (objectA || objectB)) {
        int32_t answer = objectEquality(this, a, b);
        if (answer >= 0)
            return answer ? kTrueAtom : kFalseAtom;
    }
    for (;;) {
        uintptr_t kindA = atomIsNull(a) ? kUnusedTag : atomKind(a);
        uintptr_t kindB = atomIsNull(b) ? kUnusedTag : atomKind(b);
        if (kindA == kindB) {
            switch (kindA) {
            case kUnusedTag:
            case kUndefinedTag:
                return kTrueAtom;
            case kStringTag:
                return stringOf(a)->equals(stringOf(b)) ? kTrueAtom : kFalseAtom;
            case kNamespaceTag:
                return namespaceOf(a)->uri()->equals(namespaceOf(b)->uri()) ? kTrueAtom : kFalseAtom;
            case kDoubleTag:
                return compareNumbers(a, b) ? kTrueAtom : kFalseAtom;
            default:
                return a == b ? kTrueAtom : kFalseAtom;
            }
        }
        if (atomIsNullOrUndefined(a) && atomIsNullOrUndefined(b))
            return kTrueAtom;
        if (isNumberKind(a) && isNumberKind(b))
            return compareNumbers(a, b) ? kTrueAtom : kFalseAtom;
        if (isNumberKind(a) && kindB == kStringTag) {
            b = doubleToAtom(stringOf(b)->toNumber());
            continue;
        }
        if (kindA == kStringTag && isNumberKind(b)) {
            a = doubleToAtom(stringOf(a)->toNumber());
            continue;
        }
        if (kindA == kBooleanTag) {
            a = integerAtom(a == kTrueAtom);
            continue;
        }
        if (kindB == kBooleanTag) {
            b = integerAtom(b == kTrueAtom);
            continue;
        }
        if ((kindA == kStringTag || isNumberKind(a)) && kindB == kObjectTag) {
            b = objectOf(b)->defaultValue();
            continue;
        }
        if (kindA == kObjectTag && (kindB == kStringTag || isNumberKind(b))) {
            a = objectOf(a)->defaultValue();
            continue;
        }
        return kFalseAtom;
    }
}

Atom VMCore::strictEquals(Atom a, Atom b)
{
    if (atomIsNull(a) || atomIsNull(b))
        return atomIsNull(a) && atomIsNull(b) ? kTrueAtom : kFalseAtom;
    if (atomKind(a) != atomKind(b))
        return isNumberKind(a) && isNumberKind(b) && compareNumbers(a, b) ? kTrueAtom : kFalseAtom;
    switch (atomKind(a)) {
    case kStringTag:
        return stringOf(a)->equals(stringOf(b)) ? kTrueAtom : kFalseAtom;
    case kDoubleTag:
        return compareNumbers(a, b) ? kTrueAtom : kFalseAtom;
    case kObjectTag:
        if (a == b)
            return kTrueAtom;
        return objectOf(a)->xmlNode() && objectOf(a)->xmlNode() == objectOf(b)->xmlNode() ? kTrueAtom : kFalseAtom;
    default:
        return a == b ? kTrueAtom : kFalseAtom;
    }
}

Atom VMCore::compareLessThan(Atom a, Atom b)
{
    if (atomKind(a) == kIntegerTag && atomKind(b) == kIntegerTag)
        return atomIntegerValue(a) < atomIntegerValue(b) ? kTrueAtom : kFalseAtom;
    a = toPrimitive(a);
    b = toPrimitive(b);
    if (atomKind(a) == kStringTag && !atomIsNull(a) && atomKind(b) == kStringTag && !atomIsNull(b))
        return stringOf(b)->compare(stringOf(a)) < 0 ? kTrueAtom : kFalseAtom;
    double x = atomToNumber(a);
    double y = atomToNumber(b);
    if (isNaNValue(x) || isNaNValue(y))
        return kUndefinedAtom;
    return x < y ? kTrueAtom : kFalseAtom;
}

String* VMCore::typeOf(Atom atom)
{
    if (atomIsNull(atom))
        return constant(CoreString::Object);
    switch (atomKind(atom)) {
    case kUndefinedTag:
        return constant(CoreString::Undefined);
    case kStringTag:
        return constant(CoreString::String);
    case kBooleanTag:
        return constant(CoreString::Boolean);
    case kIntegerTag:
    case kDoubleTag:
        return constant(CoreString::Number);
    case kObjectTag:
        return static_cast<VMObject*>(atomPointer(atom))->isFunction() ? constant(CoreString::Function) : constant(CoreString::Object);
    default:
        return constant(CoreString::Object);
    }
}

String* VMCore::escapeElementText(String* text, bool trim)
{
    int32_t start = 0;
    int32_t end = text->length();
    auto isTrimmed = [](uint32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    if (trim) {
        while (start < end && isTrimmed(text->charAt(start)))
            ++start;
        while (end > start && isTrimmed(text->charAt(end - 1)))
            --end;
    }
    TextWriter writer(this);
    for (int32_t i = start; i < end; ++i) {
        uint32_t c = text->charAt(i);
        switch (c) {
        case 0:
            writer.writeCString("&#x0;");
            break;
        case '&':
            writer.writeCString("&amp;");
            break;
        case '<':
            writer.writeCString("&lt;");
            break;
        case '>':
            writer.writeCString("&gt;");
            break;
        default:
            writer.writeCodePoint(c);
        }
    }
    return writer.toString();
}

String* VMCore::escapeAttributeValue(Atom atom)
{
    String* text = atomToString(atom);
    TextWriter writer(this);
    for (int32_t i = 0; i < text->length(); ++i) {
        uint32_t c = text->charAt(i);
        switch (c) {
        case 0:
            writer.writeCString("&#x0;");
            break;
        case '\t':
            writer.writeCString("&#x9;");
            break;
        case '\n':
            writer.writeCString("&#xA;");
            break;
        case '\r':
            writer.writeCString("&#xD;");
            break;
        case '"':
            writer.writeCString("&quot;");
            break;
        case '&':
            writer.writeCString("&amp;");
            break;
        case '<':
            writer.writeCString("&lt;");
            break;
        default:
            writer.writeCodePoint(c);
        }
    }
    return writer.toString();
}

bool VMCore::isXMLName(Atom atom)
{
    if (atomIsNullOrUndefined(atom))
        return false;
    String* name = atomToString(atom);
    if (name->isEmpty())
        return false;
    uint32_t first = name->charAt(0);
    if (first != '_' && !isXmlLetter(first))
        return false;
    for (int32_t i = 1; i < name->length(); ++i) {
        if (!isXmlNameChar(name->charAt(i)))
            return false;
    }
    return true;
}

bool VMCore::atomIsType(Atom atom, Traits* type)
{
    if (!type)
        return true;
    uint8_t id = type->builtinType();
    if (atomIsNull(atom))
        return id == kBuiltinNull;
    if (atom == kUndefinedAtom)
        return id == kBuiltinVoid;
    if (id == kBuiltinObject)
        return true;
    switch (atomKind(atom)) {
    case kIntegerTag: {
        int64_t v = atomIntegerValue(atom);
        return id == kBuiltinNumber || (id == kBuiltinInt && v >= INT32_MIN && v <= INT32_MAX) ||
               (id == kBuiltinUint && v >= 0 && v <= int64_t(UINT32_MAX));
    }
    case kDoubleTag: {
        double d = boxedValue(atom);
        // Range first: converting an out-of-range double to an integer is undefined.
        bool integral = d == std::floor(d);
        return id == kBuiltinNumber || (id == kBuiltinInt && integral && d >= INT32_MIN && d <= INT32_MAX) ||
               (id == kBuiltinUint && integral && d >= 0 && d <= 4294967295.0);
    }
    case kStringTag:
        return id == kBuiltinString;
    case kBooleanTag:
        return id == kBuiltinBoolean;
    case kNamespaceTag:
        return id == kBuiltinNamespace;
    default: {
        Traits* own = objectOf(atom)->traits();
        return own && (own == type || own->isSubtypeOf(type)) && type != types->builtin(kBuiltinNull);
    }
    }
}

} // namespace vm
