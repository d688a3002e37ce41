#pragma once

#include <cstddef>

namespace platform::sec {

struct RandomGenerator;
using SecRandomRef = const RandomGenerator*;
inline constexpr SecRandomRef kSecRandomDefault = nullptr;

inline constexpr int errSecSuccess = 0;
// The status the device answers when its generator fails.
inline constexpr int errSecRandomFailure = -1;

// count bytes from the kernel's secure generator (getrandom); errSecSuccess or a failure status.
int SecRandomCopyBytes(SecRandomRef generator, size_t count, void* bytes);

// Tests make the next calls fail until reset.
void setRandomCopyBytesFailsForTesting(bool fails);

} // namespace platform::sec
