#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace vm {

// The class object of String: no wrapper objects exist, so calling and
// constructing both answer the primitive string of the first argument. It
// also holds the class natives of the builtin block.
class StringClass : public ClassClosure {
public:
    explicit StringClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    // --- natives ---
    String* fromCharCode(const Atom* codes, int32_t count);
    // null when a RegExp that is not global finds nothing.
    VMObject* match(String* s, Atom pattern);
    String* replace(String* s, Atom pattern, Atom replacement);
    int32_t search(String* s, Atom pattern);
    VMObject* split(String* s, Atom separator, uint32_t limit);
};

} // namespace vm
