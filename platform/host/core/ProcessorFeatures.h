#pragma once

namespace platform::host {

// Whether the processor runs AVX2 code, asked once: the vector paths built for it are taken only
// where it does, the baseline ones everywhere else.
inline bool processorHasAvx2()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return supported;
#else
    return false;
#endif
}

} // namespace platform::host
