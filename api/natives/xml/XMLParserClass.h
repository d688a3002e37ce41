#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of XMLParser: its instances carry an XMLParserObject.
class XMLParserClass : public vm::ClassClosure {
public:
    explicit XMLParserClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
