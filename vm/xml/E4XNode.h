#pragma once

#include "vm/core/Atom.h"

#include "gc/GCFinalizedObject.h"
#include "gc/RCObject.h"

#include <cstddef>
#include <cstdint>

namespace vm {

class E4XNamespaceList;
class E4XNodeList;
class Namespace;
class String;
class Toplevel;
class VMCore;
class VMObject;
struct Multiname;
struct XMLSettings;
template <class T> class RCList;

// A node name outside the public namespace, or one that carries an element's
// notification function.
class E4XNodeNameRecord : public gc::RCObject {
public:
    static E4XNodeNameRecord* create(gc::GC* collector, String* localName, Namespace* ns);
    ~E4XNodeNameRecord() override;
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    String* localName() const { return localName_; }
    Namespace* ns() const { return ns_; }
    VMObject* notification() const { return notification_; }
    void set(String* localName, Namespace* ns);
    void setNotification(VMObject* function);

private:
    E4XNodeNameRecord() = default;

    String* localName_ = nullptr;
    Namespace* ns_ = nullptr;
    VMObject* notification_ = nullptr;
};

// One node of an E4X tree. Kind codes are bit values so callers can test
// several kinds with one mask (text or CDATA is 12).
class E4XNode : public gc::GCFinalizedObject {
public:
    enum Kind : int32_t {
        kAttribute = 2,
        kText = 4,
        kCData = 8,
        kComment = 16,
        kProcessingInstruction = 32,
        kElement = 64,
    };
    // Nodes and their name records only drop counts when they die, and only collected objects
    // point to them.
    static constexpr int kAllocFlags =
        gc::GC::kZero | gc::GC::kContainsPointers | gc::GC::kExactlyTraced | gc::GC::kFinalizeLazily;

    ~E4XNode() override;
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    virtual String* getValue() const { return nullptr; }
    virtual void setValue(String*) {}
    virtual int32_t getKind() const = 0;
    virtual uint32_t numAttributes() const { return 0; }
    virtual E4XNodeList* getAttributes() const { return nullptr; }
    virtual E4XNode* getAttributeAt(uint32_t) const { return nullptr; }
    virtual uint32_t numNamespaces() const { return 0; }
    virtual E4XNamespaceList* getNamespaces() const { return nullptr; }
    virtual uint32_t numChildren() const { return 0; }
    virtual E4XNode* getChildAt(uint32_t) const { return nullptr; }
    virtual void clearChildren() {}
    virtual void setChildAt(uint32_t, E4XNode*) {}
    virtual void insertChildAt(uint32_t, E4XNode*) {}
    virtual void removeChildAt(uint32_t) {}
    virtual void convertChildrenToList() {}
    virtual void addAttribute(E4XNode*) {}
    virtual void setNotification(VMCore*, VMObject*, Namespace*) {}
    virtual VMObject* getNotification() const { return nullptr; }
    virtual void addInScopeNamespace(VMCore*, Namespace*, Namespace*) {}
    virtual void appendChildNode(E4XNode*) {}
    // E4X [[Insert]] of an XML, XMLList or other value at index (elements only).
    virtual void insert(Toplevel*, uint32_t, Atom) {}
    // E4X [[Replace]]: answers the child that was at index, or null.
    virtual E4XNode* replace(Toplevel*, uint32_t, Atom, Atom) { return nullptr; }
    // The node's own share: its block, its name and, per kind, its value or lists.
    virtual size_t ownMemorySize() const = 0;
    uint32_t length() const { return numChildren(); }

    // Walks the subtree with an explicit stack, so any depth is safe.
    void dispose();
    size_t memorySize() const;
    size_t treeMemorySize() const;

    E4XNode* parent() const { return parent_; }
    void setParent(E4XNode* parent);
    bool hasName() const;
    bool getQName(Multiname& name, Namespace* publicNS) const;
    // The local name without a namespace lookup; null when unnamed.
    String* localName() const;
    void setQName(VMCore* core, String* name, Namespace* ns);
    void setQName(VMCore* core, const Multiname* name);
    E4XNodeNameRecord* nameRecord() const;

    bool hasSimpleContent() const;
    bool hasComplexContent() const;
    int32_t childIndex() const;
    String* nodeKindName(VMCore* core) const;
    void deleteChildAt(uint32_t index);
    void collectInScopeNamespaces(VMCore* core, RCList<Namespace>& list) const;
    bool hasNotificationInScope() const;

    // Both check the native stack limit (stack-overflow error on deep trees).
    E4XNode* deepCopy(VMCore* core, Namespace* publicNS, const XMLSettings& settings) const;
    bool equals(VMCore* core, const E4XNode* other) const;

protected:
    explicit E4XNode(E4XNode* parent);
    void reportCreation() const;
    void reportRelease() const;
    void setNameRecord(E4XNodeNameRecord* record);
    size_t nameMemorySize() const;

private:
    E4XNode* parent_ = nullptr;
    // 0, an interned String, or an E4XNodeNameRecord with the low bit set.
    uintptr_t nameWord_ = 0;
};

} // namespace vm
