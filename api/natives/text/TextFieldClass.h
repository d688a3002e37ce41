#pragma once

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of TextField: its instances own a text field engine.
class TextFieldClass : public vm::ClassClosure {
public:
    explicit TextFieldClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // A font of that name and style ("regular", "bold", "italic", "boldItalic"; null is regular)
    // among the classic embedded fonts of the running code's movie.
    bool isFontCompatible(vm::String* fontName, vm::String* fontStyle);
};

} // namespace api
