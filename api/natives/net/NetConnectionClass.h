#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace api {

// The class object of NetConnection: its instances carry a NetConnectionObject, which starts with
// the class's default object encoding.
class NetConnectionClass : public vm::ClassClosure {
public:
    explicit NetConnectionClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    uint32_t get_defaultObjectEncoding() const { return defaultObjectEncoding_; }
    void set_defaultObjectEncoding(uint32_t encoding) { defaultObjectEncoding_ = encoding; }

private:
    uint32_t defaultObjectEncoding_ = 3;
};

} // namespace api
