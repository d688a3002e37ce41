#pragma once

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class Namespace;
class TextWriter;

// An immutable list of namespaces that a multiname searches in order. The
// count word carries a flag for sets holding the unnamed public namespace.
class NamespaceSet : public gc::GCFinalizedObject {
public:
    static NamespaceSet* create(gc::GC* collector, uint32_t count);
    static NamespaceSet* single(gc::GC* collector, Namespace* ns);
    ~NamespaceSet() override;

    uint32_t count() const { return countAndFlag_ >> 1; }
    bool containsPublic() const { return countAndFlag_ & 1; }
    void setContainsPublic() { countAndFlag_ |= 1; }
    Namespace* at(uint32_t i) const { return members()[i]; }
    // Fills member i while the set is being built.
    void setAt(uint32_t i, Namespace* ns);
    void write(TextWriter& writer) const;

private:
    explicit NamespaceSet(uint32_t count) : countAndFlag_(count << 1) {}

    // The members follow the object.
    Namespace** members() const
    {
        return reinterpret_cast<Namespace**>(reinterpret_cast<uintptr_t>(this) + sizeof(NamespaceSet));
    }

    uint32_t countAndFlag_;
};

} // namespace vm
