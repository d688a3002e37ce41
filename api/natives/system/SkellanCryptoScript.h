#pragma once

#include <cstdint>

namespace vm {
class VMObject;
}

namespace api {

// The native of skellan.crypto: random bytes from the system's cryptographic source.
class SkellanCryptoScript {
public:
    static constexpr uint32_t kMaxRandomBytes = 1024;

    // Null for 0; Error 2004 above 1024 (negative counts arrive as large unsigned numbers).
    static vm::VMObject* generateRandomBytes(vm::VMObject* global, uint32_t count);
};

} // namespace api
