#include "vm/objects/ProxyObject.h"

#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ProxyClass.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/QNameObject.h"

namespace vm {

namespace {
constexpr intptr_t kBindingKindMask = 7;
constexpr intptr_t kMethodKind = 1;
} // namespace

ProxyObject::ProxyObject(VTable* vtable, VMObject* delegate, ProxyClass* proxyClass) : VMObject(vtable, delegate)
{
    gc::GC::writeBarrierRCNoContainer(&proxyClass_, proxyClass);
}

ProxyObject::~ProxyObject()
{
    gc::RCObject::clearSlot(&proxyClass_);
}

Atom ProxyObject::forward(int32_t method, int32_t argc, Atom* args)
{
    intptr_t binding = proxyClass_->binding(ProxyClass::Method(method));
    if (binding == -1 || (binding & kBindingKindMask) != kMethodKind)
        toplevel()->throwTypeError(1006, core()->newStringLatin1(ProxyClass::methodName(ProxyClass::Method(method))));
    MethodEnv* env = vtable()->methodAt(uint32_t(binding >> 3));
    // The collector's scratch stack keeps the arguments (a new QName among them) visible to it.
    gc::GC::ScratchMark mark;
    Atom* argv = static_cast<Atom*>(collector()->scratchPush(sizeof(Atom) * (size_t(argc) + 1), mark));
    argv[0] = toAtom();
    for (int32_t i = 0; i < argc; ++i)
        argv[i + 1] = args[i];
    Atom result = env->invoke(argc, argv);
    collector()->scratchPopTo(mark);
    return result;
}

Atom ProxyObject::indexName(uint32_t index)
{
    return core()->internUint(index)->toAtom();
}

Atom ProxyObject::nameValue(const Multiname* name)
{
    return QNameClass::of(toplevel())->fromMultiname(*name)->toAtom();
}

Atom ProxyObject::getAtomProperty(Atom name)
{
    return forward1(ProxyClass::kGetProperty, name);
}

void ProxyObject::setAtomProperty(Atom name, Atom value)
{
    forward2(ProxyClass::kSetProperty, name, value);
}

bool ProxyObject::deleteAtomProperty(Atom name)
{
    return forward1(ProxyClass::kDeleteProperty, name) != kFalseAtom;
}

bool ProxyObject::hasAtomProperty(Atom name)
{
    return forward1(ProxyClass::kHasProperty, name) != kFalseAtom;
}

Atom ProxyObject::getMultinameProperty(const Multiname* name)
{
    return forward1(ProxyClass::kGetProperty, nameValue(name));
}

void ProxyObject::setMultinameProperty(const Multiname* name, Atom value)
{
    forward2(ProxyClass::kSetProperty, nameValue(name), value);
}

bool ProxyObject::deleteMultinameProperty(const Multiname* name)
{
    return forward1(ProxyClass::kDeleteProperty, nameValue(name)) != kFalseAtom;
}

bool ProxyObject::hasMultinameProperty(const Multiname* name)
{
    return forward1(ProxyClass::kHasProperty, nameValue(name)) != kFalseAtom;
}

Atom ProxyObject::getUintProperty(uint32_t index)
{
    return forward1(ProxyClass::kGetProperty, indexName(index));
}

void ProxyObject::setUintProperty(uint32_t index, Atom value)
{
    forward2(ProxyClass::kSetProperty, indexName(index), value);
}

bool ProxyObject::delUintProperty(uint32_t index)
{
    return forward1(ProxyClass::kDeleteProperty, indexName(index)) != kFalseAtom;
}

bool ProxyObject::hasUintProperty(uint32_t index)
{
    return forward1(ProxyClass::kHasProperty, indexName(index)) != kFalseAtom;
}

Atom ProxyObject::callProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    gc::GC::ScratchMark mark;
    Atom* args = static_cast<Atom*>(collector()->scratchPush(sizeof(Atom) * (size_t(argc) + 1), mark));
    args[0] = nameValue(name);
    for (int32_t i = 0; i < argc; ++i)
        args[i + 1] = argv[i + 1];
    Atom result = forward(ProxyClass::kCallProperty, argc + 1, args);
    collector()->scratchPopTo(mark);
    return result;
}

Atom ProxyObject::getDescendants(const Multiname* name)
{
    return forward1(ProxyClass::kGetDescendants, nameValue(name));
}

int32_t ProxyObject::nextNameIndex(int32_t index)
{
    return core()->atomToInt32(forward1(ProxyClass::kNextNameIndex, core()->intToAtom(index)));
}

Atom ProxyObject::nextName(int32_t index)
{
    return forward1(ProxyClass::kNextName, core()->intToAtom(index));
}

Atom ProxyObject::nextValue(int32_t index)
{
    return forward1(ProxyClass::kNextValue, core()->intToAtom(index));
}

bool ProxyObject::isAttribute(Atom name)
{
    QNameObject* qname = QNameObject::asQName(name);
    return qname && qname->isAttribute();
}

} // namespace vm
