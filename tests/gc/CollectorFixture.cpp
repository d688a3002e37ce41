#include "CollectorFixture.h"

#include <cstring>

namespace gc::testing {

__attribute__((noinline)) void clobberStack()
{
    volatile char buffer[16384];
    std::memset(const_cast<char*>(buffer), 0, sizeof buffer);
    asm volatile("" : : "r"(buffer) : "memory");
}

} // namespace gc::testing
