#pragma once

#include "vm/core/AtomList.h"
#include "vm/objects/VMObject.h"

namespace vm {

class ArrayObject;
class E4XNode;
class Namespace;
class NamespaceSet;
class XMLObject;

// A script XMLList: XML items in order, with the place they were read from
// (a target object and a target property) so that an assignment past the
// end can create the missing XML there. Items are XML objects or bare nodes
// (tagged 7) that get their objects on first access.
class XMLListObject : public VMObject {
public:
    XMLListObject(VTable* vtable, VMObject* delegate, Atom targetObject, const Multiname* targetProperty);
    ~XMLListObject() override;

    static XMLListObject* asList(Atom atom);

    // --- list operations ---
    // A list: takes over its target and items; an XML object: one more item; anything else: nothing.
    void append(Atom value);
    void appendNode(E4XNode* node);
    uint32_t length() const { return items_.length(); }
    XMLObject* xmlAt(uint32_t index);
    E4XNode* nodeAt(uint32_t index) const;
    XMLListObject* deepCopy();
    Atom resolveValue();
    void fixTarget();
    bool equals(Atom value);
    Atom targetObject() const { return targetObject_; }
    // An empty record when there is no target property.
    void getTargetProperty(Multiname& out) const;
    // Null for no target property.
    void setTargetProperty(const Multiname* name);

    // --- the E4X operations by converted name ---
    Atom getByName(const Multiname& name);
    void setByName(const Multiname& name, Atom value);
    bool deleteByName(const Multiname& name);
    bool hasByName(const Multiname& name);
    void setByIndex(uint32_t index, Atom value);
    bool deleteByIndex(uint32_t index);
    XMLListObject* descendants(const Multiname& name);

    // --- the object protocol ---
    uint64_t bytesUsed() override;
    Atom getDescendants(const Multiname* name) override;
    Atom callProperty(const Multiname* name, int32_t argc, Atom* argv) override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getMultinameProperty(const Multiname* name) override;
    void setMultinameProperty(const Multiname* name, Atom value) override;
    bool deleteMultinameProperty(const Multiname* name) override;
    bool hasMultinameProperty(const Multiname* name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    String* toString() override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

    // --- natives of XMLList ---
    XMLListObject* attribute(Atom name);
    XMLListObject* attributes();
    XMLListObject* child(Atom name);
    XMLListObject* children();
    XMLListObject* comments();
    bool contains(Atom value);
    XMLListObject* copy();
    XMLListObject* descendantsOf(Atom name);
    XMLListObject* elements(Atom name);
    bool hasComplexContent();
    bool hasSimpleContent();
    bool hasOwnProperty(Atom name);
    int32_t lengthNative() { return int32_t(length()); }
    XMLListObject* normalize();
    Atom parent();
    XMLListObject* processingInstructions(Atom name);
    bool propertyIsEnumerable(Atom name);
    XMLListObject* text();
    String* toXMLString();

    // The methods that need a list of exactly one item (TypeError 1086 otherwise).
    XMLObject* addNamespace(Atom ns);
    XMLObject* appendChild(Atom child);
    int32_t childIndex();
    ArrayObject* inScopeNamespaces();
    Atom insertChildAfter(Atom child1, Atom child2);
    Atom insertChildBefore(Atom child1, Atom child2);
    Atom localName();
    Atom name();
    Atom namespaceOf(Atom prefix, int32_t argc);
    ArrayObject* namespaceDeclarations();
    String* nodeKind();
    XMLObject* prependChild(Atom value);
    XMLObject* removeNamespace(Atom ns);
    XMLObject* replace(Atom propertyName, Atom value);
    XMLObject* setChildren(Atom value);
    void setLocalName(Atom name);
    void setName(Atom name);
    void setNamespace(Atom ns);

private:
    XMLListObject* newList(Atom targetObject, const Multiname* targetProperty);
    XMLObject* single(const char* method);
    void setTargetObject(Atom target);
    bool isElementAt(uint32_t index) const;
    // A list of each element item's result, appended when not empty.
    template <class PerItem>
    XMLListObject* gather(const Multiname* initialTarget, bool elementsOnly, PerItem perItem);

    uint8_t appended_ = 0;
    String* targetName_ = nullptr;
    Namespace* targetNamespace_ = nullptr;
    NamespaceSet* targetNamespaceSet_ = nullptr;
    uint32_t targetFlags_ = 0;
    Atom targetObject_ = kNullObjectAtom;
    AtomList items_;
};

} // namespace vm
