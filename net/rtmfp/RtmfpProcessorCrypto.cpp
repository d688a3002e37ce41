#include "net/rtmfp/RtmfpProcessorCrypto.h"

namespace net {

namespace {

struct Features {
    bool aes = false;
    bool sha = false;
    Features()
    {
#if defined(__x86_64__)
        __builtin_cpu_init();
        bool ssse3 = __builtin_cpu_supports("ssse3");
        aes = ssse3 && __builtin_cpu_supports("aes");
        sha = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sha");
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
