#pragma once

#include "net/rtmfp/RtmfpObject.h"

#include <cstddef>
#include <cstdint>

namespace net {

// What a flow is for, as its user metadata says.
class RtmfpFlowMetadata : public RtmfpObject {
public:
    enum Kind : int32_t {
        Unset = 0,
        MessageFlow = 1,
        GroupControl = 2,
        SignatureFC = 3,
        SignatureFD = 4,
        GroupFlow = -1,
    };
    RtmfpFlowMetadata() = default;
    RtmfpFlowMetadata(uint32_t optionBit, uint64_t streamNumber);
    int32_t metadataKind() const { return kind_; }
    bool streamNumber(uint64_t* out) const;
    uint32_t optionBit() const { return optionBit_; }
    bool setMetadataKind(int32_t kind);
    bool hasValue() const { return flags_ & 1; }
    uint64_t value() const { return value_; }
    void setValue(uint64_t value)
    {
        value_ = value;
        flags_ |= 1;
    }
    void setOptionBit(uint32_t bit) { optionBit_ = bit & 1; }
    void forceKind(int32_t kind) { kind_ = kind; }

private:
    int32_t kind_ = Unset;
    uint64_t value_ = 0;
    uint32_t optionBit_ = 0;
    uint8_t flags_ = 0;
};

// Turns flow descriptors into metadata bytes and back; the engine never reads the bytes itself.
class RtmfpMetadataCodec {
public:
    virtual ~RtmfpMetadataCodec() = default;
    // The block comes from the library's allocation hook; the caller frees it.
    virtual bool encodeMetadata(const RtmfpFlowMetadata* descriptor, uint8_t** output, size_t* length) = 0;
    virtual bool decodeMetadata(const uint8_t* bytes, size_t length, RtmfpFlowMetadata** descriptor) = 0;
    virtual void releaseMetadata(RtmfpFlowMetadata* descriptor) = 0;
    virtual bool groupFlowType(const RtmfpFlowMetadata*, uint64_t*) { return false; }
    virtual bool makeGroupDescriptor(uint64_t, RtmfpFlowMetadata**) { return false; }
    virtual void releaseFlowMetadata(RtmfpFlowMetadata* descriptor) { releaseMetadata(descriptor); }
};

// The codec the application installs: metadata that begins with a two-letter signature.
class RtmfpSignatureCodec : public RtmfpMetadataCodec {
public:
    explicit RtmfpSignatureCodec(uint64_t groupSignatures = 1) : groupSignatures_(groupSignatures) {}
    bool encodeMetadata(const RtmfpFlowMetadata* descriptor, uint8_t** output, size_t* length) override;
    bool decodeMetadata(const uint8_t* bytes, size_t length, RtmfpFlowMetadata** descriptor) override;
    void releaseMetadata(RtmfpFlowMetadata* descriptor) override;
    bool groupFlowType(const RtmfpFlowMetadata* descriptor, uint64_t* type) override;
    bool makeGroupDescriptor(uint64_t type, RtmfpFlowMetadata** descriptor) override;

private:
    uint64_t groupSignatures_;
};

} // namespace net
