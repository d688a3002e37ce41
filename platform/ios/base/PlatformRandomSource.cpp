#include "platform/ios/base/PlatformRandomSource.h"

#include "platform/host/security/RandomCopyBytes.h"

namespace platform {

PlatformRandomSource::Result PlatformRandomSource::fill(void* buffer, size_t length)
{
    if (!buffer)
        return kNoBuffer;
    return sec::SecRandomCopyBytes(sec::kSecRandomDefault, length, buffer) == sec::errSecSuccess ? kFilled : kGeneratorFailed;
}

} // namespace platform
