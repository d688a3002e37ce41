#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {

class XMLListObject;

// The class object of XMLList: the XMLList(v) conversion and new XMLList(v).
class XMLListClass : public ClassClosure {
public:
    static constexpr int32_t kClassId = 38;

    explicit XMLListClass(VTable* classVTable);
    static ClassClosure* create(VTable* classVTable, ClassClosure* base);
    static XMLListClass* of(Toplevel* toplevel);

    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // ECMA-357 ToXMLList.
    Atom toXMLList(Atom value);
    // targetProperty null for none.
    XMLListObject* newList(Atom targetObject, const Multiname* targetProperty);
};

} // namespace vm
