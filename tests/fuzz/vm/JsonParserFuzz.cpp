// The JSON parser on arbitrary text, decoded as UTF-8: every input must either parse or raise a
// script error, and whatever parses must stringify to text that parses again.

#include "vm/builtin/BuiltinLoader.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/json/JsonParser.h"
#include "vm/json/JsonStringifier.h"
#include "vm/types/Toplevel.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class FuzzCore : public vm::VMCore {
public:
    explicit FuzzCore(gc::GC* collector) : vm::VMCore(collector, 0) {}
    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1502); }
    [[noreturn]] void stackOverflow(vm::Toplevel*) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1023); }
    void loadBuiltinBlock() override { vm::loadBuiltinBlock(this); }
};

// The value of text, or nothing when it raised a script error.
bool parse(vm::Toplevel* toplevel, vm::String* text, vm::Atom& value)
{
    vm::TryFrame frame(toplevel->core());
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::JsonParser parser(toplevel, text);
        value = parser.parse();
        frame.leave();
        return true;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        return false;
    }
}

void roundTrip(vm::Toplevel* toplevel, const uint8_t* data, size_t size)
{
    vm::VMCore* core = toplevel->core();
    vm::Atom value;
    if (!parse(toplevel, core->newStringUTF8(data, int32_t(size)), value))
        return;
    vm::String* text = nullptr;
    {
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            vm::JsonStringifier stringifier(toplevel, nullptr, nullptr, nullptr, core->internConstantString(" "));
            text = stringifier.stringify(value);
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            // Only the stack limit may stop the writer of a parsed value.
            return;
        }
    }
    vm::Atom again;
    if (!text || !parse(toplevel, text, again))
        std::abort();
}

// Booting a core over the builtin block costs far more than one input, so the run keeps one:
// made before the first input, torn down at exit, the thread entered into its collector all
// along, and a root holding the toplevel. Nothing an input leaves behind is reachable from the next.
struct Session {
    Session()
    {
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        collector = new gc::GC(gc::GCHeap::instance(), gc::CollectorSettings());
        gc::platformEntryLock().lock();
        entry = new gc::HeapEntryFrame();
        gc::platformEntryLock().unlock();
        scope = new gc::GCEnterScope(collector);
        root = new gc::GCRoot(collector, &toplevel, sizeof toplevel);
        core = new FuzzCore(collector);
        core->initialize(0);
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            toplevel = core->createToplevel(nullptr);
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            std::abort();
        }
    }

    ~Session()
    {
        delete root;
        delete core;
        delete scope;
        delete entry;
        delete collector;
    }

    gc::GC* collector = nullptr;
    gc::HeapEntryFrame* entry = nullptr;
    gc::GCEnterScope* scope = nullptr;
    gc::GCRoot* root = nullptr;
    FuzzCore* core = nullptr;
    vm::Toplevel* toplevel = nullptr;
};

Session* session = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    session = new Session();
    std::atexit([] { delete session; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    // Deeply nested input must end in error 1023, well before the real stack does.
    session->core->setStackLimit(uintptr_t(__builtin_frame_address(0)) - (256u << 10));
    roundTrip(session->toplevel, data, size);
    return 0;
}
