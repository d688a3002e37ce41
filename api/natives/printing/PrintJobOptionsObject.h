#pragma once

#include "vm/objects/VMObject.h"

#include <limits>

namespace api {

// The per-page options of a print job; printMethod keeps any text it is given, and refuses the
// ones that are no print method only after storing them.
class PrintJobOptionsObject : public vm::VMObject {
public:
    PrintJobOptionsObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~PrintJobOptionsObject() override;

    bool get_printAsBitmap() { return printAsBitmap_; }
    void set_printAsBitmap(bool printAsBitmap) { printAsBitmap_ = printAsBitmap; }
    double get_pixelsPerInch() { return pixelsPerInch_; }
    void set_pixelsPerInch(double pixelsPerInch) { pixelsPerInch_ = pixelsPerInch; }
    vm::String* get_printMethod() { return printMethod_; }
    void set_printMethod(vm::String* method);

private:
    bool printAsBitmap_ = false;
    double pixelsPerInch_ = std::numeric_limits<double>::quiet_NaN();
    vm::String* printMethod_ = nullptr;
};

} // namespace api
