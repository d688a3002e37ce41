#include "net/rtmfp/RtmfpProcessorCrypto.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace net {

namespace {

struct Features {
    bool aes = false;
    bool sha = false;
    Features()
    {
#if defined(__x86_64__)
        // Read from the processor itself: not every compiler's feature query knows SHA.
        unsigned a, b, c, d;
        if (!__get_cpuid(1, &a, &b, &c, &d))
            return;
        bool ssse3 = c & bit_SSSE3;
        aes = ssse3 && (c & bit_AES);
        bool sse41 = c & bit_SSE4_1;
        sha = ssse3 && sse41 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
#endif
    }
};

const Features& features()
{
    static const Features detected;
    return detected;
}

bool enabled = true;

} // namespace

bool rtmfpHasAesInstructions() { return enabled && features().aes; }
bool rtmfpHasShaInstructions() { return enabled && features().sha; }
void rtmfpUseProcessorCrypto(bool use) { enabled = use; }

} // namespace net
