#include "vm/xml/E4XTreeEdits.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/xml/E4XNode.h"
#include "vm/xml/E4XNodeList.h"
#include "vm/xml/ElementE4XNode.h"

namespace vm {

namespace {

constexpr int32_t kTextKinds = E4XNode::kText | E4XNode::kCData;

bool isWhitespaceOnly(const String* text)
{
    for (int32_t i = 0; i < text->length(); ++i) {
        uint32_t c = text->charAt(i);
        if (c != 0x09 && c != 0x0A && c != 0x0D && c != 0x20)
            return false;
    }
    return true;
}

// The declaration that a name in namespace uri resolves to among the element's own.
Namespace* ownDeclarationFor(const E4XNode* element, const Multiname& name)
{
    E4XNamespaceList* declared = element->getNamespaces();
    String* uri = name.singleNamespace()->uri();
    for (uint32_t i = 0, n = declared ? declared->items.length() : 0; i < n; ++i) {
        Namespace* ns = declared->items.get(i);
        if (ns->uri() == uri || ns->uri()->equals(uri))
            return ns;
    }
    return nullptr;
}

} // namespace

void E4XTreeEdits::normalize(VMCore* core, E4XNode* node, E4XChangeListener* listener)
{
    nativeStackCheck();
    uint32_t i = 0;
    while (i < node->numChildren()) {
        E4XNode* child = node->getChildAt(i);
        if (child->getKind() == E4XNode::kElement) {
            normalize(core, child, listener);
            ++i;
            continue;
        }
        if (!(child->getKind() & kTextKinds)) {
            ++i;
            continue;
        }
        String* former = child->getValue();
        String* value = former;
        while (i + 1 < node->numChildren() && (node->getChildAt(i + 1)->getKind() & kTextKinds)) {
            E4XNode* absorbed = node->getChildAt(i + 1);
            value = core->concatStrings(value, absorbed->getValue());
            node->deleteChildAt(i + 1);
            if (listener && node->hasNotificationInScope())
                listener->nodeRemoved(node, absorbed);
        }
        if (isWhitespaceOnly(value)) {
            node->deleteChildAt(i);
            if (listener && node->hasNotificationInScope())
                listener->nodeRemoved(node, child);
            continue;
        }
        if (value != former) {
            child->setValue(value);
            if (listener && child->hasNotificationInScope())
                listener->textSet(child, value, former);
        }
        ++i;
    }
}

void E4XTreeEdits::removeNamespace(VMCore* core, E4XNode* node, Namespace* ns, Namespace* publicNS,
                                   E4XChangeListener* listener)
{
    nativeStackCheck();
    if (node->getKind() != E4XNode::kElement)
        return;
    Multiname name;
    if (node->getQName(name, publicNS) && ownDeclarationFor(node, name) == ns)
        return;
    for (uint32_t i = 0, n = node->numAttributes(); i < n; ++i) {
        Multiname attributeName;
        if (node->getAttributeAt(i)->getQName(attributeName, publicNS) && ownDeclarationFor(node, attributeName) == ns)
            return;
    }
    auto* element = static_cast<ElementE4XNode*>(node);
    int32_t index = element->indexOfNamespace(core, ns);
    if (index >= 0)
        element->getNamespaces()->items.removeAt(uint32_t(index));
    for (uint32_t i = 0, n = node->numChildren(); i < n; ++i)
        removeNamespace(core, node->getChildAt(i), ns, publicNS, listener);
    if (listener && node->hasNotificationInScope())
        listener->namespaceRemoved(node, ns);
}

} // namespace vm
