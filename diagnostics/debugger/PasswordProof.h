#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace diag {

// The client proves that it knows the movie's debugger password without the password crossing
// the wire: the player sends a fresh random nonce, the client answers with
// HMAC-SHA-256(password, nonce).
class PasswordProof
{
public:
    static constexpr size_t kNonceBytes = 32;
    static constexpr size_t kProofBytes = 32;

    // Draws a new nonce; false when the system has no randomness to give.
    bool renew();
    // The nonce as lower-case hexadecimal, the form it travels in.
    std::string nonceText() const;
    // Compares in constant time.
    bool verify(const std::string& password, const uint8_t* proof, size_t length) const;

    static std::array<uint8_t, kProofBytes> prove(const std::string& password, const std::string& nonceText);

private:
    std::array<uint8_t, kNonceBytes> nonce_ {};
    bool drawn_ = false;
};

} // namespace diag
