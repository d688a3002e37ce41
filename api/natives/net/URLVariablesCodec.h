#pragma once

#include "vm/core/Atom.h"

namespace vm {
class String;
class VMObject;
}

namespace api {

// URL-encoded query texts to and from the dynamic properties of a URLVariables object. A name
// given more than once collects its values in an Array.
class URLVariablesCodec {
public:
    // Adds the pairs of the text in order; a piece without "=" throws Error 2101, leaving the
    // pairs before it set. Plus signs are spaces; "%XX" are UTF-8 bytes.
    static void decode(vm::VMObject* variables, vm::String* source);
    // "name=value" pairs joined by "&", every byte but ASCII letters and digits escaped.
    static vm::String* encode(vm::VMObject* variables);
};

} // namespace api
