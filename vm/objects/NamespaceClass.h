#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

// The class object of Namespace: its values are namespace atoms, made by the
// core's factories as public namespaces of the current API version.
class NamespaceClass : public ClassClosure {
public:
    explicit NamespaceClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    // () the unnamed namespace; (uri); (prefix, uri), TypeError 1098 for a prefix without a URI.
    Atom construct(int32_t argc, Atom* argv) override;
    // A namespace value passed alone is answered itself.
    Atom call(int32_t argc, Atom* argv) override;
};

} // namespace vm
