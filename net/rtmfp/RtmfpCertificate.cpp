#include "net/rtmfp/RtmfpCertificate.h"

#include "net/rtmfp/RtmfpFlow.h"
#include "net/rtmfp/RtmfpSha256.h"
#include "net/rtmfp/RtmfpVlu.h"

#include <cstring>
#include <initializer_list>

namespace net {

namespace {

int groupIndex(int32_t group) { return group == 2 ? 0 : group == 5 ? 1 : group == 14 ? 2 : -1; }

uint8_t groupFlag(int32_t group)
{
    return group == 2 ? RtmfpCertificate::ListsGroup2 : group == 5 ? RtmfpCertificate::ListsGroup5
         : group == 14 ? RtmfpCertificate::ListsGroup14 : 0;
}

RtmfpBuffer* copyOf(const void* bytes, uint32_t length)
{
    auto* buffer = new RtmfpBuffer();
    if (!buffer->append(bytes, length)) {
        buffer->release();
        return nullptr;
    }
    return buffer;
}

RtmfpBuffer* nameBuffer(const void* text, uint32_t length)
{
    auto* buffer = copyOf(text, length);
    if (buffer && !buffer->append("", 1)) {
        buffer->release();
        return nullptr;
    }
    return buffer;
}

} // namespace

RtmfpCertificate::~RtmfpCertificate() { release(name_); }

bool RtmfpCertificate::parse(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || !raw_.append(bytes, length))
        return false;
    const uint8_t* base = raw_.data();
    const uint8_t* end = base + length;
    signedLength_ = length;
    for (const uint8_t* p = base; p < end;) {
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
        size_t size = readOption(p, end, &type, &value, &valueLength);
        if (!size)
            return false;
        if (type == UINT64_MAX) {
            signedLength_ = static_cast<uint32_t>(p - base);
            break;
        }
        p += size;
        if (type == NameOption) {
            release(name_);
            name_ = nameBuffer(value, valueLength);
        } else if (type == AncillaryOption) {
            flags_ |= AcceptsAncillary;
        } else if (type == GroupOption || type == StaticKeyOption) {
            uint64_t group;
            size_t used = readVluChecked(value, &group, value + valueLength);
            if (!used)
                return false;
            int32_t id = group <= 14 ? static_cast<int32_t>(group) : -1;
            flags_ |= groupFlag(id);
            if (type == StaticKeyOption) {
                flags_ |= HasStaticKeys;
                if (groupIndex(id) >= 0)
                    staticKeyLength_[groupIndex(id)] = valueLength - static_cast<uint32_t>(used);
            }
        } else if (type == SigningKeyOption) {
            signingKeyOffset_ = static_cast<uint32_t>(value - base);
            signingKeyLength_ = valueLength;
        }
    }
    return true;
}

bool RtmfpCertificate::supportsGroup(int32_t group) const
{
    int index = groupIndex(group);
    if (index < 0)
        return false;
    if (flags_ & HasStaticKeys)
        return staticKeyLength_[index] != 0;
    return flags_ & groupFlag(group);
}

void RtmfpCertificate::peerId(uint8_t out[32]) const { sha256(raw_.data(), signedLength_, out); }

int32_t RtmfpCertificate::chooseGroup(const RtmfpCertificate* own, const RtmfpCertificate* far, int32_t preferred)
{
    if (!own || !far)
        return -1;
    if (own->supportsGroup(preferred) && far->supportsGroup(preferred))
        return preferred;
    for (int32_t group : {14, 5, 2})
        if (own->supportsGroup(group) && far->supportsGroup(group))
            return group;
    return -1;
}

RtmfpEndpointDiscriminator::~RtmfpEndpointDiscriminator() { clear(); }

void RtmfpEndpointDiscriminator::replace(RtmfpBuffer*& slot, RtmfpBuffer* value)
{
    release(slot);
    slot = value;
}

void RtmfpEndpointDiscriminator::clear()
{
    replace(peerId_, nullptr);
    replace(peerIdHex_, nullptr);
    replace(name_, nullptr);
    replace(ancillary_, nullptr);
}

bool RtmfpEndpointDiscriminator::setPeerIdHex(const char* text)
{
    replace(peerId_, nullptr);
    replace(peerIdHex_, nullptr);
    if (!text)
        return true;
    auto* bytes = new RtmfpBuffer();
    if (!bytes->appendHex(text)) {
        bytes->release();
        return false;
    }
    peerId_ = bytes;
    return true;
}

bool RtmfpEndpointDiscriminator::setPeerId(const uint8_t* bytes, uint32_t length)
{
    replace(peerId_, nullptr);
    replace(peerIdHex_, nullptr);
    if (!bytes)
        return true;
    peerId_ = copyOf(bytes, length);
    return peerId_ != nullptr;
}

bool RtmfpEndpointDiscriminator::setAncillary(const uint8_t* bytes, uint32_t length)
{
    replace(ancillary_, bytes ? copyOf(bytes, length) : new RtmfpBuffer());
    return ancillary_ != nullptr;
}

bool RtmfpEndpointDiscriminator::setName(const char* text)
{
    replace(name_, text ? nameBuffer(text, static_cast<uint32_t>(std::strlen(text))) : nullptr);
    return !text || name_;
}

bool RtmfpEndpointDiscriminator::fromCertificate(const RtmfpCertificate* certificate)
{
    clear();
    if (!certificate)
        return false;
    uint8_t id[32];
    certificate->peerId(id);
    if (!setPeerId(id, 32))
        return false;
    if ((certificate->flags() & RtmfpCertificate::AcceptsAncillary) && !setAncillary(nullptr, 0))
        return false;
    return setName(certificate->name());
}

bool RtmfpEndpointDiscriminator::fromFlowSession(const RtmfpFlow* flow)
{
    return fromCertificate(flow ? flow->farCertificate() : nullptr);
}

bool RtmfpEndpointDiscriminator::parse(const uint8_t* bytes, uint32_t length)
{
    clear();
    if (!bytes)
        return false;
    const uint8_t* end = bytes + length;
    for (const uint8_t* p = bytes; p < end;) {
        uint64_t type;
        const uint8_t* value;
        uint32_t valueLength;
        size_t size = readOption(p, end, &type, &value, &valueLength);
        if (!size)
            return false;
        p += size;
        if (type == PeerIdOption)
            setPeerId(value, valueLength);
        else if (type == RtmfpCertificate::NameOption)
            replace(name_, nameBuffer(value, valueLength));
        else if (type == RtmfpCertificate::AncillaryOption)
            setAncillary(value, valueLength);
    }
    return true;
}

const char* RtmfpEndpointDiscriminator::peerIdHex()
{
    if (!peerId_)
        return nullptr;
    if (!peerIdHex_) {
        peerIdHex_ = new RtmfpBuffer();
        if (!peerIdHex_->appendHexOfBuffer(peerId_) || !peerIdHex_->append("", 1)) {
            replace(peerIdHex_, nullptr);
            return nullptr;
        }
    }
    return reinterpret_cast<const char*>(peerIdHex_->data());
}

bool RtmfpEndpointDiscriminator::write(RtmfpBuffer* buffer) const
{
    if (!buffer)
        return false;
    uint32_t old = buffer->length();
    bool ok = (!peerId_ || appendOption(PeerIdOption, peerId_->data(), peerId_->length(), buffer)) &&
              (!name_ || appendOption(RtmfpCertificate::NameOption, name_->data(), name_->length() - 1, buffer)) &&
              (!ancillary_ || appendOption(RtmfpCertificate::AncillaryOption, ancillary_->data(), ancillary_->length(), buffer));
    if (!ok)
        buffer->setLength(old);
    return ok;
}

} // namespace net
