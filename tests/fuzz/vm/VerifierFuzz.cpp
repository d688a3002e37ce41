// The verifier on arbitrary method bodies: the input's first bytes give the body's limits and up to
// two exception handlers, the rest is the code. Every body must verify or be rejected with a script
// error of the message table; nothing else may happen, and verification must end.

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CodeWriter.h"
#include "vm/exec/Verifier.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Domain.h"
#include "vm/types/MethodInfo.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

void u30(std::vector<uint8_t>& out, uint32_t value)
{
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        out.push_back(value ? byte | 0x80 : byte);
    } while (value);
}

// A block with a few constants of each kind, two methods and one script whose initializer
// (method 0) has the fuzzed body.
std::vector<uint8_t> blockFor(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out = {16, 0, 46, 0};
    out.insert(out.end(), {2, 7, 0, 0});
    out.insert(out.end(), {4, 0, 1, 'x', 3, 'i', 'n', 't'});
    out.insert(out.end(), {2, 0x16, 1});
    out.insert(out.end(), {2, 1, 1});
    out.insert(out.end(), {4, 0x07, 1, 2, 0x07, 1, 3, 0x1B, 1});
    out.insert(out.end(), {2, 0, 0, 0, 0x02, 1, 0, 0, 0, 0});
    out.insert(out.end(), {0, 0, 1, 0, 0});
    size_t header = size < 4 ? size : 4;
    uint8_t limits[4] = {4, 4, 4, 0};
    for (size_t i = 0; i < header; ++i)
        limits[i] = data[i];
    data += header;
    size -= header;
    uint32_t handlers = limits[3] % 3;
    size_t handlerBytes = size < handlers * 5 ? size : handlers * 5;
    const uint8_t* handlerData = data;
    data += handlerBytes;
    size -= handlerBytes;
    out.push_back(1);
    u30(out, 0);
    u30(out, limits[0]);
    u30(out, limits[1] % 16 + 1);
    u30(out, 0);
    u30(out, limits[2] % 8);
    u30(out, uint32_t(size));
    out.insert(out.end(), data, data + size);
    u30(out, uint32_t(handlerBytes / 5));
    for (size_t h = 0; h + 5 <= handlerBytes; h += 5) {
        for (size_t k = 0; k < 3; ++k)
            u30(out, handlerData[h + k]);
        // Without a builtin block no class resolves: handlers catch everything.
        u30(out, 0);
        u30(out, handlerData[h + 3] % 2);
    }
    u30(out, 0);
    return out;
}

bool isScriptError(vm::VMCore* core)
{
    vm::Atom value = core->currentException ? core->currentException->value : 0;
    if (vm::atomKind(value) != vm::kStringTag || vm::atomIsNull(value))
        return false;
    vm::String* text = static_cast<vm::String*>(vm::atomPointer(value));
    return text->length() > 7 && text->charAt(0) == 'E' && text->charAt(6) == '#';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    if (!gc::GCHeap::instance())
        gc::GCHeap::create(gc::HeapSettings());
    std::vector<uint8_t> block = blockFor(data, size);
    auto* collector = new gc::GC(gc::GCHeap::instance(), gc::CollectorSettings());
    gc::platformEntryLock().lock();
    auto* entry = new gc::HeapEntryFrame();
    gc::platformEntryLock().unlock();
    {
        gc::GCEnterScope scope(collector);
        auto* core = new FuzzCore(collector);
        core->initialize(0);
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            vm::Domain* domain = vm::Domain::create(core, nullptr);
            vm::BlockNatives natives(core, nullptr, nullptr, 0, 0);
            vm::PoolObject* pool =
                vm::AbcParser::decode(core, block.data(), uint32_t(block.size()), nullptr, domain, &natives, 0);
            vm::MethodInfo* method = pool->methodAt(0);
            method->resolveSignature(true);
            vm::NullWriter writer;
            vm::Verifier verifier(method, method->getSignature(), nullptr, nullptr, false);
            verifier.verify(&writer);
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            if (!isScriptError(core))
                std::abort();
        }
        delete core;
    }
    delete entry;
    delete collector;
    return 0;
}
