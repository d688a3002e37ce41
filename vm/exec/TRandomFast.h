#pragma once

#include <cstdint>

namespace vm {

// Small Galois shift-register generator with a scrambler; seeds itself from
// the monotonic clock on first use.
class TRandomFast {
public:
    void seed();
    // 0 to 2^31 - 1.
    int32_t next();
    // 0 for n below 1, without advancing.
    int32_t nextBelow(int32_t n);
    // In [0, 1).
    double nextDouble();

    uint32_t state = 0;
    uint32_t feedbackMask = 0;
    uint32_t range = 0;
};

} // namespace vm
