#include "vm/objects/SealedArrayObject.h"

#include "vm/abc/Multiname.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace vm {

namespace {
constexpr int32_t kNoDefaultValue = 1069;
} // namespace

SealedArrayObject::SealedArrayObject(VTable* vtable, VMObject* delegate) : ArrayObject(vtable, delegate, SealedTag {})
{
}

Atom SealedArrayObject::getAtomProperty(Atom name)
{
    return getAtomPropertyFromProtoChain(name, delegate(), traits());
}

void SealedArrayObject::setAtomProperty(Atom name, Atom)
{
    throwCantCreateProperty(name);
}

void SealedArrayObject::setAtomPropertyIsEnumerable(Atom name, bool)
{
    throwCantCreateProperty(name);
}

bool SealedArrayObject::deleteAtomProperty(Atom)
{
    return false;
}

bool SealedArrayObject::hasAtomProperty(Atom)
{
    return false;
}

bool SealedArrayObject::getAtomPropertyIsEnumerable(Atom)
{
    return false;
}

Atom SealedArrayObject::getUintProperty(uint32_t index)
{
    String* text = nullptr;
    if (!core()->findInternedUint(index, text))
        return kUndefinedAtom;
    return getAtomProperty(text->toAtom());
}

void SealedArrayObject::setUintProperty(uint32_t index, Atom)
{
    throwCantCreateProperty(core()->internUint(index)->toAtom());
}

bool SealedArrayObject::delUintProperty(uint32_t)
{
    return false;
}

bool SealedArrayObject::hasUintProperty(uint32_t)
{
    return false;
}

void SealedArrayObject::setLength(uint32_t) {}

ArrayObject* SealedArrayObject::trySplice(uint32_t start, uint32_t insertCount, uint32_t deleteCount,
                                          ArrayObject* args, uint32_t argsOffset)
{
    if (deleteCount != 0) {
        Multiname name;
        toplevel()->publicName(core()->internUint(start), name);
        toplevel()->throwReferenceError(kNoDefaultValue, &name, traits());
    }
    return ArrayObject::trySplice(start, insertCount, deleteCount, args, argsOffset);
}

} // namespace vm
