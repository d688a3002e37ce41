#pragma once

#include "vm/objects/VMObject.h"

namespace vm {

class ArrayObject;
class E4XNode;
class Namespace;
class XMLListObject;
template <class T> class RCList;

// A script XML value: one node of an E4X tree. Several objects may share a
// node and so see the same tree.
class XMLObject : public VMObject {
public:
    XMLObject(VTable* vtable, VMObject* delegate, E4XNode* node);
    ~XMLObject() override;

    static XMLObject* asXML(Atom atom);

    E4XNode* node() const { return node_; }
    E4XNode* xmlNode() const override { return node_; }
    // Names stored without a namespace are read in it.
    Namespace* publicNS() const { return publicNS_; }
    int32_t getKind() const;
    uint32_t length() const;
    bool getQName(Multiname& out) const;
    // Null when the node has no parent.
    XMLObject* parentObject();
    XMLObject* deepCopyObject();
    void dispose();
    // The == of this and any value: the list rule for XMLList; for XML, the
    // string values when either side has simple content, else node equality;
    // against a primitive, the string value for simple content, else the
    // default value compared as the core does.
    bool equals(Atom value);
    // The core's equality hook: decides == when an operand is an XML, XMLList
    // or QName object (1 or 0), else -1.
    static int32_t looseEquals(VMCore* core, Atom a, Atom b);

    // --- notifications ---
    // Sent when a notification function is in scope of this node.
    void notifyChange(String* type, Atom value, Atom detail);
    // Child changes are sent only for XML or XMLList values.
    void notifyChildChange(String* type, Atom value, E4XNode* detail);
    static void notify(Toplevel* toplevel, E4XNode* changed, String* type, Atom value, Atom detail);

    // --- the E4X operations by converted name ---
    Atom getByName(const Multiname& name);
    void setByName(const Multiname& name, Atom value);
    bool deleteByName(const Multiname& name);
    bool hasByName(const Multiname& name);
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
    void writeDebugText(TextWriter& writer) override;

    // --- natives of XML ---
    XMLObject* addNamespace(Atom ns);
    XMLObject* appendChild(Atom child);
    XMLListObject* attribute(Atom name);
    XMLListObject* attributes();
    XMLListObject* child(Atom name);
    int32_t childIndex();
    XMLListObject* children();
    XMLListObject* comments();
    bool contains(Atom value);
    XMLObject* copy();
    XMLListObject* descendantsOf(Atom name);
    XMLListObject* elements(Atom name);
    bool hasComplexContent();
    bool hasSimpleContent();
    bool hasOwnProperty(Atom name);
    ArrayObject* inScopeNamespaces();
    Atom insertChildAfter(Atom child1, Atom child2);
    Atom insertChildBefore(Atom child1, Atom child2);
    Atom localName();
    Atom name();
    Atom namespaceOf(Atom prefix, int32_t argc);
    ArrayObject* namespaceDeclarations();
    String* nodeKind();
    XMLObject* normalize();
    Atom notification();
    Atom parent();
    XMLListObject* processingInstructions(Atom name);
    XMLObject* prependChild(Atom value);
    bool propertyIsEnumerable(Atom name);
    XMLObject* removeNamespace(Atom ns);
    XMLObject* replace(Atom propertyName, Atom value);
    XMLObject* setChildren(Atom value);
    void setLocalName(Atom name);
    void setName(Atom name);
    void setNamespace(Atom ns);
    Atom setNotification(Atom function);
    XMLListObject* text();
    String* toXMLString();

    // The writer's form of this node (ancestorNamespaces: declared by enclosing output).
    void writeXML(TextWriter& writer, RCList<Namespace>& ancestorNamespaces, int32_t indent, bool deep);

private:
    XMLObject* wrap(E4XNode* node);
    XMLListObject* newList(Atom targetObject, const Multiname* targetProperty);
    Atom prepareChildValue(Atom value);
    // The position of child1 among the children, -1 when it is none of them.
    int32_t childPosition(Atom child1);
    Atom insertChildAt(int32_t index, Atom value);
    // Removes every match but the lowest (with notifications); its index or -1.
    int32_t keepFirstMatch(const Multiname& name);
    void setAttribute(const Multiname& name, Atom value);
    Atom callOnString(const Multiname* name, int32_t argc, Atom* argv);

    E4XNode* node_ = nullptr;
    Namespace* publicNS_ = nullptr;
};

} // namespace vm
