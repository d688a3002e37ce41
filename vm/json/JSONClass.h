#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

class Namespace;
class String;

// The class object of JSON: the two natives behind JSON.parse and
// JSON.stringify. The class's one slot, qs3ns, holds the QS3 namespace in
// which toJSON methods are looked up first.
class JSONClass : public ClassClosure {
public:
    explicit JSONClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);

    // The value of JSON text; SyntaxError 1132 for anything else.
    Atom parseCore(String* text);
    // The JSON text of value, or null when value is not representable.
    String* stringifySpecializedToString(Atom value, VMObject* propertyList, VMObject* replacer, String* gap);

    // The qs3ns slot; null before the static initialiser has set it.
    Namespace* qs3Namespace();
};

} // namespace vm
