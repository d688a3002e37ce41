#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tools {

// SHA-1 (FIPS 180-4), kept in the tool so the build needs no crypto library; it names blocks,
// it does not protect them.
class Sha1 {
public:
    Sha1();
    void update(const uint8_t* data, size_t length);
    std::array<uint8_t, 20> finish();

private:
    void compress(const uint8_t* chunk);

    uint32_t state_[5];
    uint8_t buffer_[64];
    size_t buffered_ = 0;
    uint64_t totalBytes_ = 0;
};

} // namespace tools
