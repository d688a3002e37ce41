#include "vm/xml/E4XNode.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/VMObject.h"
#include "vm/xml/E4XNodeList.h"
#include "vm/xml/ElementE4XNode.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLSettings.h"

#include <vector>

namespace vm {

namespace {

bool hasEmptyPrefix(const Namespace* ns)
{
    Atom prefix = ns->prefix();
    return atomKind(prefix) == kStringTag && !atomIsNull(prefix) &&
           static_cast<const String*>(atomPointer(prefix))->isEmpty();
}

} // namespace

// --- name record ---

E4XNodeNameRecord* E4XNodeNameRecord::create(gc::GC* collector, String* localName, Namespace* ns)
{
    auto* record = new (collector, E4XNode::kAllocFlags) E4XNodeNameRecord();
    record->set(localName, ns);
    return record;
}

E4XNodeNameRecord::~E4XNodeNameRecord()
{
    RCObject::clearSlot(&localName_);
    RCObject::clearSlot(&ns_);
    RCObject::clearSlot(&notification_);
}

bool E4XNodeNameRecord::gcTrace(gc::GC* collector, size_t)
{
    collector->traceGCPointer(localName_);
    collector->traceGCPointer(ns_);
    collector->traceGCPointer(notification_);
    return false;
}

void E4XNodeNameRecord::set(String* localName, Namespace* ns)
{
    gc::GC::writeBarrierRC(collector(), this, &localName_, localName);
    gc::GC::writeBarrierRC(collector(), this, &ns_, ns);
}

void E4XNodeNameRecord::setNotification(VMObject* function)
{
    gc::GC::writeBarrierRC(collector(), this, &notification_, function);
}

// --- node ---

E4XNode::E4XNode(E4XNode* parent)
{
    setParent(parent);
}

E4XNode::~E4XNode()
{
    parent_ = nullptr;
    gc::RCObject::clearSlot(&nameWord_);
}

bool E4XNode::gcTrace(gc::GC* collector, size_t)
{
    collector->traceGCPointer(parent_);
    collector->traceGCPointer(reinterpret_cast<const void*>(nameWord_ & ~uintptr_t(7)));
    return false;
}

void E4XNode::setParent(E4XNode* parent)
{
    gc::GC::writeBarrier(collector(), this, &parent_, parent);
}

void E4XNode::reportCreation() const
{
    profileAllocation(this, ownMemorySize());
}

void E4XNode::reportRelease() const
{
    profileDeallocation(this, ownMemorySize());
}

E4XNodeNameRecord* E4XNode::nameRecord() const
{
    return (nameWord_ & 1) ? reinterpret_cast<E4XNodeNameRecord*>(nameWord_ & ~uintptr_t(7)) : nullptr;
}

void E4XNode::setNameRecord(E4XNodeNameRecord* record)
{
    gc::GC::writeBarrierRC(collector(), this, &nameWord_,
                           reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(record) | 1));
}

String* E4XNode::localName() const
{
    if (E4XNodeNameRecord* record = nameRecord())
        return record->localName();
    return reinterpret_cast<String*>(nameWord_);
}

bool E4XNode::hasName() const
{
    return localName() != nullptr;
}

bool E4XNode::getQName(Multiname& name, Namespace* publicNS) const
{
    String* local = localName();
    if (!local)
        return false;
    E4XNodeNameRecord* record = nameRecord();
    name.name = local;
    name.ns = record ? record->ns() : publicNS;
    name.flags = Multiname::kQualified | (getKind() == kAttribute ? uint32_t(Multiname::kAttribute) : 0u);
    return true;
}

void E4XNode::setQName(VMCore* core, String* name, Namespace* ns)
{
    if (name && !name->isInterned())
        name = core->internString(name);
    if (E4XNodeNameRecord* record = nameRecord()) {
        record->set(name, ns);
        return;
    }
    uintptr_t word;
    if (!name && !ns)
        word = 0;
    else if (!ns || ns->isPublic() || (hasEmptyPrefix(ns) && ns->uri()->isEmpty()))
        word = reinterpret_cast<uintptr_t>(name);
    else
        word = reinterpret_cast<uintptr_t>(E4XNodeNameRecord::create(collector(), name, ns)) | 1;
    gc::GC::writeBarrierRC(collector(), this, &nameWord_, reinterpret_cast<const void*>(word));
}

void E4XNode::setQName(VMCore* core, const Multiname* name)
{
    if (!name) {
        gc::GC::writeBarrierRC(collector(), this, &nameWord_, nullptr);
        return;
    }
    setQName(core, name->name, name->namespaceAt(0));
}

bool E4XNode::hasSimpleContent() const
{
    int32_t kind = getKind();
    if (kind == kComment || kind == kProcessingInstruction)
        return false;
    for (uint32_t i = 0, n = numChildren(); i < n; ++i) {
        if (getChildAt(i)->getKind() == kElement)
            return false;
    }
    return true;
}

bool E4XNode::hasComplexContent() const
{
    if (getKind() != kElement)
        return false;
    for (uint32_t i = 0, n = numChildren(); i < n; ++i) {
        if (getChildAt(i)->getKind() == kElement)
            return true;
    }
    return false;
}

int32_t E4XNode::childIndex() const
{
    if (!parent_ || getKind() == kAttribute)
        return -1;
    for (uint32_t i = 0, n = parent_->numChildren(); i < n; ++i) {
        if (parent_->getChildAt(i) == this)
            return int32_t(i);
    }
    return -1;
}

String* E4XNode::nodeKindName(VMCore* core) const
{
    switch (getKind()) {
    case kAttribute:
        return core->constant(CoreString::Attribute);
    case kText:
    case kCData:
        return core->constant(CoreString::Text);
    case kComment:
        return core->constant(CoreString::Comment);
    case kProcessingInstruction:
        return core->constant(CoreString::ProcessingInstruction);
    case kElement:
        return core->constant(CoreString::Element);
    default:
        return nullptr;
    }
}

void E4XNode::deleteChildAt(uint32_t index)
{
    if (index >= numChildren())
        return;
    if (E4XNode* child = getChildAt(index))
        child->setParent(nullptr);
    removeChildAt(index);
}

void E4XNode::collectInScopeNamespaces(VMCore*, RCList<Namespace>& list) const
{
    for (const E4XNode* node = this; node; node = node->parent_) {
        E4XNamespaceList* declared = node->getNamespaces();
        if (!declared)
            continue;
        for (uint32_t i = 0, n = declared->items.length(); i < n; ++i) {
            Namespace* ns = declared->items.get(i);
            bool present = false;
            for (uint32_t j = 0, m = list.length(); j < m && !present; ++j) {
                Namespace* held = list.get(j);
                if (ns->prefix() == kUndefinedAtom)
                    present = held->uri() == ns->uri() || held->uri()->equals(ns->uri());
                else
                    present = held->prefix() == ns->prefix();
            }
            if (!present)
                list.add(ns);
        }
    }
}

bool E4XNode::hasNotificationInScope() const
{
    for (const E4XNode* node = this; node; node = node->parent_) {
        if (node->getNotification())
            return true;
    }
    return false;
}

E4XNode* E4XNode::deepCopy(VMCore* core, Namespace* publicNS, const XMLSettings& settings) const
{
    nativeStackCheck();
    gc::GC* gc = collector();
    E4XNode* copy;
    if (getKind() == kElement)
        copy = ElementE4XNode::create(gc, nullptr);
    else
        copy = createValueNode(gc, getKind(), nullptr, getValue());
    Multiname name;
    if (getQName(name, publicNS))
        copy->setQName(core, name.name, name.singleNamespace());
    if (getKind() != kElement)
        return copy;

    if (E4XNamespaceList* declared = getNamespaces())
        static_cast<ElementE4XNode*>(copy)->copyNamespaces(declared);
    for (uint32_t i = 0, n = numAttributes(); i < n; ++i) {
        E4XNode* attribute = getAttributeAt(i)->deepCopy(core, publicNS, settings);
        attribute->setParent(copy);
        copy->addAttribute(attribute);
    }
    uint32_t childCount = numChildren();
    if (childCount)
        static_cast<ElementE4XNode*>(copy)->reserveChildren(childCount);
    for (uint32_t i = 0; i < childCount; ++i) {
        E4XNode* child = getChildAt(i);
        int32_t kind = child->getKind();
        if ((kind == kComment && settings.ignoreComments) ||
            (kind == kProcessingInstruction && settings.ignoreProcessingInstructions))
            continue;
        E4XNode* childCopy = child->deepCopy(core, publicNS, settings);
        copy->appendChildNode(childCopy);
    }
    return copy;
}

bool E4XNode::equals(VMCore* core, const E4XNode* other) const
{
    nativeStackCheck();
    if (this == other)
        return true;
    if (!other || getKind() != other->getKind())
        return false;
    Namespace* publicNS = core->currentPublicNamespace();
    Multiname mine;
    Multiname theirs;
    bool named = getQName(mine, publicNS);
    if (named != other->getQName(theirs, publicNS))
        return false;
    if (named) {
        String* uri = mine.singleNamespace()->uri();
        String* otherUri = theirs.singleNamespace()->uri();
        if (mine.name != theirs.name || !(uri == otherUri || uri->equals(otherUri)) ||
            mine.isAttribute() != theirs.isAttribute())
            return false;
    }
    uint32_t attributeCount = numAttributes();
    uint32_t childCount = numChildren();
    if (attributeCount != other->numAttributes() || childCount != other->numChildren())
        return false;
    String* value = getValue();
    String* otherValue = other->getValue();
    if (value != otherValue && !(value && otherValue && value->equals(otherValue)))
        return false;
    for (uint32_t i = 0; i < attributeCount; ++i) {
        E4XNode* attribute = getAttributeAt(i);
        bool found = false;
        for (uint32_t j = 0; j < attributeCount && !found; ++j)
            found = attribute->equals(core, other->getAttributeAt(j));
        if (!found)
            return false;
    }
    for (uint32_t i = 0; i < childCount; ++i) {
        if (!getChildAt(i)->equals(core, other->getChildAt(i)))
            return false;
    }
    return true;
}

size_t E4XNode::nameMemorySize() const
{
    size_t size = 0;
    if (E4XNodeNameRecord* record = nameRecord()) {
        size += sizeof(E4XNodeNameRecord);
        if (record->localName())
            size += record->localName()->size();
    } else if (String* name = localName()) {
        size += name->size();
    }
    return size;
}

namespace {

// The subtree in preorder, without recursion: attributes, then children.
template <class Visit>
void walkSubtree(const E4XNode* root, Visit visit)
{
    std::vector<const E4XNode*> pending {root};
    while (!pending.empty()) {
        const E4XNode* node = pending.back();
        pending.pop_back();
        visit(node);
        for (uint32_t i = node->numChildren(); i > 0; --i)
            pending.push_back(node->getChildAt(i - 1));
        for (uint32_t i = node->numAttributes(); i > 0; --i)
            pending.push_back(node->getAttributeAt(i - 1));
    }
}

} // namespace

size_t E4XNode::memorySize() const
{
    size_t total = 0;
    walkSubtree(this, [&](const E4XNode* node) {
        if (node)
            total += node->ownMemorySize();
    });
    return total;
}

size_t E4XNode::treeMemorySize() const
{
    const E4XNode* root = this;
    while (root->parent_)
        root = root->parent_;
    return root->memorySize();
}

void E4XNode::dispose()
{
    // Nothing here allocates, so no collection can run while nodes are held
    // only by the walk's own stack.
    std::vector<E4XNode*> pending {this};
    while (!pending.empty()) {
        E4XNode* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        for (uint32_t i = 0, n = node->numAttributes(); i < n; ++i)
            pending.push_back(node->getAttributeAt(i));
        for (uint32_t i = node->numChildren(); i > 0; --i)
            pending.push_back(node->getChildAt(i - 1));
        if (node != this && node->getKind() != kAttribute) {
            node->setParent(nullptr);
            node->clearChildren();
        }
        node->reportRelease();
    }
}

} // namespace vm
