#pragma once

#include "api/natives/display/DisplayObject.h"

#include "vm/objects/ClassClosure.h"

namespace api {

// The class object of StaticText; only the player makes its instances, for static text a
// timeline placed.
class StaticTextClass : public vm::ClassClosure {
public:
    explicit StaticTextClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// Static text placed by a movie, as script sees it: its text and nothing else.
class StaticTextObject : public DisplayObject {
public:
    StaticTextObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate) {}

    // ArgumentError 2012 unless the player is making the object of a placed node.
    void ctor();

    // --- natives ---
    // The lines of the text, joined by "\n" for content of version 10 and later; null without text.
    vm::String* get_text();
};

} // namespace api
