#include "vm/exec/ExceptionHandlerTable.h"

#include "gc/GC.h"

#include <new>

namespace vm {

ExceptionHandlerTable* ExceptionHandlerTable::create(gc::GC* collector, int32_t count)
{
    void* memory = collector->allocWithExtra(sizeof(ExceptionHandlerTable), size_t(count) * sizeof(ExceptionHandler),
                                             gc::GC::kContainsPointers | gc::GC::kZero);
    return ::new (memory) ExceptionHandlerTable(count);
}

} // namespace vm
