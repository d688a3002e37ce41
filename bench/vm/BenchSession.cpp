#include "BenchSession.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"
#include "vm/builtin/BuiltinLoader.h"
#include "vm/exec/DefaultExecutionManager.h"

namespace benchvm {

BenchSession::BenchSession()
{
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(gc::HeapSettings());
    collector = new gc::GC(gc::GCHeap::instance(), gc::CollectorSettings());
    gc::platformEntryLock().lock();
    frame = new gc::HeapEntryFrame();
    gc::platformEntryLock().unlock();
    scope = new gc::GCEnterScope(collector);
}

void BuiltinBenchCore::interrupt(vm::Toplevel*, int32_t)
{
    throwErrorOfType(vm::BuiltinErrorClass::Error, 1502);
}

void BuiltinBenchCore::stackOverflow(vm::Toplevel*)
{
    throwErrorOfType(vm::BuiltinErrorClass::Error, 1023);
}

vm::ExecutionManager* BuiltinBenchCore::createExecutionManager(int32_t)
{
    return new vm::DefaultExecutionManager(this);
}

void BuiltinBenchCore::loadBuiltinBlock()
{
    vm::loadBuiltinBlock(this);
}

} // namespace benchvm
