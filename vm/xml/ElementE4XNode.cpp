#include "vm/xml/ElementE4XNode.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/xml/E4XNodeList.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLTagRecord.h"

namespace vm {

namespace {

bool isPrefixString(Atom prefix)
{
    return atomKind(prefix) == kStringTag && !atomIsNull(prefix);
}

String* prefixString(Atom prefix)
{
    return isPrefixString(prefix) ? static_cast<String*>(atomPointer(prefix)) : nullptr;
}

bool samePrefix(Atom a, Atom b)
{
    if (a == b)
        return true;
    String* left = prefixString(a);
    String* right = prefixString(b);
    return left && right && left->equals(right);
}

bool sameUri(const Namespace* a, const Namespace* b)
{
    return a->uri() == b->uri() || a->uri()->equals(b->uri());
}

} // namespace

ElementE4XNode* ElementE4XNode::create(gc::GC* collector, E4XNode* parent)
{
    auto* node = new (collector, kAllocFlags) ElementE4XNode(parent);
    node->reportCreation();
    return node;
}

ElementE4XNode::~ElementE4XNode()
{
    attributes_ = nullptr;
    namespaces_ = nullptr;
    children_ = 0;
}

bool ElementE4XNode::gcTrace(gc::GC* collector, size_t cursor)
{
    E4XNode::gcTrace(collector, cursor);
    collector->traceGCPointer(attributes_);
    collector->traceGCPointer(namespaces_);
    collector->traceGCPointer(reinterpret_cast<const void*>(children_ & ~uintptr_t(7)));
    return false;
}

void ElementE4XNode::setChildWord(uintptr_t word)
{
    gc::GC::writeBarrier(collector(), this, &children_, reinterpret_cast<const void*>(word));
}

uint32_t ElementE4XNode::numAttributes() const
{
    return attributes_ ? attributes_->items.length() : 0;
}

E4XNode* ElementE4XNode::getAttributeAt(uint32_t index) const
{
    return attributes_->items.get(index);
}

uint32_t ElementE4XNode::numNamespaces() const
{
    return namespaces_ ? namespaces_->items.length() : 0;
}

uint32_t ElementE4XNode::numChildren() const
{
    if (children_ == 0)
        return 0;
    if (children_ & 1)
        return 1;
    return childList()->items.length();
}

E4XNode* ElementE4XNode::getChildAt(uint32_t index) const
{
    if (index >= numChildren())
        return nullptr;
    if (children_ & 1)
        return reinterpret_cast<E4XNode*>(children_ & ~uintptr_t(1));
    return childList()->items.get(index);
}

void ElementE4XNode::clearChildren()
{
    setChildWord(0);
}

void ElementE4XNode::convertChildrenToList()
{
    if (hasChildList())
        return;
    E4XNodeList* list = E4XNodeList::create(collector(), children_ ? 2 : 1);
    if (children_)
        list->items.add(reinterpret_cast<E4XNode*>(children_ & ~uintptr_t(1)));
    setChildWord(reinterpret_cast<uintptr_t>(list));
}

void ElementE4XNode::reserveChildren(uint32_t count)
{
    if (children_ == 0)
        setChildWord(reinterpret_cast<uintptr_t>(E4XNodeList::create(collector(), count)));
}

void ElementE4XNode::setChildAt(uint32_t index, E4XNode* node)
{
    if (index == 0 && (children_ & 1)) {
        setChildWord(reinterpret_cast<uintptr_t>(node) | 1);
        return;
    }
    convertChildrenToList();
    GCList<E4XNode>& items = childList()->items;
    while (items.length() < index)
        items.add(nullptr);
    if (index == items.length())
        items.add(node);
    else
        items.set(index, node);
}

void ElementE4XNode::insertChildAt(uint32_t index, E4XNode* node)
{
    convertChildrenToList();
    childList()->items.insert(index, node);
}

void ElementE4XNode::removeChildAt(uint32_t index)
{
    convertChildrenToList();
    childList()->items.removeAt(index);
}

void ElementE4XNode::appendChildNode(E4XNode* node)
{
    node->setParent(this);
    if (children_ == 0) {
        setChildWord(reinterpret_cast<uintptr_t>(node) | 1);
        return;
    }
    convertChildrenToList();
    childList()->items.add(node);
}

void ElementE4XNode::addAttribute(E4XNode* node)
{
    if (!attributes_)
        gc::GC::writeBarrier(collector(), this, &attributes_, E4XNodeList::create(collector(), 1));
    attributes_->items.add(node);
}

void ElementE4XNode::copyNamespaces(const E4XNamespaceList* source)
{
    uint32_t count = source->items.length();
    E4XNamespaceList* list = E4XNamespaceList::create(collector(), count);
    for (uint32_t i = 0; i < count; ++i)
        list->items.add(source->items.get(i));
    gc::GC::writeBarrier(collector(), this, &namespaces_, list);
}

void ElementE4XNode::setNotification(VMCore*, VMObject* function, Namespace* publicNS)
{
    if (E4XNodeNameRecord* record = nameRecord()) {
        record->setNotification(function);
        return;
    }
    E4XNodeNameRecord* record = E4XNodeNameRecord::create(collector(), localName(), publicNS);
    record->setNotification(function);
    setNameRecord(record);
}

VMObject* ElementE4XNode::getNotification() const
{
    E4XNodeNameRecord* record = nameRecord();
    return record ? record->notification() : nullptr;
}

void ElementE4XNode::addInScopeNamespace(VMCore* core, Namespace* ns, Namespace* publicNS)
{
    if (!ns || ns->prefix() == kUndefinedAtom)
        return;
    String* prefix = prefixString(ns->prefix());
    Multiname name;
    bool named = getQName(name, publicNS);
    if (prefix && prefix->isEmpty() && named && name.singleNamespace()->uri()->isEmpty())
        return;

    if (!namespaces_)
        gc::GC::writeBarrier(collector(), this, &namespaces_, E4XNamespaceList::create(collector(), 1));
    RCList<Namespace>& declared = namespaces_->items;
    for (uint32_t i = declared.length(); i > 0; --i) {
        Namespace* existing = declared.get(i - 1);
        if (samePrefix(existing->prefix(), ns->prefix())) {
            if (!sameUri(existing, ns))
                declared.removeAt(i - 1);
            break;
        }
    }
    declared.add(ns);

    auto unprefixed = [&](Namespace* used) {
        return Namespace::create(collector(), kUndefinedAtom, used->uri(), used->kind(), used->apiVersion());
    };
    if (named && samePrefix(name.singleNamespace()->prefix(), ns->prefix()))
        setQName(core, name.name, unprefixed(name.singleNamespace()));
    for (uint32_t i = 0, n = numAttributes(); i < n; ++i) {
        E4XNode* attribute = getAttributeAt(i);
        Multiname attributeName;
        if (attribute->getQName(attributeName, publicNS) &&
            samePrefix(attributeName.singleNamespace()->prefix(), ns->prefix()))
            attribute->setQName(core, attributeName.name, unprefixed(attributeName.singleNamespace()));
    }
}

int32_t ElementE4XNode::indexOfNamespace(VMCore*, Namespace* ns) const
{
    for (uint32_t i = 0, n = numNamespaces(); i < n; ++i) {
        Namespace* entry = namespaces_->items.get(i);
        if (!sameUri(entry, ns))
            continue;
        if (ns->prefix() == kUndefinedAtom)
            return int32_t(i);
        String* entryPrefix = prefixString(entry->prefix());
        if (entryPrefix && entryPrefix->isEmpty())
            return -1;
        if (samePrefix(entry->prefix(), ns->prefix()))
            return int32_t(i);
    }
    return -1;
}

size_t ElementE4XNode::ownMemorySize() const
{
    size_t size = sizeof(ElementE4XNode) + nameMemorySize();
    if (attributes_)
        size += sizeof(E4XNodeList) + size_t(attributes_->items.impl().capacity()) * sizeof(uint64_t);
    if (namespaces_)
        size += sizeof(E4XNamespaceList) + size_t(namespaces_->items.length()) * sizeof(Namespace);
    return size;
}

Namespace* ElementE4XNode::resolvePrefix(VMCore* core, String*& name, bool isAttribute)
{
    int32_t colon = name->indexOfCharCode(':', 0, name->length());
    if (colon == 0)
        core->throwTypeError(1084, name);
    String* prefix = core->emptyString();
    if (colon > 0) {
        prefix = core->internSubstring(name, 0, colon);
        name = core->internSubstring(name, colon + 1, name->length());
    }
    if (isAttribute && prefix->isEmpty())
        return nullptr;
    for (E4XNode* node = this; node; node = node->parent()) {
        E4XNamespaceList* declared = node->getNamespaces();
        for (uint32_t i = 0, n = declared ? declared->items.length() : 0; i < n; ++i) {
            Namespace* ns = declared->items.get(i);
            String* nsPrefix = prefixString(ns->prefix());
            if (prefix->isEmpty() ? !(nsPrefix && !nsPrefix->isEmpty()) : nsPrefix && nsPrefix->equals(prefix))
                return ns;
        }
    }
    if (prefix->equalsLatin1("xml"))
        return Namespace::create(collector(), core->emptyString()->toAtom(), core->constant(CoreString::XmlNamespaceUri),
                                 Namespace::kPublic, core->currentApiVersion());
    if (!prefix->isEmpty())
        core->throwTypeError(1083, prefix, name);
    return nullptr;
}

void ElementE4XNode::setNamespacesAndAttributes(VMCore* core, const XMLTagRecord& tag, Namespace* publicNS)
{
    gc::GC::writeBarrier(collector(), this, &attributes_, nullptr);
    gc::GC::writeBarrier(collector(), this, &namespaces_, nullptr);

    uint32_t count = 0;
    uint32_t pairs = tag.attributes.length() / 2;
    // Declarations first, so that attribute prefixes resolve against them.
    for (uint32_t i = 0; i < pairs; ++i) {
        String* name = tag.attributes.get(2 * i);
        if (name->length() < 5 || !name->matchesLatin1AtIgnoreCase("xmlns", 5, 0) ||
            (name->length() > 5 && name->charAt(5) != ':')) {
            ++count;
            continue;
        }
        if (name->length() == 6)
            core->throwTypeError(1084, name);
        Atom prefix = name->length() == 5 ? core->emptyString()->toAtom()
                                          : core->internSubstring(name, 6, name->length())->toAtom();
        Namespace* ns = core->newNamespaceWithPrefix(prefix, tag.attributes.get(2 * i + 1)->toAtom(), Namespace::kPublic);
        if (ns)
            addInScopeNamespace(core, ns, publicNS);
    }
    if (count == 0)
        return;

    gc::GC::writeBarrier(collector(), this, &attributes_, E4XNodeList::create(collector(), count));
    for (uint32_t i = 0; i < pairs; ++i) {
        String* name = tag.attributes.get(2 * i);
        if (name->length() >= 5 && name->matchesLatin1AtIgnoreCase("xmlns", 5, 0) &&
            (name->length() == 5 || name->charAt(5) == ':'))
            continue;
        AttributeE4XNode* attribute = AttributeE4XNode::create(collector(), this, tag.attributes.get(2 * i + 1));
        Namespace* ns = resolvePrefix(core, name, true);
        attribute->setQName(core, name, ns ? ns : publicNS);
        Multiname added;
        attribute->getQName(added, publicNS);
        for (uint32_t j = 0, n = attributes_->items.length(); j < n; ++j) {
            Multiname existing;
            attributes_->items.get(j)->getQName(existing, publicNS);
            if (existing.name == added.name && sameUri(existing.singleNamespace(), added.singleNamespace()))
                core->throwTypeError(1104, added.name, tag.text);
        }
        attributes_->items.add(attribute);
    }
}

} // namespace vm
