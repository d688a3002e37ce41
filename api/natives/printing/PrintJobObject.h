#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>

namespace api {

// A print job on a platform without printing: every print operation fails at once, the three
// descriptive properties are only stored.
class PrintJobObject : public EventDispatcherObject {
public:
    PrintJobObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~PrintJobObject() override;

    bool start();
    bool start2(vm::VMObject* uiOptions, bool showPrintDialog);
    void addPage(vm::VMObject* sprite, vm::VMObject* printArea, vm::VMObject* options, int32_t frameNum);
    void send();
    bool showPageSetupDialog();
    void terminate() {}
    void selectPaperSize(vm::String*) {}
    int32_t get_copies() { return 0; }
    void set_copies(int32_t) {}
    int32_t get_firstPage() { return 0; }
    int32_t get_lastPage() { return 0; }
    bool get_isColor() { return false; }
    double get_maxPixelsPerInch() { return 0; }
    vm::VMObject* get_paperArea() { return nullptr; }
    vm::VMObject* get_printableArea() { return nullptr; }
    int32_t get_pageWidth() { return 0; }
    int32_t get_pageHeight() { return 0; }
    int32_t get_paperWidth() { return 0; }
    int32_t get_paperHeight() { return 0; }
    vm::String* get_orientation() { return orientation_; }
    void set_orientation(vm::String* orientation);
    vm::String* get_printer() { return printer_; }
    void set_printer(vm::String* printer);
    vm::String* get_jobName() { return jobName_; }
    void set_jobName(vm::String* jobName);

private:
    void store(vm::String** field, vm::String* value);

    vm::String* orientation_ = nullptr;
    vm::String* printer_ = nullptr;
    vm::String* jobName_ = nullptr;
};

} // namespace api
