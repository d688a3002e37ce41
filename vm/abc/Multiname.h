#pragma once

#include <cstdint>

namespace vm {

class Namespace;
class NamespaceSet;
class String;
class TextWriter;

// The name operand of property operations: a local name with one namespace,
// a namespace set, or parts supplied at run time. Records decoded from a
// block refer to strings and namespaces that the block's pool keeps alive.
struct Multiname {
    enum Flags : uint32_t {
        kAttribute = 0x01,
        kQualified = 0x02,
        kRuntimeNamespace = 0x04,
        kRuntimeName = 0x08,
        kNamespaceSet = 0x10,
        kTypeName = 0x20,
    };
    enum WriteMode { kFull = 0, kNameOnlyForSets = 1, kNamespacesOnly = 2 };

    String* name = nullptr;
    // A Namespace, or a NamespaceSet when kNamespaceSet is set.
    void* ns = nullptr;
    uint32_t flags = 0;
    uint32_t typeParameter = 0;

    bool isAttribute() const { return flags & kAttribute; }
    bool isQualified() const { return flags & kQualified; }
    bool isRuntimeNamespace() const { return flags & kRuntimeNamespace; }
    bool isRuntimeName() const { return flags & kRuntimeName; }
    bool hasNamespaceSet() const { return flags & kNamespaceSet; }
    bool isTypeName() const { return flags & kTypeName; }
    bool isAnyName() const { return !name && !isRuntimeName(); }
    NamespaceSet* namespaceSet() const { return hasNamespaceSet() ? static_cast<NamespaceSet*>(ns) : nullptr; }
    Namespace* singleNamespace() const { return hasNamespaceSet() ? nullptr : static_cast<Namespace*>(ns); }

    Namespace* namespaceAt(uint32_t i) const;
    uint32_t namespaceCount() const;
    // Whether the qualified name other (one namespace, or a set whose first member counts) is
    // named by this multiname. API versions are not compared.
    bool matches(const Multiname* other) const;
    void write(TextWriter& writer, WriteMode mode = kFull) const;
};

// Writers of a bare (namespace, name) pair.
struct QualifiedName {
    static void write(TextWriter& writer, const Namespace* ns, const String* name);
    static void writeWithAt(TextWriter& writer, const Namespace* ns, const String* name, bool attribute,
                            bool publicOnly);
};

} // namespace vm
