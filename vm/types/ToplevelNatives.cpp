// The natives of the builtin block that the toplevel answers: the global
// functions and the property tests behind Object's statics.

#include "vm/types/Toplevel.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/GlobalFunctions.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"

namespace vm {

namespace {

bool isObjectAtom(Atom atom)
{
    return atomKind(atom) == kObjectTag && !atomIsNull(atom);
}

} // namespace

// --- global functions ---

String* Toplevel::decodeURI(String* text)
{
    return GlobalFunctions::decodeURI(core_, text);
}

String* Toplevel::decodeURIComponent(String* text)
{
    return GlobalFunctions::decodeURIComponent(core_, text);
}

String* Toplevel::encodeURI(String* text)
{
    return GlobalFunctions::encodeURI(core_, text);
}

String* Toplevel::encodeURIComponent(String* text)
{
    return GlobalFunctions::encodeURIComponent(core_, text);
}

String* Toplevel::escape(String* text)
{
    return GlobalFunctions::escape(core_, text);
}

String* Toplevel::unescape(String* text)
{
    return GlobalFunctions::unescape(core_, text);
}

bool Toplevel::isNaN(double value)
{
    return GlobalFunctions::isNaN(value);
}

bool Toplevel::isFinite(double value)
{
    return GlobalFunctions::isFinite(value);
}

double Toplevel::parseInt(String* text, int32_t radix)
{
    return GlobalFunctions::parseInt(core_, text, radix);
}

double Toplevel::parseFloat(String* text)
{
    return GlobalFunctions::parseFloat(core_, text);
}

bool Toplevel::isXMLName(Atom value)
{
    return GlobalFunctions::isXMLName(core_, value);
}

bool Toplevel::bugzilla(int32_t bug)
{
    CompatibilityFlags* flags = core_->currentCompatibility();
    if (!flags)
        return false;
    switch (bug) {
    case 504525:
        return flags->bit(3);
    case 574600:
        return flags->bit(12);
    case 661330:
        return flags->bit(17);
    default:
        return false;
    }
}

// --- Object's statics ---

bool Toplevel::objectHasOwnProperty(Atom object, String* name)
{
    if (atomIsNullOrUndefined(object))
        return false;
    String* key = core_->internString(name ? name : core_->internConstantString("null"));
    Multiname multiname;
    publicName(key, multiname);
    if (lookupBinding(traitsOfAtom(object), &multiname) != 0)
        return true;
    return isObjectAtom(object) && static_cast<VMObject*>(atomPointer(object))->hasAtomProperty(key->toAtom());
}

bool Toplevel::objectPropertyIsEnumerable(Atom object, String* name)
{
    String* key = core_->internString(name ? name : core_->internConstantString("null"));
    if (isObjectAtom(object))
        return static_cast<VMObject*>(atomPointer(object))->getAtomPropertyIsEnumerable(key->toAtom());
    if (atomKind(object) == kNamespaceTag && !atomIsNull(object))
        return key->equalsLatin1("uri") || key->equalsLatin1("prefix");
    return false;
}

void Toplevel::objectSetPropertyIsEnumerable(Atom object, String* name, bool enumerable)
{
    String* key = core_->internString(name ? name : core_->internConstantString("null"));
    if (isObjectAtom(object)) {
        static_cast<VMObject*>(atomPointer(object))->setAtomPropertyIsEnumerable(key->toAtom(), enumerable);
        return;
    }
    Multiname multiname;
    publicName(key, multiname);
    throwReferenceError(1056, &multiname, traitsOfAtom(object));
}

bool Toplevel::objectIsPrototypeOf(Atom object, Atom value)
{
    if (atomIsNullOrUndefined(value))
        return false;
    VMObject* start = isObjectAtom(value) ? static_cast<VMObject*>(atomPointer(value))->delegate()
                                          : prototypeOfAtom(value);
    for (VMObject* o = start; o; o = o->delegate()) {
        if (o->toAtom() == object)
            return true;
    }
    return false;
}

String* Toplevel::objectToString(Atom object)
{
    if (isObjectAtom(object))
        return static_cast<VMObject*>(atomPointer(object))->objectTypeText();
    String* type = typeNameOfAtom(object);
    return core_->concatStrings(core_->concatStrings(core_->internConstantString("[object "), type),
                                core_->oneCharString(']'));
}

} // namespace vm
