#include "vm/xml/XMLListObject.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/NamespaceSet.h"
#include "vm/core/AtomBarriers.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListClass.h"
#include "vm/xml/XMLNames.h"
#include "vm/xml/XMLObject.h"

namespace vm {

namespace {

Atom nodeAtom(E4XNode* node)
{
    return reinterpret_cast<Atom>(node) | kDoubleTag;
}

bool isBareNode(Atom item)
{
    return atomKind(item) == kDoubleTag;
}

bool isTextOrAttributeNode(const E4XNode* node)
{
    return node->getKind() == E4XNode::kText || node->getKind() == E4XNode::kAttribute;
}

} // namespace

XMLListObject::XMLListObject(VTable* vtable, VMObject* delegate, Atom targetObject, const Multiname* targetProperty)
    : VMObject(vtable, delegate), items_(vtable->core()->collector())
{
    setTargetObject(targetObject);
    setTargetProperty(targetProperty);
}

XMLListObject::~XMLListObject()
{
    atomClearRC(&targetObject_);
    gc::RCObject::clearSlot(&targetName_);
    gc::RCObject::clearSlot(&targetNamespace_);
    targetNamespaceSet_ = nullptr;
}

XMLListObject* XMLListObject::asList(Atom atom)
{
    if (atomKind(atom) != kObjectTag || atomIsNull(atom))
        return nullptr;
    auto* object = static_cast<VMObject*>(atomPointer(atom));
    Traits* traits = object->traits();
    return traits && traits->builtinType() == kBuiltinXMLList ? static_cast<XMLListObject*>(object) : nullptr;
}

void XMLListObject::setTargetObject(Atom target)
{
    atomWriteBarrierRC(collector(), this, &targetObject_, target);
}

void XMLListObject::setTargetProperty(const Multiname* name)
{
    Multiname none;
    if (!name)
        name = &none;
    gc::GC::writeBarrierRC(collector(), this, &targetName_, name->name);
    gc::GC::writeBarrierRC(collector(), this, &targetNamespace_, name->singleNamespace());
    gc::GC::writeBarrier(collector(), this, &targetNamespaceSet_, name->namespaceSet());
    targetFlags_ = name->flags;
}

void XMLListObject::getTargetProperty(Multiname& out) const
{
    out = Multiname();
    out.name = targetName_;
    out.ns = targetNamespaceSet_ ? static_cast<void*>(targetNamespaceSet_) : static_cast<void*>(targetNamespace_);
    out.flags = targetFlags_;
}

XMLListObject* XMLListObject::newList(Atom targetObject, const Multiname* targetProperty)
{
    return XMLListClass::of(toplevel())->newList(targetObject, targetProperty);
}

// --- list operations ---

void XMLListObject::append(Atom value)
{
    if (XMLListObject* other = asList(value)) {
        setTargetObject(other->targetObject_);
        if (other != this) {
            Multiname property;
            other->getTargetProperty(property);
            setTargetProperty(&property);
        }
        appended_ = 0;
        uint32_t count = other->length();
        items_.setCapacity(items_.length() + count);
        for (uint32_t i = 0; i < count; ++i)
            items_.add(other->items_.get(i));
        return;
    }
    if (XMLObject::asXML(value)) {
        items_.add(value);
        appended_ = 1;
    }
}

void XMLListObject::appendNode(E4XNode* node)
{
    items_.add(nodeAtom(node));
    appended_ = 1;
}

E4XNode* XMLListObject::nodeAt(uint32_t index) const
{
    Atom item = items_.get(index);
    if (isBareNode(item))
        return reinterpret_cast<E4XNode*>(atomPointer(item));
    return XMLObject::asXML(item)->node();
}

XMLObject* XMLListObject::xmlAt(uint32_t index)
{
    if (index >= length())
        return nullptr;
    Atom item = items_.get(index);
    if (!isBareNode(item))
        return XMLObject::asXML(item);
    XMLObject* xml = XMLClass::of(toplevel())->newXML(reinterpret_cast<E4XNode*>(atomPointer(item)));
    items_.set(index, xml->toAtom());
    return xml;
}

bool XMLListObject::isElementAt(uint32_t index) const
{
    return nodeAt(index)->getKind() == E4XNode::kElement;
}

XMLListObject* XMLListObject::deepCopy()
{
    fixTarget();
    Multiname property;
    getTargetProperty(property);
    XMLListObject* copy = newList(targetObject_, &property);
    for (uint32_t i = 0, n = length(); i < n; ++i)
        copy->items_.add(xmlAt(i)->deepCopyObject()->toAtom());
    return copy;
}

void XMLListObject::fixTarget()
{
    if (!appended_ || items_.isEmpty())
        return;
    E4XNode* last = nodeAt(length() - 1);
    if (E4XNode* parent = last->parent()) {
        XMLObject* target = XMLObject::asXML(targetObject_);
        if (target && target->node() != parent)
            setTargetObject(XMLClass::of(toplevel())->newXML(parent)->toAtom());
    } else {
        setTargetObject(kNullObjectAtom);
    }
    Multiname name;
    if (last->getKind() != E4XNode::kProcessingInstruction && last->getQName(name, core()->currentPublicNamespace()))
        setTargetProperty(&name);
    appended_ = 0;
}

Atom XMLListObject::resolveValue()
{
    if (length() > 0)
        return toAtom();
    nativeStackCheck();
    fixTarget();
    Multiname property;
    getTargetProperty(property);
    if (atomIsNull(targetObject_) || property.isAttribute() || XMLNames::isAnyName(property))
        return kNullObjectAtom;
    Atom base = kNullObjectAtom;
    if (XMLObject::asXML(targetObject_))
        base = targetObject_;
    else if (XMLListObject* list = asList(targetObject_))
        base = list->resolveValue();
    XMLObject* baseXML = XMLObject::asXML(base);
    XMLListObject* baseList = asList(base);
    if (!baseXML && !baseList)
        return kNullObjectAtom;
    Atom found = baseXML ? baseXML->getByName(property) : baseList->getByName(property);
    XMLListObject* result = asList(found);
    if (!result)
        return kNullObjectAtom;
    if (result->length() > 0)
        return found;
    if (baseList && baseList->length() > 1)
        toplevel()->throwTypeError(1089);
    Atom empty = core()->emptyString()->toAtom();
    if (baseXML) {
        baseXML->setByName(property, empty);
        return baseXML->getByName(property);
    }
    baseList->setByName(property, empty);
    return baseList->getByName(property);
}

bool XMLListObject::equals(Atom value)
{
    if (value == kUndefinedAtom && length() == 0)
        return true;
    if (XMLListObject* other = asList(value)) {
        if (other->length() != length())
            return false;
        for (uint32_t i = 0, n = length(); i < n; ++i) {
            if (items_.get(i) != other->items_.get(i) && !xmlAt(i)->equals(other->xmlAt(i)->toAtom()))
                return false;
        }
        return true;
    }
    return length() == 1 && xmlAt(0)->equals(value);
}

// --- the E4X operations ---

Atom XMLListObject::getByName(const Multiname& name)
{
    uint32_t index;
    if (XMLNames::isIndexName(name, index))
        return getUintProperty(index);
    XMLListObject* result = newList(toAtom(), &name);
    for (uint32_t i = 0; i < length(); ++i) {
        if (!isElementAt(i))
            continue;
        Atom found = xmlAt(i)->getByName(name);
        XMLListObject* list = asList(found);
        if (list && list->length() > 0)
            result->append(found);
    }
    return result->toAtom();
}

void XMLListObject::setByName(const Multiname& name, Atom value)
{
    uint32_t index;
    if (XMLNames::isIndexName(name, index)) {
        setByIndex(index, value);
        return;
    }
    if (length() > 1)
        toplevel()->throwTypeError(1089);
    if (length() == 0) {
        XMLListObject* resolved = asList(resolveValue());
        if (!resolved || resolved->length() != 1)
            return;
        append(resolved->toAtom());
    }
    xmlAt(0)->setByName(name, value);
}

bool XMLListObject::deleteByName(const Multiname& name)
{
    uint32_t index;
    if (XMLNames::isIndexName(name, index))
        return deleteByIndex(index);
    for (uint32_t i = 0; i < length(); ++i) {
        if (isElementAt(i))
            xmlAt(i)->deleteByName(name);
    }
    return true;
}

bool XMLListObject::hasByName(const Multiname& name)
{
    uint32_t index;
    if (XMLNames::isIndexName(name, index))
        return index < length();
    for (uint32_t i = 0; i < length(); ++i) {
        if (isElementAt(i) && xmlAt(i)->hasByName(name))
            return true;
    }
    return false;
}

bool XMLListObject::deleteByIndex(uint32_t index)
{
    if (index >= length())
        return true;
    XMLObject* item = xmlAt(index);
    E4XNode* node = item->node();
    if (E4XNode* parent = node->parent()) {
        XMLObject* parentXML = XMLClass::of(toplevel())->newXML(parent);
        if (node->getKind() == E4XNode::kAttribute) {
            Multiname name;
            item->getQName(name);
            parentXML->deleteByName(name);
        } else if (node->childIndex() >= 0) {
            parent->deleteChildAt(uint32_t(node->childIndex()));
            if (node->getKind() == E4XNode::kElement)
                parentXML->notifyChildChange(core()->constant(CoreString::NodeRemoved), item->toAtom(), nullptr);
        }
    }
    items_.removeAt(index);
    return true;
}

void XMLListObject::setByIndex(uint32_t index, Atom value)
{
    VMCore* vm = core();
    Toplevel* top = toplevel();
    fixTarget();
    Atom base = kNullObjectAtom;
    bool hasBase = false;
    if (!atomIsNull(targetObject_)) {
        if (XMLObject::asXML(targetObject_))
            base = targetObject_;
        else if (XMLListObject* list = asList(targetObject_))
            base = list->resolveValue();
        else
            return;
        if (atomIsNull(base))
            return;
        hasBase = true;
    }

    if (index >= length()) {
        XMLObject* baseXML = nullptr;
        if (hasBase) {
            if (XMLListObject* baseList = asList(base)) {
                if (baseList->length() != 1)
                    return;
                baseXML = baseList->xmlAt(0);
            } else {
                baseXML = XMLObject::asXML(base);
            }
            if (!baseXML || baseXML->getKind() != E4XNode::kElement)
                return;
        }
        E4XNode* parent = baseXML ? baseXML->node() : nullptr;
        Multiname property;
        getTargetProperty(property);
        XMLObject* valueXML = XMLObject::asXML(value);
        E4XNode* added;
        if (property.isAttribute()) {
            // Without a base or a name there is no element to hold the attribute.
            if (!baseXML || !property.name)
                return;
            XMLListObject* existing = asList(baseXML->getByName(property));
            if (existing && existing->length() > 0)
                return;
            added = AttributeE4XNode::create(vm->collector(), parent, vm->emptyString());
            added->setQName(vm, &property);
            baseXML->notifyChange(vm->constant(CoreString::AttributeAdded), property.name->toAtom(), kUndefinedAtom);
        } else if (XMLNames::isAnyName(property) || (valueXML && isTextOrAttributeNode(valueXML->node()))) {
            added = TextE4XNode::create(vm->collector(), parent, nullptr);
        } else {
            added = ElementE4XNode::create(vm->collector(), parent);
            added->setQName(vm, &property);
        }
        if (added->getKind() != E4XNode::kAttribute) {
            if (parent) {
                uint32_t position = parent->numChildren();
                if (length() > 0) {
                    E4XNode* last = nodeAt(length() - 1);
                    for (uint32_t j = 0, n = parent->numChildren(); j < n; ++j) {
                        if (parent->getChildAt(j) == last) {
                            position = j + 1;
                            break;
                        }
                    }
                }
                parent->insertChildAt(position, added);
            }
            Multiname name;
            if (valueXML && valueXML->getQName(name)) {
                added->setQName(vm, name.name, name.singleNamespace());
            } else if (XMLListObject* valueList = asList(value)) {
                Multiname listProperty;
                valueList->getTargetProperty(listProperty);
                if (!XMLNames::isAnyName(listProperty))
                    added->setQName(vm, &listProperty);
            }
        }
        index = length();
        appendNode(added);
    }

    XMLListObject* valueList = asList(value);
    XMLObject* valueXML = XMLObject::asXML(value);
    if ((valueList && valueList->length() == 1 && isTextOrAttributeNode(valueList->nodeAt(0))) ||
        (!valueList && !valueXML) || (valueXML && isTextOrAttributeNode(valueXML->node()))) {
        value = vm->atomToString(value)->toAtom();
        valueList = nullptr;
        valueXML = nullptr;
    }

    E4XNode* node = nodeAt(index);
    E4XNode* parent = node->parent();
    if (node->getKind() == E4XNode::kAttribute) {
        if (!parent) {
            node->setValue(vm->atomToString(value));
            return;
        }
        XMLObject* parentXML = XMLClass::of(top)->newXML(parent);
        Multiname name;
        node->getQName(name, vm->currentPublicNamespace());
        parentXML->setByName(name, value);
        XMLListObject* found = asList(parentXML->getByName(name));
        if (found && found->length() > 0)
            items_.set(index, found->xmlAt(0)->toAtom());
        return;
    }
    if (valueList) {
        XMLListObject* copied = newList(kNullObjectAtom, nullptr);
        copied->append(value);
        int32_t position = node->childIndex();
        XMLObject* replacedXML = xmlAt(index);
        bool notifying = parent && parent->hasNotificationInScope();
        if (parent && position >= 0) {
            parent->replace(top, uint32_t(position), copied->toAtom(), kUndefinedAtom);
            for (uint32_t k = 0, n = copied->length(); k < n; ++k)
                copied->items_.set(k, nodeAtom(parent->getChildAt(uint32_t(position) + k)));
        }
        items_.removeAt(index);
        for (uint32_t k = 0, n = copied->length(); k < n; ++k)
            items_.insert(index + k, copied->items_.get(k));
        if (notifying) {
            XMLObject* parentXML = XMLClass::of(top)->newXML(parent);
            for (uint32_t k = 0, n = copied->length(); k < n; ++k) {
                E4XNode* inserted = copied->nodeAt(k);
                if (inserted->parent() != parent)
                    continue;
                XMLObject* insertedXML = xmlAt(index + k);
                if (k == 0) {
                    if (inserted != node)
                        parentXML->notifyChildChange(vm->constant(CoreString::NodeChanged), insertedXML->toAtom(),
                                                     replacedXML->node());
                } else {
                    parentXML->notifyChildChange(vm->constant(CoreString::NodeAdded), insertedXML->toAtom(), nullptr);
                }
            }
        }
        return;
    }
    if (!valueXML && node->getKind() == E4XNode::kElement) {
        Multiname any;
        xmlAt(index)->setByName(any, value);
        return;
    }
    int32_t position = node->childIndex();
    if (parent && position >= 0) {
        parent->replace(top, uint32_t(position), value, kUndefinedAtom);
        valueXML = XMLClass::of(top)->newXML(parent->getChildAt(uint32_t(position)));
        value = valueXML->toAtom();
        if (parent->hasNotificationInScope())
            XMLClass::of(top)->newXML(parent)->notifyChildChange(vm->constant(CoreString::NodeAdded), value, nullptr);
    }
    items_.set(index, valueXML ? value : XMLClass::of(top)->toXML(value));
}

XMLListObject* XMLListObject::descendants(const Multiname& name)
{
    XMLListObject* result = newList(kNullObjectAtom, nullptr);
    for (uint32_t i = 0; i < length(); ++i) {
        if (!isElementAt(i))
            continue;
        XMLListObject* found = xmlAt(i)->descendants(name);
        if (found->length() > 0)
            result->append(found->toAtom());
    }
    return result;
}

// --- the object protocol ---

uint64_t XMLListObject::bytesUsed()
{
    return VMObject::bytesUsed() + uint64_t(items_.capacity()) * sizeof(Atom);
}

Atom XMLListObject::getDescendants(const Multiname* name)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    return descendants(qualified)->toAtom();
}

Atom XMLListObject::callProperty(const Multiname* name, int32_t argc, Atom* argv)
{
    Atom function = delegate() ? delegate()->getMultinameProperty(name) : kUndefinedAtom;
    if (function == kUndefinedAtom) {
        function = getMultinameProperty(name);
        XMLListObject* list = asList(function);
        if (list && list->length() == 0 && length() == 1)
            return xmlAt(0)->callProperty(name, argc, argv);
    }
    argv[0] = toAtom();
    if (atomKind(function) != kObjectTag || atomIsNull(function) || asList(function))
        toplevel()->throwTypeError(1006, core()->internConstantString("value"));
    return static_cast<VMObject*>(atomPointer(function))->call(argc, argv);
}

Atom XMLListObject::getAtomProperty(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return getByName(converted);
}

void XMLListObject::setAtomProperty(Atom name, Atom value)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    setByName(converted, value);
}

bool XMLListObject::deleteAtomProperty(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return deleteByName(converted);
}

bool XMLListObject::hasAtomProperty(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return hasByName(converted);
}

Atom XMLListObject::getMultinameProperty(const Multiname* name)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    return getByName(qualified);
}

void XMLListObject::setMultinameProperty(const Multiname* name, Atom value)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    setByName(qualified, value);
}

bool XMLListObject::deleteMultinameProperty(const Multiname* name)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    return deleteByName(qualified);
}

bool XMLListObject::hasMultinameProperty(const Multiname* name)
{
    Multiname qualified;
    XMLNames::qualifyXMLName(toplevel(), *name, qualified);
    return hasByName(qualified);
}

Atom XMLListObject::getUintProperty(uint32_t index)
{
    return index < length() ? xmlAt(index)->toAtom() : kUndefinedAtom;
}

void XMLListObject::setUintProperty(uint32_t index, Atom value)
{
    setByIndex(index, value);
}

bool XMLListObject::delUintProperty(uint32_t index)
{
    return deleteByIndex(index);
}

bool XMLListObject::hasUintProperty(uint32_t index)
{
    return index < length();
}

String* XMLListObject::toString()
{
    if (!hasSimpleContent())
        return toXMLString();
    VMCore* vm = core();
    String* text = vm->emptyString();
    for (uint32_t i = 0; i < length(); ++i) {
        int32_t kind = nodeAt(i)->getKind();
        if (kind != E4XNode::kComment && kind != E4XNode::kProcessingInstruction)
            text = vm->concatStrings(text, xmlAt(i)->toString());
    }
    return text;
}

String* XMLListObject::toXMLString()
{
    TextWriter writer(core());
    for (uint32_t i = 0; i < length(); ++i) {
        if (i > 0)
            writer.writeChar('\n');
        RCList<Namespace> ancestors(collector(), 128);
        xmlAt(i)->writeXML(writer, ancestors, 0, true);
    }
    return writer.toString();
}

Atom XMLListObject::nextName(int32_t index)
{
    if (index < 1 || uint32_t(index) > length())
        return kNullStringAtom;
    return core()->internInt(index - 1)->toAtom();
}

Atom XMLListObject::nextValue(int32_t index)
{
    if (index < 1 || uint32_t(index) > length())
        return kUndefinedAtom;
    return xmlAt(uint32_t(index - 1))->toAtom();
}

int32_t XMLListObject::nextNameIndex(int32_t index)
{
    return uint32_t(index) < length() ? index + 1 : 0;
}

} // namespace vm
