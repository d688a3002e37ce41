#pragma once

#include "vm/objects/ClassClosure.h"

namespace vm {
class String;
}

namespace api {

// The class object of Multitouch: static natives over the player's multitouch input mode
// ("none" 0, "touchPoint" 1, "gesture" 2) and its touch capabilities.
class MultitouchClass : public vm::ClassClosure {
public:
    explicit MultitouchClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    // --- static natives ---
    // ArgumentError 2008 ("inputMode") for a mode outside the three.
    vm::String* inputMode();
    // TypeError 2007 for null, ArgumentError 2008 for a name outside the three (case counts). A mode
    // the device cannot deliver leaves "none".
    void setInputMode(vm::String* value);
    // Only the root player delivers touch or gesture events.
    bool supportsTouchEvents();
    bool supportsGestureEvents();
    // A new Vector of the gesture names, or null without gesture events.
    vm::VMObject* supportedGestures();
    int32_t maxTouchPoints();
    // Whether the first touch of a gesture also acts as the mouse.
    bool mapTouchToMouse();
    void setMapTouchToMouse(bool on);
};

} // namespace api
