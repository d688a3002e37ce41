#pragma once

#include "vm/xml/E4XNode.h"

namespace vm {

struct XMLTagRecord;

// An element: attributes, namespace declarations and children. One child is
// kept in the child word itself (low bit set); more go to a list.
class ElementE4XNode : public E4XNode {
public:
    static ElementE4XNode* create(gc::GC* collector, E4XNode* parent);
    ~ElementE4XNode() override;
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    int32_t getKind() const override { return kElement; }
    uint32_t numAttributes() const override;
    E4XNodeList* getAttributes() const override { return attributes_; }
    E4XNode* getAttributeAt(uint32_t index) const override;
    uint32_t numNamespaces() const override;
    E4XNamespaceList* getNamespaces() const override { return namespaces_; }
    uint32_t numChildren() const override;
    E4XNode* getChildAt(uint32_t index) const override;
    void clearChildren() override;
    void setChildAt(uint32_t index, E4XNode* node) override;
    void insertChildAt(uint32_t index, E4XNode* node) override;
    void removeChildAt(uint32_t index) override;
    void convertChildrenToList() override;
    void addAttribute(E4XNode* node) override;
    void setNotification(VMCore* core, VMObject* function, Namespace* publicNS) override;
    VMObject* getNotification() const override;
    void addInScopeNamespace(VMCore* core, Namespace* ns, Namespace* publicNS) override;
    void appendChildNode(E4XNode* node) override;
    // Both raise TypeError 1118 for a node linked below itself; pastValue is
    // the textSet detail when no child was replaced.
    void insert(Toplevel* toplevel, uint32_t index, Atom value) override;
    E4XNode* replace(Toplevel* toplevel, uint32_t index, Atom value, Atom pastValue) override;
    size_t ownMemorySize() const override;

    // A deep copy's declarations: the same Namespace objects in a list of the same length.
    void copyNamespaces(const E4XNamespaceList* source);
    // Room for count children in a list about to be filled.
    void reserveChildren(uint32_t count);
    int32_t indexOfNamespace(VMCore* core, Namespace* ns) const;
    // For the text parser: the tag's namespace declarations and attributes.
    void setNamespacesAndAttributes(VMCore* core, const XMLTagRecord& tag, Namespace* publicNS);
    // For the text parser: the namespace of a possibly prefixed name, which
    // loses its prefix; null for no namespace.
    Namespace* resolvePrefix(VMCore* core, String*& name, bool isAttribute);

    // Without a child list the elements of the single form or none.
    bool hasChildList() const { return children_ != 0 && !(children_ & 1); }
    E4XNodeList* childList() const { return hasChildList() ? reinterpret_cast<E4XNodeList*>(children_) : nullptr; }

private:
    bool isSelfOrAncestor(const E4XNode* node) const;
    explicit ElementE4XNode(E4XNode* parent) : E4XNode(parent) {}
    void setChildWord(uintptr_t word);

    E4XNodeList* attributes_ = nullptr;
    E4XNamespaceList* namespaces_ = nullptr;
    uintptr_t children_ = 0;
};

} // namespace vm
