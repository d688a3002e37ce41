// The AMF3 reader on arbitrary bytes, value after value until the input ends.
// Every input must either decode or raise a script error; nothing else may happen.

#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/ByteArray.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include <cstddef>
#include <cstdint>

namespace {

class FuzzCore : public vm::VMCore {
public:
    explicit FuzzCore(gc::GC* collector) : vm::VMCore(collector, 0) {}
    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1502); }
    [[noreturn]] void stackOverflow(vm::Toplevel*) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1023); }
};

void readAll(vm::Toplevel* toplevel, const uint8_t* data, size_t size)
{
    vm::ByteArray input(toplevel);
    input.write(data, uint32_t(size));
    input.setPosition(0);
    vm::TryFrame frame(toplevel->core());
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        while (input.bytesAvailable() > 0) {
            vm::Amf3Reader reader(toplevel, input);
            reader.readValue();
        }
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(gc::HeapSettings());
    auto* collector = new gc::GC(gc::GCHeap::instance(), gc::CollectorSettings());
    gc::platformEntryLock().lock();
    auto* entry = new gc::HeapEntryFrame();
    gc::platformEntryLock().unlock();
    {
        gc::GCEnterScope scope(collector);
        auto* core = new FuzzCore(collector);
        core->initialize(0);
        // Deeply nested input must end in error 1023, well before the real stack does.
        core->setStackLimit(uintptr_t(__builtin_frame_address(0)) - (256u << 10));
        readAll(vm::Toplevel::create(core, nullptr), data, size);
        delete core;
    }
    delete entry;
    delete collector;
    return 0;
}
