#include "vm/xml/QNameObject.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Traits.h"

namespace vm {

QNameObject::QNameObject(VTable* vtable, VMObject* delegate, String* localName, Namespace* ns, bool attribute)
    : VMObject(vtable, delegate), attribute_(attribute)
{
    gc::GC::writeBarrierRCNoContainer(&localName_, localName);
    gc::GC::writeBarrierRCNoContainer(&ns_, ns);
}

QNameObject::~QNameObject()
{
    gc::RCObject::clearSlot(&localName_);
    gc::RCObject::clearSlot(&ns_);
}

QNameObject* QNameObject::asQName(Atom atom)
{
    if (atomKind(atom) != kObjectTag || atomIsNull(atom))
        return nullptr;
    auto* object = static_cast<VMObject*>(atomPointer(atom));
    Traits* traits = object->traits();
    return traits && traits->builtinType() == kBuiltinQName ? static_cast<QNameObject*>(object) : nullptr;
}

void QNameObject::getMultiname(Multiname& out) const
{
    out = Multiname();
    out.name = localName_;
    out.ns = ns_;
    if (ns_)
        out.flags |= Multiname::kQualified;
    if (attribute_)
        out.flags |= Multiname::kAttribute;
}

String* QNameObject::localNameText()
{
    return localName_ ? localName_ : core()->constant(CoreString::Asterisk);
}

Atom QNameObject::uri()
{
    return ns_ ? ns_->uri()->toAtom() : kNullStringAtom;
}

Atom QNameObject::nextName(int32_t index)
{
    if (index == 1)
        return core()->constant(CoreString::Uri)->toAtom();
    if (index == 2)
        return core()->constant(CoreString::LocalName)->toAtom();
    return kNullStringAtom;
}

Atom QNameObject::nextValue(int32_t index)
{
    if (index == 1)
        return uri();
    if (index == 2)
        return localNameText()->toAtom();
    return kUndefinedAtom;
}

int32_t QNameObject::nextNameIndex(int32_t index)
{
    return index < 2 ? index + 1 : 0;
}

} // namespace vm
