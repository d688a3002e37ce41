#include "vm/concurrent/ConcurrentMemory.h"

#include "vm/objects/VMObject.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/Toplevel.h"

#include <atomic>

namespace vm {

namespace {

constexpr int32_t kErrorInvalidRange = 1506;

} // namespace

int32_t ConcurrentMemory::casi32(VMObject* receiver, int32_t address, int32_t expected, int32_t next)
{
    Toplevel* toplevel = receiver->toplevel();
    DomainEnv* env = toplevel->currentDomainEnv();
    uint8_t* base = env ? env->memoryBase() : nullptr;
    uint32_t size = env ? env->memorySize() : 0;
    auto at = uint32_t(address);
    if (!base || at % 4 != 0 || size < 4 || at > size - 4)
        toplevel->throwRangeError(kErrorInvalidRange);
    auto* word = reinterpret_cast<int32_t*>(base + at);
    int32_t seen = expected;
    __atomic_compare_exchange_n(word, &seen, next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return seen;
}

void ConcurrentMemory::mfence(VMObject*)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

} // namespace vm
