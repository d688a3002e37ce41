#include "vm/xml/XMLListObject.h"

#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLNames.h"
#include "vm/xml/XMLObject.h"

namespace vm {

namespace {

constexpr int32_t kTextNodeKinds = E4XNode::kText | E4XNode::kCData;

} // namespace

template <class PerItem>
XMLListObject* XMLListObject::gather(const Multiname* initialTarget, bool elementsOnly, PerItem perItem)
{
    XMLListObject* result = newList(toAtom(), initialTarget);
    for (uint32_t i = 0; i < length(); ++i) {
        if (elementsOnly && !isElementAt(i))
            continue;
        XMLListObject* found = perItem(xmlAt(i));
        if (found->length() > 0)
            result->append(found->toAtom());
    }
    return result;
}

XMLObject* XMLListObject::single(const char* method)
{
    if (length() != 1)
        toplevel()->throwTypeError(1086, core()->internConstantString(method));
    return xmlAt(0);
}

XMLListObject* XMLListObject::attribute(Atom name)
{
    Multiname converted;
    XMLNames::toAttributeName(toplevel(), name)->getMultiname(converted);
    return asList(getByName(converted));
}

XMLListObject* XMLListObject::attributes()
{
    Multiname any;
    any.flags = Multiname::kAttribute;
    return asList(getByName(any));
}

XMLListObject* XMLListObject::child(Atom name)
{
    return gather(nullptr, false, [&](XMLObject* item) { return item->child(name); });
}

XMLListObject* XMLListObject::children()
{
    Multiname any;
    return asList(getByName(any));
}

XMLListObject* XMLListObject::comments()
{
    return gather(nullptr, true, [](XMLObject* item) { return item->comments(); });
}

bool XMLListObject::contains(Atom value)
{
    for (uint32_t i = 0; i < length(); ++i) {
        XMLObject* item = xmlAt(i);
        XMLListObject* one = newList(kNullObjectAtom, nullptr);
        one->append(item->toAtom());
        if (one->equals(value))
            return true;
    }
    return false;
}

XMLListObject* XMLListObject::copy()
{
    return deepCopy();
}

XMLListObject* XMLListObject::descendantsOf(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return descendants(converted);
}

XMLListObject* XMLListObject::elements(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return gather(&converted, true, [&](XMLObject* item) { return item->elements(name); });
}

bool XMLListObject::hasComplexContent()
{
    if (length() == 0)
        return false;
    if (length() == 1)
        return nodeAt(0)->hasComplexContent();
    for (uint32_t i = 0; i < length(); ++i) {
        if (isElementAt(i))
            return true;
    }
    return false;
}

bool XMLListObject::hasSimpleContent()
{
    if (length() == 0)
        return true;
    if (length() == 1)
        return nodeAt(0)->hasSimpleContent();
    for (uint32_t i = 0; i < length(); ++i) {
        if (isElementAt(i))
            return false;
    }
    return true;
}

bool XMLListObject::hasOwnProperty(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return hasByName(converted);
}

XMLListObject* XMLListObject::normalize()
{
    VMCore* vm = core();
    uint32_t i = 0;
    while (i < length()) {
        E4XNode* node = nodeAt(i);
        if (node->getKind() == E4XNode::kElement) {
            xmlAt(i)->normalize();
            ++i;
            continue;
        }
        if (!(node->getKind() & kTextNodeKinds)) {
            ++i;
            continue;
        }
        while (i + 1 < length() && (nodeAt(i + 1)->getKind() & kTextNodeKinds)) {
            node->setValue(vm->concatStrings(node->getValue(), nodeAt(i + 1)->getValue()));
            deleteByIndex(i + 1);
        }
        if (!node->getValue() || node->getValue()->isEmpty())
            deleteByIndex(i);
        else
            ++i;
    }
    return this;
}

Atom XMLListObject::parent()
{
    if (length() == 0)
        return kUndefinedAtom;
    E4XNode* common = nodeAt(0)->parent();
    for (uint32_t i = 1; i < length(); ++i) {
        if (nodeAt(i)->parent() != common)
            return kUndefinedAtom;
    }
    return common ? XMLClass::of(toplevel())->newXML(common)->toAtom() : kUndefinedAtom;
}

XMLListObject* XMLListObject::processingInstructions(Atom name)
{
    return gather(nullptr, true, [&](XMLObject* item) { return item->processingInstructions(name); });
}

bool XMLListObject::propertyIsEnumerable(Atom name)
{
    double index = core()->atomToNumber(name);
    return index >= 0 && index < double(length());
}

XMLListObject* XMLListObject::text()
{
    return gather(nullptr, true, [](XMLObject* item) { return item->text(); });
}

// --- one-item methods ---

XMLObject* XMLListObject::addNamespace(Atom ns)
{
    return single("addNamespace")->addNamespace(ns);
}

XMLObject* XMLListObject::appendChild(Atom child)
{
    return single("appendChild")->appendChild(child);
}

int32_t XMLListObject::childIndex()
{
    return single("childIndex")->childIndex();
}

ArrayObject* XMLListObject::inScopeNamespaces()
{
    return single("inScopeNamespaces")->inScopeNamespaces();
}

Atom XMLListObject::insertChildAfter(Atom child1, Atom child2)
{
    return single("insertChildAfter")->insertChildAfter(child1, child2);
}

Atom XMLListObject::insertChildBefore(Atom child1, Atom child2)
{
    return single("insertChildBefore")->insertChildBefore(child1, child2);
}

Atom XMLListObject::localName()
{
    return single("localName")->localName();
}

Atom XMLListObject::name()
{
    return single("name")->name();
}

Atom XMLListObject::namespaceOf(Atom prefix, int32_t argc)
{
    return single("namespace")->namespaceOf(prefix, argc);
}

ArrayObject* XMLListObject::namespaceDeclarations()
{
    return single("namespaceDeclarations")->namespaceDeclarations();
}

String* XMLListObject::nodeKind()
{
    return single("nodeKind")->nodeKind();
}

XMLObject* XMLListObject::prependChild(Atom value)
{
    return single("prependChild")->prependChild(value);
}

XMLObject* XMLListObject::removeNamespace(Atom ns)
{
    return single("removeNamespace")->removeNamespace(ns);
}

XMLObject* XMLListObject::replace(Atom propertyName, Atom value)
{
    return single("replace")->replace(propertyName, value);
}

XMLObject* XMLListObject::setChildren(Atom value)
{
    return single("setChildren")->setChildren(value);
}

void XMLListObject::setLocalName(Atom name)
{
    single("setLocalName")->setLocalName(name);
}

void XMLListObject::setName(Atom name)
{
    single("setName")->setName(name);
}

void XMLListObject::setNamespace(Atom ns)
{
    single("setNamespace")->setNamespace(ns);
}

} // namespace vm
