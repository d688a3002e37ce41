#include "vm/xml/ElementE4XNode.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/E4XNodeList.h"
#include "vm/xml/ValueE4XNode.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

namespace vm {

bool ElementE4XNode::isSelfOrAncestor(const E4XNode* node) const
{
    for (const E4XNode* n = this; n; n = n->parent()) {
        if (n == node)
            return true;
    }
    return false;
}

void ElementE4XNode::insert(Toplevel* toplevel, uint32_t index, Atom value)
{
    XMLListObject* list = XMLListObject::asList(value);
    uint32_t count = 1;
    if (list) {
        count = list->length();
        if (count == 0)
            return;
    } else if (XMLObject* xml = XMLObject::asXML(value)) {
        if (isSelfOrAncestor(xml->node()))
            toplevel->throwTypeError(1118);
    }
    if (children_ == 0)
        reserveChildren(count);
    if (list) {
        for (uint32_t j = 0; j < count; ++j) {
            E4XNode* node = list->nodeAt(j);
            if (isSelfOrAncestor(node))
                toplevel->throwTypeError(1118);
            node->setParent(this);
            insertChildAt(index + j, node);
        }
        return;
    }
    insertChildAt(index, nullptr);
    replace(toplevel, index, value, kUndefinedAtom);
}

E4XNode* ElementE4XNode::replace(Toplevel* toplevel, uint32_t index, Atom value, Atom pastValue)
{
    VMCore* core = toplevel->core();
    if (index >= length()) {
        index = length();
        convertChildrenToList();
        childList()->items.add(nullptr);
    }
    E4XNode* old = getChildAt(index);
    XMLObject* xml = XMLObject::asXML(value);
    if (xml && xml->getKind() != kAttribute) {
        E4XNode* node = xml->node();
        if (node->getKind() == kElement && isSelfOrAncestor(node))
            toplevel->throwTypeError(1118);
        node->setParent(this);
        if (old && index < numChildren())
            old->setParent(nullptr);
        setChildAt(index, node);
        return old;
    }
    if (XMLListObject::asList(value)) {
        deleteChildAt(index);
        insert(toplevel, index, value);
        return old;
    }
    String* text = core->atomToString(value);
    E4XNode* textNode = TextE4XNode::create(collector(), this, text);
    if (old)
        old->setParent(nullptr);
    setChildAt(index, textNode);
    if (textNode->hasNotificationInScope()) {
        Atom detail = pastValue;
        if (old)
            detail = old->getValue() ? old->getValue()->toAtom() : kNullStringAtom;
        XMLObject::notify(toplevel, textNode, core->constant(CoreString::TextSet), text->toAtom(), detail);
    }
    return old;
}

} // namespace vm
