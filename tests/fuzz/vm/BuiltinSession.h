#pragma once

// A core over the builtin block for the whole fuzzing run. Booting one costs far more than an
// input, so a target makes it before the first input (LLVMFuzzerInitialize) and it is torn down
// at exit: the thread stays entered into its collector all along, and a root holds the toplevel.
// Nothing an input leaves behind is reachable from the next one.

#include "vm/builtin/BuiltinLoader.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/HeapEntryFrame.h"
#include "gc/HeapPlatform.h"

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>

namespace fuzz {

class BuiltinCore : public vm::VMCore {
public:
    explicit BuiltinCore(gc::GC* collector) : vm::VMCore(collector, 0) {}
    vm::Toplevel* newToplevel(vm::BlockEnv*) override { return nullptr; }
    int32_t defaultApiVersion() override { return 0; }
    [[noreturn]] void interrupt(vm::Toplevel*, int32_t) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1502); }
    [[noreturn]] void stackOverflow(vm::Toplevel*) override { throwErrorOfType(vm::BuiltinErrorClass::Error, 1023); }
    void loadBuiltinBlock() override { vm::loadBuiltinBlock(this); }
};

class BuiltinSession {
public:
    // Made once; destroyed at exit.
    static BuiltinSession& start()
    {
        static BuiltinSession* session = nullptr;
        if (!session) {
            // The session's memory is reached only through the collector's pages, which the leak
            // checker does not scan: a check after an input would report all of it.
            __lsan_disable();
            session = new BuiltinSession();
            __lsan_enable();
            std::atexit([] { delete session; });
        }
        return *session;
    }

    // Runs one input. Its garbage stays in the collector's pages until a later collection, and
    // memory that garbage owns outside them would look leaked to the check after the input;
    // collecting after every input would make the run eight times slower, so the input's
    // allocations are kept out of the leak check.
    template <typename Work>
    static void runInput(Work&& work)
    {
        __lsan_disable();
        work(start().toplevelBelow(uintptr_t(__builtin_frame_address(0))));
        __lsan_enable();
    }

    // The toplevel for one input. Deeply nested input must end in error 1023 well before the
    // real stack does, so the limit is taken below the caller's frame.
    vm::Toplevel* toplevelBelow(uintptr_t frameAddress)
    {
        core_->setStackLimit(frameAddress - (256u << 10));
        return toplevel_;
    }

private:
    BuiltinSession()
    {
        if (!gc::GCHeap::instance())
            gc::GCHeap::create(gc::HeapSettings());
        collector_ = new gc::GC(gc::GCHeap::instance(), gc::CollectorSettings());
        gc::platformEntryLock().lock();
        entry_ = new gc::HeapEntryFrame();
        gc::platformEntryLock().unlock();
        scope_ = new gc::GCEnterScope(collector_);
        root_ = new gc::GCRoot(collector_, &toplevel_, sizeof toplevel_);
        core_ = new BuiltinCore(collector_);
        core_->initialize(0);
        vm::TryFrame frame(core_);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            toplevel_ = core_->createToplevel(nullptr);
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            std::abort();
        }
    }

    ~BuiltinSession()
    {
        delete root_;
        delete core_;
        delete scope_;
        delete entry_;
        delete collector_;
    }

    gc::GC* collector_ = nullptr;
    gc::HeapEntryFrame* entry_ = nullptr;
    gc::GCEnterScope* scope_ = nullptr;
    gc::GCRoot* root_ = nullptr;
    BuiltinCore* core_ = nullptr;
    vm::Toplevel* toplevel_ = nullptr;
};

} // namespace fuzz
