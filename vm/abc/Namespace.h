#pragma once

#include "vm/core/Atom.h"

#include "gc/RCObject.h"

#include <cstdint>

namespace vm {

class String;
class TextWriter;
class VMCore;

// A URI qualified by a kind and, for public names of versioned packages, an
// API version. Public namespaces are interned so equal ones are one object.
class Namespace : public gc::RCObject {
public:
    enum Kind : uint32_t {
        kPublic = 0,
        kProtected = 1,
        kPackageInternal = 2,
        kPrivate = 3,
        kExplicit = 4,
        kStaticProtected = 5,
    };

    static Namespace* create(gc::GC* collector, Atom prefix, String* uri, Kind kind, int32_t apiVersion);
    ~Namespace() override;
    bool gcTrace(gc::GC* collector, size_t cursor) override;

    Atom prefix() const { return prefix_; }
    String* uri() const { return reinterpret_cast<String*>(uriAndKind_ & ~uintptr_t(7)); }
    Kind kind() const { return Kind(uriAndKind_ & 7); }
    uintptr_t uriWord() const { return uriAndKind_; }
    // The URI as a string atom (the key of the namespace table).
    Atom uriAtom() const { return uintptr_t(uri()) | kStringTag; }
    int32_t apiVersion() const { return apiVersion_; }
    Atom toAtom() const { return reinterpret_cast<Atom>(this) | kNamespaceTag; }

    // The unnamed public namespace: public kind and empty URI.
    bool isPublic() const;
    bool hasPrefix() const;
    static bool equals(const Namespace* a, const Namespace* b);
    void write(TextWriter& writer) const;

    // for-in over a namespace value: "uri", then "prefix".
    static int32_t nextIndex(int32_t index) { return index == 0 || index == 1 ? index + 1 : 0; }
    static Atom nameAt(VMCore* core, int32_t index);
    Atom valueAt(int32_t index) const;

private:
    Namespace() = default;

    Atom prefix_ = 0;
    uintptr_t uriAndKind_ = 0;
    int32_t apiVersion_ = 0;
};

} // namespace vm
