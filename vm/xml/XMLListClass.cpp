#include "vm/xml/XMLListClass.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/NativeAllocation.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLNames.h"
#include "vm/xml/XMLObject.h"

namespace vm {

namespace {

// What generic instance creation gets: an empty list without a target.
VMObject* createEmptyList(ClassClosure* classObject)
{
    return static_cast<XMLListClass*>(classObject)->newList(kNullObjectAtom, nullptr);
}

} // namespace

XMLListClass::XMLListClass(VTable* classVTable) : ClassClosure(classVTable, createEmptyList)
{
    createDefaultPrototype();
    core()->objectEquality = XMLObject::looseEquals;
}

ClassClosure* XMLListClass::create(VTable* classVTable, ClassClosure*)
{
    return vm::allocateClass<XMLListClass>(classVTable);
}

XMLListClass* XMLListClass::of(Toplevel* toplevel)
{
    return static_cast<XMLListClass*>(toplevel->getClass(kClassId));
}

XMLListObject* XMLListClass::newList(Atom targetObject, const Multiname* targetProperty)
{
    VTable* vtable = instanceVTable();
    void* memory = allocateFinalizedLazily(core()->collector(), sizeof(XMLListObject), vtable->traits());
    return ::new (memory) XMLListObject(vtable, prototype(), targetObject, targetProperty);
}

Atom XMLListClass::toXMLList(Atom value)
{
    Toplevel* top = toplevel();
    if (atomIsNull(value))
        top->throwTypeError(1009);
    if (value == kUndefinedAtom)
        top->throwTypeError(1010);
    if (XMLListObject::asList(value))
        return value;
    if (XMLObject* xml = XMLObject::asXML(value)) {
        Multiname name;
        bool named = xml->getQName(name);
        XMLObject* parent = xml->parentObject();
        XMLListObject* list = newList(parent ? parent->toAtom() : kNullObjectAtom, named ? &name : nullptr);
        list->append(value);
        return list->toAtom();
    }
    String* text = core()->atomToString(value);
    int32_t length = text->length();
    if (length >= 5 && text->matchesLatin1At("<>", 2, 0) && text->matchesLatin1At("</>", 3, length - 3))
        text = text->substring(2, length - 3);
    Namespace* defaultNS = XMLNames::defaultNamespace(top);
    E4XNode* wrapper = XMLClass::of(top)->parse(text, defaultNS)->node();
    XMLListObject* list = newList(kNullObjectAtom, nullptr);
    Namespace* publicNS = core()->currentPublicNamespace();
    for (uint32_t i = 0, n = wrapper->numChildren(); i < n; ++i) {
        E4XNode* node = wrapper->getChildAt(i);
        node->setParent(nullptr);
        node->addInScopeNamespace(core(), defaultNS, publicNS);
        list->appendNode(node);
    }
    return list->toAtom();
}

Atom XMLListClass::call(int32_t argc, Atom* argv)
{
    if (argc == 0 || atomIsNullOrUndefined(argv[1]))
        return toXMLList(core()->emptyString()->toAtom());
    return toXMLList(argv[1]);
}

Atom XMLListClass::construct(int32_t argc, Atom* argv)
{
    if (argc == 0 || atomIsNullOrUndefined(argv[1]))
        return newList(kNullObjectAtom, nullptr)->toAtom();
    if (XMLListObject::asList(argv[1])) {
        XMLListObject* list = newList(kNullObjectAtom, nullptr);
        list->append(argv[1]);
        return list->toAtom();
    }
    return toXMLList(argv[1]);
}

} // namespace vm
