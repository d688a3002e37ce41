#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>

namespace net {

// AES with the table-driven rounds; one direction per key schedule.
class RtmfpAesCipher : public RtmfpObject {
public:
    ~RtmfpAesCipher() override;

    // Size index 0, 1, 2: 128-, 192-, 256-bit keys.
    virtual bool setKey(const uint8_t* key, unsigned sizeIndex, bool decrypt);
    virtual bool isDecryptor() const { return !(flags_ & Encrypting); }
    virtual bool encryptBlock(const uint8_t* in, uint8_t* out) const;
    virtual bool decryptBlock(const uint8_t* in, uint8_t* out) const;
    // The chaining value is replaced by the last ciphertext block, so calls continue one chain.
    virtual bool cbcEncrypt(uint8_t* chainingValue, const uint8_t* input, size_t blocks, uint8_t* output) const;
    virtual bool cbcDecrypt(uint8_t* chainingValue, const uint8_t* input, size_t blocks, uint8_t* output) const;

private:
    enum Flags : uint8_t {
        Encrypting = 1,
        KeySet = 2,
    };
    bool readyFor(bool encrypting) const
    {
        return (flags_ & KeySet) && bool(flags_ & Encrypting) == encrypting;
    }

    int32_t rounds_ = 0;
    uint32_t schedule_[60] = {};
    uint8_t flags_ = 0;
};

} // namespace net
