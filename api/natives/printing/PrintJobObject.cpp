#include "api/natives/printing/PrintJobObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kStartFailed = 2055;
constexpr int32_t kSendFailed = 2056;
constexpr int32_t kAddPageFailed = 2057;
constexpr int32_t kOutOfSequence = 2037;

} // namespace

PrintJobObject::PrintJobObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

PrintJobObject::~PrintJobObject()
{
    gc::RCObject::clearSlot(&orientation_);
    gc::RCObject::clearSlot(&printer_);
    gc::RCObject::clearSlot(&jobName_);
}

bool PrintJobObject::start()
{
    toplevel()->throwError(vm::kClassIOError, kStartFailed);
}

bool PrintJobObject::start2(vm::VMObject*, bool)
{
    toplevel()->throwError(vm::kClassIOError, kStartFailed);
}

void PrintJobObject::addPage(vm::VMObject*, vm::VMObject*, vm::VMObject*, int32_t)
{
    toplevel()->throwError(vm::kClassIOError, kAddPageFailed);
}

void PrintJobObject::send()
{
    toplevel()->throwError(vm::kClassIOError, kSendFailed);
}

bool PrintJobObject::showPageSetupDialog()
{
    toplevel()->throwError(vm::kClassIllegalOperationError, kOutOfSequence);
}

void PrintJobObject::store(vm::String** field, vm::String* value)
{
    gc::GC::writeBarrierRC(collector(), this, field, value);
}

void PrintJobObject::set_orientation(vm::String* orientation)
{
    store(&orientation_, orientation);
}

void PrintJobObject::set_printer(vm::String* printer)
{
    store(&printer_, printer);
}

void PrintJobObject::set_jobName(vm::String* jobName)
{
    store(&jobName_, jobName);
}

} // namespace api
