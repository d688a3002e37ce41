#include "net/rtmfp/RtmfpMetadataCodec.h"

#include "net/rtmfp/RtmfpMemory.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <cstring>

namespace net {

RtmfpFlowMetadata::RtmfpFlowMetadata(uint32_t optionBit, uint64_t streamNumber)
    : kind_(MessageFlow), value_(streamNumber), optionBit_(optionBit & 1), flags_(1)
{
}

bool RtmfpFlowMetadata::streamNumber(uint64_t* out) const
{
    if (!hasValue())
        return false;
    if (out)
        *out = value_;
    return true;
}

bool RtmfpFlowMetadata::setMetadataKind(int32_t kind)
{
    if (kind_ != Unset || kind == MessageFlow)
        return false;
    kind_ = kind;
    return true;
}

bool RtmfpSignatureCodec::encodeMetadata(const RtmfpFlowMetadata* descriptor, uint8_t** output, size_t* length)
{
    if (!descriptor || !output || !length)
        return false;
    uint8_t bytes[13];
    size_t size = 2;
    switch (descriptor->metadataKind()) {
    case RtmfpFlowMetadata::MessageFlow:
        bytes[0] = 'T', bytes[1] = 'C';
        bytes[2] = static_cast<uint8_t>((descriptor->hasValue() ? 0x04 : 0) | (descriptor->optionBit() & 1));
        size = 3;
        if (descriptor->hasValue())
            size += writeVlu(descriptor->value(), bytes + 3);
        break;
    case RtmfpFlowMetadata::GroupControl:
        bytes[0] = 'G', bytes[1] = 'C';
        break;
    case RtmfpFlowMetadata::SignatureFC:
        bytes[0] = 'F', bytes[1] = 'C';
        break;
    case RtmfpFlowMetadata::SignatureFD:
        bytes[0] = 'F', bytes[1] = 'D';
        break;
    case RtmfpFlowMetadata::GroupFlow:
        bytes[0] = 'G', bytes[1] = 'R';
        size += writeVlu(descriptor->value(), bytes + 2);
        break;
    default:
        return false;
    }
    auto* block = static_cast<uint8_t*>(rtmfpAllocate(size));
    if (!block)
        return false;
    std::memcpy(block, bytes, size);
    *output = block;
    *length = size;
    return true;
}

bool RtmfpSignatureCodec::decodeMetadata(const uint8_t* bytes, size_t length, RtmfpFlowMetadata** descriptor)
{
    if (!bytes || !descriptor || length < 2)
        return false;
    const uint8_t* end = bytes + length;
    auto is = [bytes](char a, char b) { return bytes[0] == a && bytes[1] == b; };
    if (is('T', 'C')) {
        if (length < 3)
            return false;
        uint8_t flags = bytes[2];
        uint64_t stream = 0;
        if ((flags & 0x04) && !readVluChecked(bytes + 3, &stream, end))
            return false;
        auto* metadata = new RtmfpFlowMetadata();
        metadata->forceKind(RtmfpFlowMetadata::MessageFlow);
        metadata->setOptionBit(flags & 1);
        if (flags & 0x04)
            metadata->setValue(stream);
        *descriptor = metadata;
        return true;
    }
    int32_t kind = is('G', 'C') ? RtmfpFlowMetadata::GroupControl : is('F', 'C') ? RtmfpFlowMetadata::SignatureFC
                 : is('F', 'D') ? RtmfpFlowMetadata::SignatureFD : RtmfpFlowMetadata::Unset;
    if (kind != RtmfpFlowMetadata::Unset) {
        if (!groupSignatures_)
            return false;
        auto* metadata = new RtmfpFlowMetadata();
        metadata->setMetadataKind(kind);
        *descriptor = metadata;
        return true;
    }
    if (is('G', 'R')) {
        uint64_t type;
        if (length < 3 || !readVluChecked(bytes + 2, &type, end))
            return false;
        return makeGroupDescriptor(type, descriptor);
    }
    return false;
}

void RtmfpSignatureCodec::releaseMetadata(RtmfpFlowMetadata* descriptor) { RtmfpObject::release(descriptor); }

bool RtmfpSignatureCodec::groupFlowType(const RtmfpFlowMetadata* descriptor, uint64_t* type)
{
    if (!descriptor || descriptor->metadataKind() != RtmfpFlowMetadata::GroupFlow)
        return false;
    if (type)
        *type = descriptor->value();
    return true;
}

bool RtmfpSignatureCodec::makeGroupDescriptor(uint64_t type, RtmfpFlowMetadata** descriptor)
{
    if (!descriptor)
        return false;
    auto* metadata = new RtmfpFlowMetadata();
    metadata->forceKind(RtmfpFlowMetadata::GroupFlow);
    metadata->setValue(type);
    *descriptor = metadata;
    return true;
}

} // namespace net
