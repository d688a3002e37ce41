#include "diagnostics/debugger/PasswordProof.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace diag {

bool PasswordProof::renew()
{
    drawn_ = RAND_bytes(nonce_.data(), int(nonce_.size())) == 1;
    return drawn_;
}

std::string PasswordProof::nonceText() const
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : nonce_) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::array<uint8_t, PasswordProof::kProofBytes> PasswordProof::prove(const std::string& password, const std::string& nonceText)
{
    std::array<uint8_t, kProofBytes> out {};
    unsigned int length = 0;
    HMAC(EVP_sha256(), password.data(), int(password.size()), reinterpret_cast<const uint8_t*>(nonceText.data()),
         nonceText.size(), out.data(), &length);
    return out;
}

bool PasswordProof::verify(const std::string& password, const uint8_t* proof, size_t length) const
{
    if (!drawn_ || !proof || length != kProofBytes)
        return false;
    const std::array<uint8_t, kProofBytes> expected = prove(password, nonceText());
    return CRYPTO_memcmp(expected.data(), proof, kProofBytes) == 0;
}

} // namespace diag
