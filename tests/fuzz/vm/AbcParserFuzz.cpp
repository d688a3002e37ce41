// The block parser on arbitrary bytes: as a block with (empty) native tables, and as a stub of
// the one shipped block that the first input bytes describe. Every input must either parse or
// raise a script error; nothing else may happen.

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Domain.h"
#include "vm/types/Traits.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class FuzzCore : public vm::VMCore {
public:
    explicit FuzzCore(gc::GC* collector) : vm::VMCore(collector, 0) {}
    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1502); }
    [[noreturn]] void stackOverflow(vm::Toplevel*) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1023); }
};

void parseOnce(vm::VMCore* core, const uint8_t* data, size_t size, bool asStub)
{
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::Domain* domain = vm::Domain::create(core, nullptr);
        vm::PoolObject* pool;
        if (asStub) {
            pool = vm::AbcParser::decode(core, data, uint32_t(size), nullptr, domain, nullptr, 0);
        } else {
            vm::BlockNatives natives(core, nullptr, nullptr, 0, 0);
            pool = vm::AbcParser::decode(core, data, uint32_t(size), nullptr, domain, &natives, 0);
        }
        // Resolving every class exercises the type model on whatever the parser accepted.
        for (uint32_t i = 0; i < pool->classCount(); ++i) {
            pool->classAt(i)->instanceTraits()->resolve(true);
            pool->classAt(i)->resolve(true);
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
    // The block bytes must outlive the pools; a copy keeps them for this input.
    std::vector<uint8_t> block(data, data + size);
    static vm::CompiledBlockDescriptor shipped {};
    static vm::CompiledBlockDescriptor* const table[] = {&shipped, nullptr};
    shipped.blockBytes = block.data();
    shipped.blockLength = block.size();
    std::memset(shipped.digest, 0x42, 20);
    vm::AbcParser::setDigestTable(table);

    auto* collector = new gc::GC(gc::GCHeap::instance(), gc::CollectorSettings());
    gc::platformEntryLock().lock();
    auto* entry = new gc::HeapEntryFrame();
    gc::platformEntryLock().unlock();
    {
        gc::GCEnterScope scope(collector);
        auto* core = new FuzzCore(collector);
        core->initialize(0);
        parseOnce(core, block.data(), block.size(), false);
        uint8_t stub[24] = {};
        std::memset(stub + 4, 0x42, 20);
        parseOnce(core, stub, sizeof(stub), true);
        delete core;
    }
    delete entry;
    delete collector;
    gc::GCHeap::systemFree(shipped.pairsStart);
    shipped.pairsStart = shipped.pairsEnd = shipped.pairsCapacity = nullptr;
    return 0;
}
