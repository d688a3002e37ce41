#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

class TextFormatObject;

// The class object of TextFormat; text fields make the formats they hand to script through it.
class TextFormatClass : public vm::ClassClosure {
public:
    // The class's pinned id in the player API block.
    static constexpr int32_t kClassId = 122;

    explicit TextFormatClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

} // namespace api
