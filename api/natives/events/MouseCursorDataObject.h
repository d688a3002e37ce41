#pragma once

#include "vm/objects/VMObject.h"

namespace api {

// The native cursor record of a script MouseCursorData. Nothing here draws a cursor (this device
// has none): the record only keeps what script stored, for Mouse.registerCursor.
class MouseCursorDataObject : public vm::VMObject {
public:
    MouseCursorDataObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}
    ~MouseCursorDataObject() override;

    vm::VMObject* get_data() { return data_; }
    void set_data(vm::VMObject* frames);
    vm::VMObject* get_hotSpot() { return hotSpot_; }
    void set_hotSpot(vm::VMObject* point);
    double get_frameRate() { return frameRate_; }
    void set_frameRate(double rate) { frameRate_ = rate; }

private:
    vm::VMObject* data_ = nullptr;
    vm::VMObject* hotSpot_ = nullptr;
    double frameRate_ = 0;
};

} // namespace api
