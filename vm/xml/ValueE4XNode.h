#pragma once

#include "vm/xml/E4XNode.h"

namespace vm {

// The node kinds that hold a text value instead of children.
class ValueE4XNode : public E4XNode {
public:
    ~ValueE4XNode() override;
    bool gcTrace(gc::GC* collector, size_t cursor) override;
    String* getValue() const override { return value_; }
    void setValue(String* value) override;
    size_t ownMemorySize() const override;

protected:
    ValueE4XNode(E4XNode* parent, String* value);

private:
    String* value_ = nullptr;
};

class AttributeE4XNode : public ValueE4XNode {
public:
    static AttributeE4XNode* create(gc::GC* collector, E4XNode* parent, String* value);
    int32_t getKind() const override { return kAttribute; }

private:
    using ValueE4XNode::ValueE4XNode;
};

class TextE4XNode : public ValueE4XNode {
public:
    static TextE4XNode* create(gc::GC* collector, E4XNode* parent, String* value);
    int32_t getKind() const override { return kText; }

private:
    using ValueE4XNode::ValueE4XNode;
};

class CDATAE4XNode : public ValueE4XNode {
public:
    static CDATAE4XNode* create(gc::GC* collector, E4XNode* parent, String* value);
    int32_t getKind() const override { return kCData; }

private:
    using ValueE4XNode::ValueE4XNode;
};

class CommentE4XNode : public ValueE4XNode {
public:
    static CommentE4XNode* create(gc::GC* collector, E4XNode* parent, String* value);
    int32_t getKind() const override { return kComment; }

private:
    using ValueE4XNode::ValueE4XNode;
};

class PIE4XNode : public ValueE4XNode {
public:
    static PIE4XNode* create(gc::GC* collector, E4XNode* parent, String* value);
    int32_t getKind() const override { return kProcessingInstruction; }

private:
    using ValueE4XNode::ValueE4XNode;
};

// A new value node of the given kind (a copy's twin).
ValueE4XNode* createValueNode(gc::GC* collector, int32_t kind, E4XNode* parent, String* value);

} // namespace vm
