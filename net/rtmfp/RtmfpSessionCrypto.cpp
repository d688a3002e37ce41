#include "net/rtmfp/RtmfpSessionCrypto.h"

#include "net/rtmfp/RtmfpAesCipher.h"
#include "net/rtmfp/RtmfpBuffer.h"
#include "net/rtmfp/RtmfpChecksum.h"
#include "net/rtmfp/RtmfpDiffieHellman.h"
#include "net/rtmfp/RtmfpMemory.h"
#include "net/rtmfp/RtmfpRangeSet.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <cstring>

namespace net {

namespace {

constexpr uint8_t kAskFarEnd = 0x01;
constexpr uint8_t kSendsOnRequest = 0x02;
constexpr uint8_t kSendsAlways = 0x04;
constexpr uint64_t kHmacOption = 26;
constexpr uint64_t kSequenceOption = 30;
// Numbers this far below the newest one are refused once the window has two ranges.
constexpr uint64_t kReplayWindow = 32;

uint8_t negotiationFlags(uint8_t receiveMode, uint8_t sendMode)
{
    uint8_t flags = 0;
    if (receiveMode == 1 || receiveMode == 2)
        flags |= kAskFarEnd;
    if (sendMode == 0)
        flags |= kSendsOnRequest;
    if (sendMode == 1)
        flags |= kSendsAlways;
    return flags;
}

RtmfpHmacSha256* replaceHmac(RtmfpHmacSha256* old)
{
    RtmfpObject::release(old);
    return new RtmfpHmacSha256();
}

} // namespace

RtmfpSessionCrypto::RtmfpSessionCrypto() = default;

RtmfpSessionCrypto::~RtmfpSessionCrypto()
{
    release(encryptor_);
    release(decryptor_);
    release(diffieHellman_);
    release(sendHmac_);
    release(receiveHmac_);
    release(receivedNumbers_);
    release(ownComponent_);
    release(farComponent_);
    rtmfpWipe(nearNonce_, sizeof nearNonce_);
    rtmfpWipe(farNonce_, sizeof farNonce_);
}

RtmfpAesCipher* RtmfpSessionCrypto::createCipher() { return new RtmfpAesCipher(); }

void RtmfpSessionCrypto::applySettings(const RtmfpCryptoSettings& settings)
{
    sendHmacMode_ = settings.sendHmacMode;
    sendHmacLength_ = settings.sendHmacLength ? settings.sendHmacLength : 10;
    if (sendHmacMode_ == 2)
        sendHmacLength_ = 0;
    receiveHmacMode_ = settings.receiveHmacMode;
    sendSequenceMode_ = settings.sendSequenceMode;
    receiveSequenceMode_ = settings.receiveSequenceMode;
}

bool RtmfpSessionCrypto::keyForStartup(const uint8_t key[KeyBytes])
{
    if (!encryptor_)
        encryptor_ = createCipher();
    if (!decryptor_)
        decryptor_ = createCipher();
    sendHmacLength_ = 0;
    receiveHmacLength_ = 0;
    sendSequenceMode_ = 2;
    receiveSequenceMode_ = 0;
    return encryptor_->setKey(key, 0, false) && decryptor_->setKey(key, 0, true);
}

void RtmfpSessionCrypto::setDiffieHellman(RtmfpDiffieHellman* dh, int32_t groupId)
{
    release(diffieHellman_);
    diffieHellman_ = dh;
    groupId_ = groupId;
}

void RtmfpSessionCrypto::setOwnComponent(RtmfpBuffer* component)
{
    release(ownComponent_);
    ownComponent_ = component;
}

void RtmfpSessionCrypto::setFarComponent(RtmfpBuffer* component)
{
    release(farComponent_);
    farComponent_ = component;
}

void RtmfpSessionCrypto::makeReceivedSet()
{
    if (!receivedNumbers_)
        receivedNumbers_ = new RtmfpRangeSet();
    receiveSequenceMode_ = 2;
}

bool RtmfpSessionCrypto::encryptPacket(uint8_t* plaintext, size_t length, uint8_t* output,
                                       size_t outputCapacity, size_t* outputLength)
{
    if (!encryptor_ || !plaintext || !output)
        return false;
    uint8_t header[12];
    size_t vluLength = 0;
    if (sendsSequence())
        vluLength = writeVlu(sendSequence_, header);
    bool checksum = !sendsHmac();
    size_t headerLength = vluLength + (checksum ? 2 : 0);
    size_t padding = (16 - (headerLength + length) % 16) % 16;
    size_t total = headerLength + length + padding;
    size_t tagLength = checksum ? 0 : sendHmacLength_;
    if (total + tagLength > outputCapacity)
        return false;
    std::memset(plaintext + length, 0xFF, padding);
    if (checksum) {
        uint16_t sum = rtmfpChecksum16(plaintext, length + padding);
        header[vluLength] = static_cast<uint8_t>(sum >> 8);
        header[vluLength + 1] = static_cast<uint8_t>(sum);
    }
    // The first block joins the header to the start of the packet; the others come straight
    // from the plaintext, which must not overlap the output.
    uint8_t first[16];
    std::memcpy(first, header, headerLength);
    std::memcpy(first + headerLength, plaintext, 16 - headerLength);
    uint8_t chain[16] = {};
    if (!encryptor_->cbcEncrypt(chain, first, 1, output) ||
        !encryptor_->cbcEncrypt(chain, plaintext + 16 - headerLength, total / 16 - 1, output + 16))
        return false;
    if (sendsSequence())
        ++sendSequence_;
    if (!checksum) {
        uint8_t tag[32];
        if (!sendHmac_->restart() || !sendHmac_->update(output, total) || !sendHmac_->final(tag))
            return false;
        std::memcpy(output + total, tag, tagLength);
    }
    *outputLength = total + tagLength;
    return true;
}

bool RtmfpSessionCrypto::decryptPacket(const uint8_t* block, size_t length, uint8_t* output,
                                       size_t outputCapacity, size_t* contentLength)
{
    if (!decryptor_ || !block || !output)
        return false;
    size_t tagLength = receiveHmac_ ? receiveHmacLength_ : 0;
    if (length < tagLength + 16 || (length - tagLength) % 16)
        return false;
    size_t cipherLength = length - tagLength;
    if (tagLength) {
        uint8_t tag[32];
        if (!receiveHmac_->restart() || !receiveHmac_->update(block, cipherLength) || !receiveHmac_->final(tag))
            return false;
        if (!rtmfpBytesEqual(tag, block + cipherLength, tagLength))
            return false;
    }
    uint8_t first[16];
    uint8_t chain[16] = {};
    if (!decryptor_->cbcDecrypt(chain, block, 1, first))
        return false;
    size_t vluLength = 0;
    uint64_t number = 0;
    if (receivedNumbers_) {
        vluLength = readVluChecked(first, &number, first + 16);
        if (!vluLength || receivedNumbers_->contains(number))
            return false;
    }
    size_t headerLength = vluLength + (tagLength ? 0 : 2);
    if (headerLength > 16 || cipherLength - headerLength > outputCapacity)
        return false;
    std::memcpy(output, first + headerLength, 16 - headerLength);
    if (cipherLength > 16 &&
        !decryptor_->cbcDecrypt(chain, block + 16, (cipherLength - 16) / 16, output + 16 - headerLength))
        return false;
    size_t content = cipherLength - headerLength;
    if (!tagLength) {
        uint16_t carried = static_cast<uint16_t>(first[vluLength] << 8 | first[vluLength + 1]);
        if (carried != rtmfpChecksum16(output, content))
            return false;
    }
    if (receivedNumbers_) {
        receivedNumbers_->addValue(number);
        if (receivedNumbers_->rangeCount() > 1 && number > kReplayWindow)
            receivedNumbers_->addRange(0, number - kReplayWindow);
    }
    *contentLength = content;
    return true;
}

bool RtmfpSessionCrypto::deriveSessionKeys(const uint8_t* farPublicKey, uint32_t length)
{
    if (!diffieHellman_ || !ownComponent_ || !farComponent_ || !farPublicKey)
        return false;
    if (!diffieHellman_->computeSharedSecret(farPublicKey, length))
        return false;
    uint32_t secretLength = 0;
    const uint8_t* secret = diffieHellman_->sharedSecret(&secretLength);
    if (!secret)
        return false;
    uint8_t m1[32], m2[32], k1[32], k2[32];
    hmacSha256(farComponent_->data(), farComponent_->length(), ownComponent_->data(), ownComponent_->length(), m1);
    hmacSha256(ownComponent_->data(), ownComponent_->length(), farComponent_->data(), farComponent_->length(), m2);
    hmacSha256(secret, secretLength, m1, 32, k1);
    hmacSha256(secret, secretLength, m2, 32, k2);
    if (!encryptor_)
        encryptor_ = createCipher();
    if (!decryptor_)
        decryptor_ = createCipher();
    bool ok = encryptor_->setKey(k1, 0, false) && decryptor_->setKey(k2, 0, true);
    uint8_t hmacKey[32];
    if (ok && sendHmac_) {
        hmacSha256(secret, secretLength, k1, 32, hmacKey);
        ok = sendHmac_->setKey(hmacKey, 32);
    }
    if (ok && receiveHmac_) {
        hmacSha256(secret, secretLength, k2, 32, hmacKey);
        ok = receiveHmac_->setKey(hmacKey, 32);
    }
    hmacSha256(secret, secretLength, ownComponent_->data(), ownComponent_->length(), nearNonce_);
    hmacSha256(secret, secretLength, farComponent_->data(), farComponent_->length(), farNonce_);
    rtmfpWipe(k1, 32);
    rtmfpWipe(k2, 32);
    rtmfpWipe(hmacKey, 32);
    setDiffieHellman(nullptr, groupId_);
    setOwnComponent(nullptr);
    setFarComponent(nullptr);
    keyed_ = ok;
    return ok;
}

bool RtmfpSessionCrypto::writeHmacNegotiation(RtmfpBuffer* component) const
{
    uint8_t value[11];
    value[0] = negotiationFlags(receiveHmacMode_, sendHmacMode_);
    size_t size = 1 + writeVlu(sendHmacLength_, value + 1);
    return appendOption(kHmacOption, value, static_cast<uint32_t>(size), component);
}

bool RtmfpSessionCrypto::writeSequenceNegotiation(RtmfpBuffer* component) const
{
    uint8_t flags = negotiationFlags(receiveSequenceMode_, sendSequenceMode_);
    return appendOption(kSequenceOption, &flags, 1, component);
}

bool RtmfpSessionCrypto::validHmacOption(uint8_t flags, uint64_t length)
{
    if (flags & (kSendsOnRequest | kSendsAlways))
        return length >= 4 && length <= 32;
    return length == 0;
}

bool RtmfpSessionCrypto::acceptHmacOffer(uint8_t flags, uint64_t length)
{
    bool farSends = flags & (kSendsOnRequest | kSendsAlways);
    if (receiveHmacMode_ == 2 && (length < MinimumHmacLength || !farSends))
        return false;
    if (length > 0 && !(flags & kSendsAlways) && receiveHmacMode_ == 0)
        length = 0;
    receiveHmacLength_ = static_cast<uint32_t>(length);
    if (sendHmacLength_ == 0) {
        sendHmacMode_ = 2;
    } else if (sendHmacMode_ == 1 || (flags & kAskFarEnd)) {
        sendHmacMode_ = 1;
        sendHmac_ = replaceHmac(sendHmac_);
    } else {
        sendHmacLength_ = 0;
        sendHmacMode_ = 2;
    }
    if (length > 0) {
        receiveHmacMode_ = 2;
        receiveHmac_ = replaceHmac(receiveHmac_);
    }
    return true;
}

bool RtmfpSessionCrypto::acceptHmacAnswer(uint8_t flags, uint64_t length)
{
    if (receiveHmacMode_ == 2 && length < MinimumHmacLength)
        return false;
    receiveHmacLength_ = static_cast<uint32_t>(length);
    if (sendHmacLength_ != 0 && (sendHmacMode_ == 1 || (flags & kAskFarEnd))) {
        sendHmacMode_ = 1;
        sendHmac_ = replaceHmac(sendHmac_);
    } else {
        sendHmacLength_ = 0;
    }
    if (length > 0) {
        receiveHmacMode_ = 2;
        receiveHmac_ = replaceHmac(receiveHmac_);
    }
    return true;
}

bool RtmfpSessionCrypto::acceptSequenceOffer(uint8_t flags)
{
    bool farSends = flags & (kSendsOnRequest | kSendsAlways);
    if (!farSends && receiveSequenceMode_ == 2)
        return false;
    if ((flags & kSendsAlways) || ((flags & kSendsOnRequest) && (receiveSequenceMode_ == 1 || receiveSequenceMode_ == 2)))
        makeReceivedSet();
    else
        receiveSequenceMode_ = 0;
    sendSequenceMode_ = (sendSequenceMode_ == 1 || (sendSequenceMode_ != 2 && (flags & kAskFarEnd))) ? 1 : 2;
    return true;
}

bool RtmfpSessionCrypto::acceptSequenceAnswer(uint8_t flags)
{
    if ((!(flags & kSendsAlways) && receiveSequenceMode_ == 2) || (sendSequenceMode_ == 2 && (flags & kAskFarEnd)))
        return false;
    if (flags & kSendsAlways)
        makeReceivedSet();
    sendSequenceMode_ = ((flags & kAskFarEnd) || sendSequenceMode_ == 1) ? 1 : 2;
    return true;
}

} // namespace net
