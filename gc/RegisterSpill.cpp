#include "gc/RegisterSpill.h"

#include <cstring>

namespace gc {

namespace {

// An opaque call the compiler cannot drop: the spill area must stay live until it returns.
__attribute__((noinline)) void keepAlive(void* pointer)
{
    asm volatile("" : : "r"(pointer) : "memory");
}

} // namespace

// Not instrumented: the buffer must sit on the real stack (no fake frames) for the scan to see it.
__attribute__((noinline, no_sanitize_address)) void* callWithSpilledRegisters(SpilledRegistersFunction function,
                                                                               void* argument)
{
    // The scratch area sits below the spill, so a scan upwards from it covers the registers.
    struct
    {
        alignas(16) unsigned char scratch[16];
        RegisterSpill spill;
    } frame;
    std::memset(&frame, 0, sizeof frame);
    RegisterSpill& spill = frame.spill;
#if defined(__x86_64__)
    asm volatile("movq %%rbx, 0(%0)\n\t"
                 "movq %%rbp, 8(%0)\n\t"
                 "movq %%r12, 16(%0)\n\t"
                 "movq %%r13, 24(%0)\n\t"
                 "movq %%r14, 32(%0)\n\t"
                 "movq %%r15, 40(%0)\n\t"
                 "movq %%rsp, 48(%0)\n\t"
                 :
                 : "r"(spill.words)
                 : "memory");
#elif defined(__aarch64__)
    asm volatile("stp x19, x20, [%0, #0]\n\t"
                 "stp x21, x22, [%0, #16]\n\t"
                 "stp x23, x24, [%0, #32]\n\t"
                 "stp x25, x26, [%0, #48]\n\t"
                 "stp x27, x28, [%0, #64]\n\t"
                 "stp x29, x30, [%0, #80]\n\t"
                 "stp d8, d9, [%0, #96]\n\t"
                 "stp d10, d11, [%0, #112]\n\t"
                 "stp d12, d13, [%0, #128]\n\t"
                 "stp d14, d15, [%0, #144]\n\t"
                 :
                 : "r"(spill.words)
                 : "memory");
#else
    __builtin_unwind_init();
#endif
    void* result = function(frame.scratch, argument, spill);
    keepAlive(reinterpret_cast<void*>(function));
    keepAlive(&frame);
    return result;
}

} // namespace gc
