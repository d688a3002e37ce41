#pragma once

#include "vm/core/GCList.h"
#include "vm/core/RCList.h"

#include "gc/GCFinalizedObject.h"

namespace vm {

class E4XNode;
class Namespace;

// The collected holder of a node list (children or attributes), so that an
// element carries no list storage until it needs one.
class E4XNodeList : public gc::GCFinalizedObject {
public:
    static E4XNodeList* create(gc::GC* collector, uint32_t capacity);
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    GCList<E4XNode> items;

private:
    E4XNodeList(gc::GC* collector, uint32_t capacity) : items(collector, capacity) {}
};

// The collected holder of an element's namespace declarations.
class E4XNamespaceList : public gc::GCFinalizedObject {
public:
    static E4XNamespaceList* create(gc::GC* collector, uint32_t capacity);
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    RCList<Namespace> items;

private:
    E4XNamespaceList(gc::GC* collector, uint32_t capacity) : items(collector, capacity) {}
};

} // namespace vm
