#include "vm/xml/XMLObject.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/RCList.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/E4XNodeList.h"
#include "vm/xml/E4XTreeEdits.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/QNameObject.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLNames.h"
#include "vm/xml/XMLWriter.h"

namespace vm {

namespace {

constexpr int32_t kNonElementKinds = E4XNode::kText | E4XNode::kCData | E4XNode::kComment;

bool sameNamespaceUri(const Namespace* a, const Namespace* b)
{
    return a->uri() == b->uri() || a->uri()->equals(b->uri());
}

Atom prefixAtom(const Namespace* ns)
{
    return ns->prefix();
}

bool isEmptyPrefix(Atom prefix)
{
    return atomKind(prefix) == kStringTag && !atomIsNull(prefix) && static_cast<String*>(atomPointer(prefix))->isEmpty();
}

bool samePrefixAtom(Atom a, Atom b)
{
    if (a == b)
        return true;
    bool strings = atomKind(a) == kStringTag && atomKind(b) == kStringTag && !atomIsNull(a) && !atomIsNull(b);
    return strings && static_cast<String*>(atomPointer(a))->equals(static_cast<String*>(atomPointer(b)));
}

// A namespace value as it is, anything else made from its URI.
Namespace* asNamespace(VMCore* core, Atom value)
{
    if (atomKind(value) == kNamespaceTag && !atomIsNull(value))
        return static_cast<Namespace*>(atomPointer(value));
    if (QNameObject* qname = QNameObject::asQName(value))
        value = qname->uri();
    return core->newNamespaceFromAtom(value, Namespace::kPublic);
}

// Turns the tree edits' announcements into script notifications.
class NotificationRelay : public E4XChangeListener {
public:
    explicit NotificationRelay(Toplevel* toplevel) : toplevel(toplevel) {}

    void nodeRemoved(E4XNode* element, E4XNode* removed) override
    {
        XMLClass* xmlClass = XMLClass::of(toplevel);
        xmlClass->newXML(element)->notifyChildChange(toplevel->core()->constant(CoreString::NodeRemoved),
                                                     xmlClass->newXML(removed)->toAtom(), nullptr);
    }
    void textSet(E4XNode* text, String* value, String* former) override
    {
        XMLObject::notify(toplevel, text, toplevel->core()->constant(CoreString::TextSet), value->toAtom(),
                          former ? former->toAtom() : kNullStringAtom);
    }
    void namespaceRemoved(E4XNode* element, Namespace* ns) override
    {
        XMLObject::notify(toplevel, element, toplevel->core()->constant(CoreString::NamespaceRemoved), ns->toAtom(),
                          kUndefinedAtom);
    }

private:
    Toplevel* toplevel;
};

} // namespace

Atom XMLObject::prepareChildValue(Atom value)
{
    CompatibilityFlags* compatibility = core()->currentCompatibility();
    if (!compatibility->xmlTextForNonXmlValues() && !core()->mainMovieAboveVersion9 && !asXML(value) &&
        !XMLListObject::asList(value))
        value = XMLClass::of(toplevel())->toXML(core()->atomToString(value)->toAtom());
    if (compatibility->xmlDetachBeforeInsert()) {
        if (XMLObject* xml = asXML(value)) {
            E4XNode* node = xml->node();
            if (node->parent() && node->childIndex() >= 0)
                node->parent()->deleteChildAt(uint32_t(node->childIndex()));
        }
    }
    return value;
}

XMLObject* XMLObject::addNamespace(Atom ns)
{
    Namespace* declared = asNamespace(core(), ns);
    node_->addInScopeNamespace(core(), declared, publicNS_);
    notifyChange(core()->constant(CoreString::NamespaceAdded), declared->toAtom(), kUndefinedAtom);
    return this;
}

XMLObject* XMLObject::appendChild(Atom child)
{
    Atom value = prepareChildValue(child);
    // Checked first: the list assignment below adds a placeholder child
    // before the insertion that would fail.
    XMLListObject* items = XMLListObject::asList(value);
    for (uint32_t i = 0, n = items ? items->length() : 1; i < n; ++i) {
        XMLObject* xml = items ? items->xmlAt(i) : asXML(value);
        for (E4XNode* ancestor = node_; xml && ancestor; ancestor = ancestor->parent()) {
            if (ancestor == xml->node())
                toplevel()->throwTypeError(1118);
        }
    }
    XMLListObject* list = children();
    // The list keeps any name as its target property, so that a value that
    // is no XML becomes text rather than an element named after the last child.
    Multiname any;
    list->fixTarget();
    list->setTargetProperty(&any);
    list->setByIndex(list->length(), value);
    return this;
}

XMLListObject* XMLObject::attribute(Atom name)
{
    Multiname converted;
    XMLNames::toAttributeName(toplevel(), name)->getMultiname(converted);
    return XMLListObject::asList(getByName(converted));
}

XMLListObject* XMLObject::attributes()
{
    Multiname any;
    any.flags = Multiname::kAttribute;
    return XMLListObject::asList(getByName(any));
}

XMLListObject* XMLObject::child(Atom name)
{
    uint32_t index;
    if (!QNameObject::asQName(name) && core()->atomToString(name)->getArrayIndex(index)) {
        XMLListObject* list = newList(kNullObjectAtom, nullptr);
        if (index < node_->numChildren())
            list->appendNode(node_->getChildAt(index));
        return list;
    }
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return XMLListObject::asList(getByName(converted));
}

int32_t XMLObject::childIndex()
{
    return node_->childIndex();
}

XMLListObject* XMLObject::children()
{
    Multiname any;
    return XMLListObject::asList(getByName(any));
}

XMLListObject* XMLObject::comments()
{
    XMLListObject* list = newList(toAtom(), nullptr);
    for (uint32_t i = 0, n = node_->numChildren(); i < n; ++i) {
        if (node_->getChildAt(i)->getKind() == E4XNode::kComment)
            list->appendNode(node_->getChildAt(i));
    }
    return list;
}

bool XMLObject::contains(Atom value)
{
    if (value == toAtom())
        return true;
    XMLObject* other = asXML(value);
    return other && node_->equals(core(), other->node());
}

XMLObject* XMLObject::copy()
{
    return deepCopyObject();
}

XMLListObject* XMLObject::descendantsOf(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return descendants(converted);
}

XMLListObject* XMLObject::elements(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    XMLListObject* list = newList(toAtom(), &converted);
    for (uint32_t i = 0, n = node_->numChildren(); i < n; ++i) {
        E4XNode* child = node_->getChildAt(i);
        Multiname own;
        if (child->getKind() == E4XNode::kElement && child->getQName(own, publicNS_) && converted.matches(&own))
            list->appendNode(child);
    }
    return list;
}

bool XMLObject::hasComplexContent()
{
    return node_->hasComplexContent();
}

bool XMLObject::hasSimpleContent()
{
    return node_->hasSimpleContent();
}

bool XMLObject::hasOwnProperty(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    return hasByName(converted);
}

ArrayObject* XMLObject::inScopeNamespaces()
{
    RCList<Namespace> namespaces(collector());
    node_->collectInScopeNamespaces(core(), namespaces);
    auto* arrays = static_cast<ArrayClass*>(toplevel()->getClass(kClassArray));
    ArrayObject* result = arrays->newArray(namespaces.length());
    if (namespaces.length() == 0)
        result->setUintProperty(0, publicNS_->toAtom());
    for (uint32_t i = 0; i < namespaces.length(); ++i)
        result->setUintProperty(i, namespaces.get(i)->toAtom());
    return result;
}

int32_t XMLObject::childPosition(Atom child1)
{
    E4XNode* wanted = nullptr;
    if (XMLObject* xml = asXML(child1)) {
        wanted = xml->node();
    } else if (XMLListObject* list = XMLListObject::asList(child1)) {
        if (list->length() == 1)
            wanted = list->nodeAt(0);
    }
    for (uint32_t i = 0, n = node_->numChildren(); wanted && i < n; ++i) {
        if (node_->getChildAt(i) == wanted)
            return int32_t(i);
    }
    return -1;
}

Atom XMLObject::insertChildAt(int32_t index, Atom value)
{
    node_->insert(toplevel(), uint32_t(index), value);
    notifyChildChange(core()->constant(CoreString::NodeAdded), value, nullptr);
    return toAtom();
}

Atom XMLObject::insertChildAfter(Atom child1, Atom child2)
{
    if (node_->getKind() != E4XNode::kElement)
        return kUndefinedAtom;
    Atom value = prepareChildValue(child2);
    if (atomIsNullOrUndefined(child1))
        return insertChildAt(0, value);
    int32_t position = childPosition(child1);
    return position < 0 ? kUndefinedAtom : insertChildAt(position + 1, value);
}

Atom XMLObject::insertChildBefore(Atom child1, Atom child2)
{
    if (node_->getKind() != E4XNode::kElement)
        return kUndefinedAtom;
    Atom value = prepareChildValue(child2);
    if (atomIsNullOrUndefined(child1))
        return insertChildAt(int32_t(node_->length()), value);
    int32_t position = childPosition(child1);
    return position < 0 ? kUndefinedAtom : insertChildAt(position, value);
}

Atom XMLObject::localName()
{
    String* name = node_->localName();
    return name ? name->toAtom() : kNullStringAtom;
}

Atom XMLObject::name()
{
    Multiname own;
    if (!getQName(own))
        return kNullObjectAtom;
    return QNameClass::of(toplevel())->fromMultiname(own)->toAtom();
}

Atom XMLObject::namespaceOf(Atom prefix, int32_t argc)
{
    VMCore* vm = core();
    RCList<Namespace> namespaces(collector());
    node_->collectInScopeNamespaces(vm, namespaces);
    if (argc > 0) {
        Atom wanted = vm->internAtom(prefix)->toAtom();
        for (uint32_t i = 0; i < namespaces.length(); ++i) {
            if (samePrefixAtom(prefixAtom(namespaces.get(i)), wanted))
                return namespaces.get(i)->toAtom();
        }
        return kUndefinedAtom;
    }
    int32_t kind = node_->getKind();
    if (kind & (kNonElementKinds | E4XNode::kProcessingInstruction))
        return kNullObjectAtom;
    Multiname own;
    if (!getQName(own))
        return kNullObjectAtom;
    XMLSettings settings = XMLClass::of(toplevel())->settings();
    XMLWriter writer(vm, settings, publicNS_);
    return writer.findNamespaceByURI(own.singleNamespace()->uri(), namespaces)->toAtom();
}

ArrayObject* XMLObject::namespaceDeclarations()
{
    auto* arrays = static_cast<ArrayClass*>(toplevel()->getClass(kClassArray));
    ArrayObject* result = arrays->newArray();
    if (node_->getKind() != E4XNode::kElement)
        return result;
    RCList<Namespace> ancestors(collector());
    if (node_->parent())
        node_->parent()->collectInScopeNamespaces(core(), ancestors);
    uint32_t count = 0;
    for (uint32_t i = 0, n = node_->numNamespaces(); i < n; ++i) {
        Namespace* ns = node_->getNamespaces()->items.get(i);
        bool prefixed = atomKind(ns->prefix()) == kStringTag && !atomIsNull(ns->prefix()) && !isEmptyPrefix(ns->prefix());
        bool listed = false;
        if (prefixed) {
            listed = true;
            for (uint32_t j = 0; j < ancestors.length() && listed; ++j)
                listed = !(samePrefixAtom(ancestors.get(j)->prefix(), ns->prefix()) && sameNamespaceUri(ancestors.get(j), ns));
        } else if (isEmptyPrefix(ns->prefix()) && !ns->uri()->isEmpty()) {
            listed = true;
            for (uint32_t j = 0; j < ancestors.length() && listed; ++j)
                listed = !sameNamespaceUri(ancestors.get(j), ns);
        }
        if (listed)
            result->setUintProperty(count++, ns->toAtom());
    }
    return result;
}

String* XMLObject::nodeKind()
{
    return node_->nodeKindName(core());
}

XMLObject* XMLObject::normalize()
{
    NotificationRelay relay(toplevel());
    E4XTreeEdits::normalize(core(), node_, &relay);
    return this;
}

Atom XMLObject::notification()
{
    VMObject* function = node_->getNotification();
    return function ? function->toAtom() : kNullObjectAtom;
}

Atom XMLObject::parent()
{
    XMLObject* parentXML = parentObject();
    return parentXML ? parentXML->toAtom() : kUndefinedAtom;
}

XMLListObject* XMLObject::processingInstructions(Atom name)
{
    Multiname converted;
    XMLNames::toXMLName(toplevel(), name, converted);
    XMLListObject* list = newList(toAtom(), nullptr);
    if (converted.isAttribute())
        return list;
    for (uint32_t i = 0, n = node_->numChildren(); i < n; ++i) {
        E4XNode* child = node_->getChildAt(i);
        if (child->getKind() != E4XNode::kProcessingInstruction)
            continue;
        Multiname own;
        bool named = child->getQName(own, publicNS_);
        if (converted.matches(named ? &own : nullptr))
            list->appendNode(child);
    }
    return list;
}

XMLObject* XMLObject::prependChild(Atom value)
{
    Atom prepared = prepareChildValue(value);
    insertChildAt(0, prepared);
    return this;
}

bool XMLObject::propertyIsEnumerable(Atom name)
{
    return core()->atomToString(name)->equalsLatin1("0");
}

XMLObject* XMLObject::removeNamespace(Atom ns)
{
    NotificationRelay relay(toplevel());
    E4XTreeEdits::removeNamespace(core(), node_, asNamespace(core(), ns), publicNS_, &relay);
    return this;
}

XMLObject* XMLObject::replace(Atom propertyName, Atom value)
{
    VMCore* vm = core();
    Toplevel* top = toplevel();
    if (node_->getKind() != E4XNode::kElement)
        return this;
    Atom content;
    if (XMLObject* xml = asXML(value)) {
        content = xml->deepCopyObject()->toAtom();
    } else if (XMLListObject* list = XMLListObject::asList(value)) {
        content = list->deepCopy()->toAtom();
    } else {
        content = vm->atomToString(value)->toAtom();
        if (!vm->currentCompatibility()->xmlTextForNonXmlValues())
            content = XMLClass::of(top)->toXML(content);
    }
    uint32_t index;
    if (!QNameObject::asQName(propertyName) && vm->atomToString(propertyName)->getArrayIndex(index)) {
        E4XNode* replaced = node_->replace(top, index, content, kUndefinedAtom);
        if (E4XNode* added = node_->getChildAt(index < node_->length() ? index : node_->length() - 1))
            notifyChildChange(vm->constant(CoreString::NodeChanged), wrap(added)->toAtom(), replaced);
        return this;
    }
    Multiname name;
    QNameClass::of(top)->fromName(propertyName, false)->getMultiname(name);
    int32_t found = keepFirstMatch(name);
    if (found < 0)
        return this;
    E4XNode* replaced = node_->replace(top, uint32_t(found), content, kUndefinedAtom);
    String* type = vm->constant(replaced ? CoreString::NodeChanged : CoreString::NodeAdded);
    if (E4XNode* added = node_->getChildAt(uint32_t(found)))
        notifyChildChange(type, wrap(added)->toAtom(), replaced);
    return this;
}

XMLObject* XMLObject::setChildren(Atom value)
{
    Multiname any;
    setByName(any, value);
    return this;
}

void XMLObject::setLocalName(Atom name)
{
    VMCore* vm = core();
    if (node_->getKind() & kNonElementKinds)
        return;
    String* local;
    if (QNameObject* qname = QNameObject::asQName(name))
        local = qname->localNameText();
    else
        local = vm->internAtom(name);
    if (!vm->isXMLName(local->toAtom()))
        toplevel()->throwTypeError(1117, local);
    Multiname own;
    if (!getQName(own))
        return;
    node_->setQName(vm, local, own.singleNamespace());
    notifyChange(vm->constant(CoreString::NameSet), local->toAtom(), own.name->toAtom());
}

void XMLObject::setName(Atom name)
{
    VMCore* vm = core();
    Toplevel* top = toplevel();
    if (node_->getKind() & kNonElementKinds)
        return;
    Atom argument = name;
    QNameObject* given = QNameObject::asQName(name);
    if (given && given->ns() && given->ns()->uri()->isEmpty())
        name = given->localNameText()->toAtom();
    QNameObject* qname = QNameClass::of(top)->fromName(name, false);
    String* local = qname->localNameText();
    if (!vm->isXMLName(local->toAtom()))
        top->throwTypeError(1117, local);
    Multiname own;
    if (!getQName(own))
        return;
    if (node_->getKind() == E4XNode::kProcessingInstruction) {
        node_->setQName(vm, local, publicNS_);
    } else {
        Namespace* ns = qname->ns();
        node_->setQName(vm, local, ns);
        if (ns && !ns->uri()->isEmpty()) {
            E4XNode* declarer = node_->getKind() == E4XNode::kAttribute ? node_->parent() : node_;
            if (declarer)
                declarer->addInScopeNamespace(vm, ns, publicNS_);
        }
    }
    notifyChange(vm->constant(CoreString::NameSet), argument, own.name->toAtom());
}

void XMLObject::setNamespace(Atom ns)
{
    VMCore* vm = core();
    if (node_->getKind() & (kNonElementKinds | E4XNode::kProcessingInstruction))
        return;
    Namespace* chosen = vm->newNamespaceFromAtom(ns, Namespace::kPublic);
    Multiname own;
    if (!getQName(own))
        return;
    node_->setQName(vm, own.name, chosen);
    E4XNode* declarer = node_->getKind() == E4XNode::kAttribute ? node_->parent() : node_;
    if (declarer)
        declarer->addInScopeNamespace(vm, chosen, publicNS_);
    notifyChange(vm->constant(CoreString::NamespaceSet), chosen->toAtom(), kUndefinedAtom);
}

Atom XMLObject::setNotification(Atom function)
{
    bool isFunction = atomKind(function) == kObjectTag && !atomIsNull(function) &&
                      static_cast<VMObject*>(atomPointer(function))->isFunction();
    if (!atomIsNull(function) && !isFunction)
        toplevel()->throwArgumentError(1508, core()->internConstantString("f"));
    node_->setNotification(core(), isFunction ? static_cast<VMObject*>(atomPointer(function)) : nullptr, publicNS_);
    return kUndefinedAtom;
}

XMLListObject* XMLObject::text()
{
    XMLListObject* list = newList(toAtom(), nullptr);
    for (uint32_t i = 0, n = node_->numChildren(); i < n; ++i) {
        if (node_->getChildAt(i)->getKind() & (E4XNode::kText | E4XNode::kCData))
            list->appendNode(node_->getChildAt(i));
    }
    return list;
}

} // namespace vm
