#pragma once

// A player's script core with the player API block for the whole fuzzing run, made before the
// first input (LLVMFuzzerInitialize) and torn down at exit: the benchmarks' session, entered into
// its collector and running as movie code all along. Nothing an input leaves behind is reachable
// from the next one.

#include "bench/api/ScriptBenchSession.h"

#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"

#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdlib>

namespace fuzz {

class PlayerApiSession {
public:
    static bench::Session& start()
    {
        static bench::Session* session = nullptr;
        if (!session) {
            // The session's memory is reached only through the collector's pages, which the leak
            // checker does not scan.
            // Not a root player: the watchdog's thread would wait on the session's manual clock,
            // which nothing advances during a run.
            __lsan_disable();
            session = new bench::Session(false);
            __lsan_enable();
            std::atexit([] { delete session; });
        }
        return *session;
    }

    // Runs one input inside a try frame: a script error is a fine answer, anything else is a
    // finding. The input's garbage stays in the collector's pages until a later collection, so
    // its allocations are kept out of the leak check. Deeply nested input must end in error 1023
    // well before the real stack does, so the limit is taken below the caller's frame.
    template <typename Work>
    static void runInput(Work&& work)
    {
        bench::Session& session = start();
        session.core->setStackLimit(uintptr_t(__builtin_frame_address(0)) - (256u << 10));
        __lsan_disable();
        vm::TryFrame frame(session.core.get());
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            work(session);
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
        }
        __lsan_enable();
    }
};

} // namespace fuzz
