#include "player/core/Sha256.h"

#include <openssl/evp.h>

namespace player {

bool sha256(const void* bytes, size_t count, uint8_t* out)
{
    if (!out || (!bytes && count))
        return false;
    unsigned int length = 0;
    return EVP_Digest(bytes, count, out, &length, EVP_sha256(), nullptr) == 1 && length == 32;
}

} // namespace player
