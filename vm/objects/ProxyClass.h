#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

class Namespace;

// The class object of Proxy: resolves once, in its instance traits, the
// bindings of the nine script methods of the proxy namespace that
// ProxyObject forwards the object protocol to.
class ProxyClass : public ClassClosure {
public:
    enum Method : int32_t {
        kGetProperty,
        kSetProperty,
        kHasProperty,
        kDeleteProperty,
        kCallProperty,
        kGetDescendants,
        kNextNameIndex,
        kNextValue,
        kNextName,
        kMethodCount,
    };
    // Must equal the URI of the proxy namespace declared in the builtin block.
    static constexpr const char* kProxyNamespaceUri = "urn:ravelmoor:proxy";

    explicit ProxyClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    // The Proxy class of the toplevel's builtin block, made on first use.
    static ProxyClass* of(Toplevel* toplevel);
    static Namespace* proxyNamespace(VMCore* core);
    static const char* methodName(Method method);

    intptr_t binding(Method method) const { return bindings_[method]; }

private:
    intptr_t bindings_[kMethodCount] = {};
};

} // namespace vm
