#include "vm/xml/QNameClass.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLNames.h"
#include "vm/xml/XMLObject.h"

namespace vm {

namespace {

// What generic instance creation gets: the empty name in the public namespace.
VMObject* createEmptyQName(ClassClosure* classObject)
{
    VMCore* core = classObject->core();
    return static_cast<QNameClass*>(classObject)->newQName(core->emptyString(), core->currentPublicNamespace(), false);
}

} // namespace

QNameClass::QNameClass(VTable* classVTable) : ClassClosure(classVTable, createEmptyQName)
{
    createDefaultPrototype();
    core()->objectEquality = XMLObject::looseEquals;
}

ClassClosure* QNameClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<QNameClass>(classVTable);
}

QNameClass* QNameClass::of(Toplevel* toplevel)
{
    return static_cast<QNameClass*>(toplevel->getClass(kClassId));
}

QNameObject* QNameClass::newQName(String* localName, Namespace* ns, bool attribute)
{
    VTable* vtable = instanceVTable();
    void* memory = allocateFinalizedLazily(core()->collector(), sizeof(QNameObject), vtable->traits());
    return ::new (memory) QNameObject(vtable, prototype(), localName, ns, attribute);
}

QNameObject* QNameClass::fromMultiname(const Multiname& name)
{
    return newQName(name.name, name.isQualified() ? name.namespaceAt(0) : nullptr, name.isAttribute());
}

String* QNameClass::localNameOf(Atom nameValue)
{
    if (QNameObject* qname = QNameObject::asQName(nameValue))
        return qname->localName();
    if (nameValue == kUndefinedAtom)
        return core()->emptyString();
    String* text = core()->internAtom(nameValue);
    return text->equalsLatin1("*") ? nullptr : text;
}

QNameObject* QNameClass::fromName(Atom nameValue, bool attribute)
{
    if (QNameObject* qname = QNameObject::asQName(nameValue))
        return newQName(qname->localName(), qname->ns(), attribute || qname->isAttribute());
    String* localName = localNameOf(nameValue);
    if (!localName)
        return newQName(nullptr, nullptr, attribute);
    return newQName(localName, XMLNames::defaultNamespace(toplevel()), attribute);
}

QNameObject* QNameClass::fromNamespace(Namespace* ns, Atom nameValue, bool attribute)
{
    return newQName(localNameOf(nameValue), ns ? core()->internNamespace(ns) : nullptr, attribute);
}

Atom QNameClass::call(int32_t argc, Atom* argv)
{
    if (argc == 1 && QNameObject::asQName(argv[1]))
        return argv[1];
    return construct(argc, argv);
}

Atom QNameClass::construct(int32_t argc, Atom* argv)
{
    if (argc == 1 && QNameObject::asQName(argv[1]))
        return argv[1];
    if (argc <= 1 || argv[1] == kUndefinedAtom)
        return fromName(argc == 0 ? kUndefinedAtom : argv[argc == 1 ? 1 : 2], false)->toAtom();
    Atom nsValue = argv[1];
    Namespace* ns = nullptr;
    if (atomIsNull(nsValue)) {
        ns = nullptr;
    } else if (atomKind(nsValue) == kNamespaceTag) {
        ns = static_cast<Namespace*>(atomPointer(nsValue));
    } else {
        QNameObject* qname = QNameObject::asQName(nsValue);
        Atom uri = qname ? qname->uri() : nsValue;
        ns = core()->newNamespaceFromAtom(atomIsNull(uri) ? core()->constant(CoreString::Null)->toAtom() : uri,
                                         Namespace::kPublic);
    }
    return fromNamespace(ns, argv[2], false)->toAtom();
}

} // namespace vm
