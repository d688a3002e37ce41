#include "vm/xml/ValueE4XNode.h"

#include "vm/core/String.h"

namespace vm {

ValueE4XNode::ValueE4XNode(E4XNode* parent, String* value) : E4XNode(parent)
{
    setValue(value);
}

ValueE4XNode::~ValueE4XNode()
{
    gc::RCObject::clearSlot(&value_);
}

bool ValueE4XNode::gcTrace(gc::GC* collector, size_t cursor)
{
    E4XNode::gcTrace(collector, cursor);
    collector->traceGCPointer(value_);
    return false;
}

void ValueE4XNode::setValue(String* value)
{
    gc::GC::writeBarrierRC(collector(), this, &value_, value);
}

size_t ValueE4XNode::ownMemorySize() const
{
    return sizeof(ValueE4XNode) + nameMemorySize() + (value_ ? value_->size() : 0);
}

AttributeE4XNode* AttributeE4XNode::create(gc::GC* collector, E4XNode* parent, String* value)
{
    auto* node = new (collector, kAllocFlags) AttributeE4XNode(parent, value);
    node->reportCreation();
    return node;
}

TextE4XNode* TextE4XNode::create(gc::GC* collector, E4XNode* parent, String* value)
{
    auto* node = new (collector, kAllocFlags) TextE4XNode(parent, value);
    node->reportCreation();
    return node;
}

CDATAE4XNode* CDATAE4XNode::create(gc::GC* collector, E4XNode* parent, String* value)
{
    auto* node = new (collector, kAllocFlags) CDATAE4XNode(parent, value);
    node->reportCreation();
    return node;
}

CommentE4XNode* CommentE4XNode::create(gc::GC* collector, E4XNode* parent, String* value)
{
    auto* node = new (collector, kAllocFlags) CommentE4XNode(parent, value);
    node->reportCreation();
    return node;
}

PIE4XNode* PIE4XNode::create(gc::GC* collector, E4XNode* parent, String* value)
{
    auto* node = new (collector, kAllocFlags) PIE4XNode(parent, value);
    node->reportCreation();
    return node;
}

ValueE4XNode* createValueNode(gc::GC* collector, int32_t kind, E4XNode* parent, String* value)
{
    switch (kind) {
    case E4XNode::kAttribute:
        return AttributeE4XNode::create(collector, parent, value);
    case E4XNode::kCData:
        return CDATAE4XNode::create(collector, parent, value);
    case E4XNode::kComment:
        return CommentE4XNode::create(collector, parent, value);
    case E4XNode::kProcessingInstruction:
        return PIE4XNode::create(collector, parent, value);
    default:
        return TextE4XNode::create(collector, parent, value);
    }
}

} // namespace vm
