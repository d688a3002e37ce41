#include "api/natives/net/URLStreamObject.h"

#include "api/natives/net/PolicyChecks.h"
#include "api/natives/net/URLRequestObject.h"
#include "api/natives/system/SkellanNetScript.h"

#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "net/url/URLStreamProvider.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "gc/RCObject.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayClass.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

constexpr int32_t kNoStreamOpen = 2029;
constexpr int32_t kStreamError = 2032;
constexpr int32_t kDataRefused = 2048;
constexpr int32_t kHeadersRefused = 2170;

} // namespace

URLStreamObject::URLStreamObject(vm::VTable* vtable, vm::VMObject* delegate)
    : EventDispatcherObject(vtable, delegate), gate_(*this, [this](bool allowed, const std::string& responseUrl) {
          if (!allowed)
              refuseLoad(kDataRefused, responseUrl);
          return allowed;
      })
{
}

URLStreamObject::~URLStreamObject()
{
    if (policyToken_)
        *policyToken_ = false;
    load_.reset();
    request_ = nullptr;
    gc::RCObject::clearSlot(&buffer_);
}

void URLStreamObject::load(vm::VMObject* request)
{
    auto* toplevel = static_cast<player::PlayerToplevel*>(this->toplevel());
    toplevel->checkNullArgument(request, "request");
    auto* fields = static_cast<URLRequestObject*>(request);
    if (open_)
        endLoad();
    URLTransportRequest sent = fields->transportRequest();
    if (!SkellanNetScript::checkLoadPolicy(this, "URLStream.load", sent.url, !sent.body.empty() || !sent.headers.empty()))
        return;
    player::PlayerSystemServices* services = toplevel->systemServices();
    URLTransport* transport = services ? services->urlTransport() : nullptr;
    if (!transport)
        toplevel->throwError(vm::kClassIOError, kStreamError);
    sent.requester = toplevel->currentSecurityContext();

    vm::ByteArray& array = ensureBuffer()->bytes();
    array.setLength(0);
    array.setPosition(0);
    url_ = sent.url;
    responseUrl_.clear();
    gc::GC::writeBarrier(collector(), this, &request_, collector()->weakRefFor(request));
    status_ = 0;
    received_ = 0;
    expected_ = 0;
    open_ = true;
    ++loadSerial_;
    requesterUrl_ = services->contextUrl(sent.requester);
    gate_.begin(services, sent.requester, sent.url);
    // A response from another origin is checked here, against its policy files.
    sent.checksOtherOrigins = services->policyFiles() != nullptr;
    std::vector<std::string> headerNames;
    for (const auto& header : sent.headers)
        headerNames.push_back(header.first);
    sent.headerPolicyCheck = requestHeaderCheck(*services, sent.requester);
    policyToken_ = std::make_shared<bool>(true);
    auto answer = [this, token = policyToken_, sent, transport, headers = !headerNames.empty()](bool allowed) {
        if (!*token)
            return;
        if (allowed)
            load_ = transport->start(sent, gate_);
        else
            refuseLoad(headers ? kHeadersRefused : kDataRefused, sent.url);
    };
    if (!startPolicyCheck(*services, sent.requester, sent.url, headerNames, answer))
        load_ = transport->start(sent, gate_);
}

void URLStreamObject::refuseLoad(int32_t code, const std::string& url)
{
    load_.reset();
    const uint64_t serial = loadSerial_;
    dispatchRefusal(code, url);
    if (serial == loadSerial_)
        endLoad();
}

void URLStreamObject::dispatchRefusal(int32_t code, const std::string& url)
{
    vm::VMCore* core = this->core();
    vm::String* names[2] = {core->newStringUTF8(reinterpret_cast<const uint8_t*>(requesterUrl_.data()), int32_t(requesterUrl_.size())),
                            core->newStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size()))};
    dispatchSecurityErrorEvent(code, names, 2);
}

// The load's failure follows, as the stream error it is.
void URLStreamObject::headersRefused(const std::string& url)
{
    dispatchRefusal(kHeadersRefused, url);
}

vm::ByteArrayObject* URLStreamObject::ensureBuffer()
{
    if (!buffer_) {
        auto* arrays = static_cast<vm::ByteArrayClass*>(toplevel()->getClass(vm::kClassByteArray));
        gc::GC::writeBarrierRC(collector(), this, &buffer_, arrays->newByteArray());
    }
    return buffer_;
}

void URLStreamObject::close()
{
    openBuffer();
    endLoad();
}

void URLStreamObject::endLoad()
{
    if (policyToken_)
        *policyToken_ = false;
    policyToken_.reset();
    gate_.reset();
    load_.reset();
    open_ = false;
}

vm::ByteArrayObject* URLStreamObject::openBuffer()
{
    if (!open_)
        toplevel()->throwError(vm::kClassIOError, kNoStreamOpen);
    return buffer_;
}

uint32_t URLStreamObject::get_bytesAvailable()
{
    return openBuffer()->get_bytesAvailable();
}

void URLStreamObject::readBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length)
{
    openBuffer()->readBytes(bytes, offset, length);
}

int32_t URLStreamObject::readBoolean()
{
    return openBuffer()->readBoolean();
}

int32_t URLStreamObject::readByte()
{
    return openBuffer()->readByte();
}

uint32_t URLStreamObject::readUnsignedByte()
{
    return openBuffer()->readUnsignedByte();
}

int32_t URLStreamObject::readShort()
{
    return openBuffer()->readShort();
}

uint32_t URLStreamObject::readUnsignedShort()
{
    return openBuffer()->readUnsignedShort();
}

int32_t URLStreamObject::readInt()
{
    return openBuffer()->readInt();
}

uint32_t URLStreamObject::readUnsignedInt()
{
    return openBuffer()->readUnsignedInt();
}

double URLStreamObject::readFloat()
{
    return openBuffer()->readFloat();
}

double URLStreamObject::readDouble()
{
    return openBuffer()->readDouble();
}

vm::String* URLStreamObject::readMultiByte(uint32_t length, vm::String* charSet)
{
    return openBuffer()->readMultiByte(length, charSet);
}

vm::String* URLStreamObject::readUTF()
{
    return openBuffer()->readUTF();
}

vm::String* URLStreamObject::readUTFBytes(uint32_t length)
{
    return openBuffer()->readUTFBytes(length);
}

vm::Atom URLStreamObject::readObject()
{
    return openBuffer()->readObject();
}

uint32_t URLStreamObject::get_objectEncoding()
{
    return ensureBuffer()->get_objectEncoding();
}

void URLStreamObject::set_objectEncoding(uint32_t encoding)
{
    ensureBuffer()->set_objectEncoding(encoding);
}

vm::String* URLStreamObject::get_endian()
{
    return ensureBuffer()->get_endian();
}

void URLStreamObject::set_endian(vm::String* name)
{
    ensureBuffer()->set_endian(name);
}

void URLStreamObject::opened()
{
    dispatchSimpleEvent(core()->internStringLatin1("open"), false, false);
}

void URLStreamObject::received(const uint8_t* bytes, size_t count, uint64_t expectedTotal)
{
    vm::ByteArray& array = buffer_->bytes();
    const uint32_t readPosition = array.position();
    array.setPosition(array.length());
    array.write(bytes, uint32_t(count));
    array.setPosition(readPosition);
    received_ += count;
    expected_ = expectedTotal;
    dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, received_, expected_);
}

void URLStreamObject::response(int32_t status, const std::vector<std::pair<std::string, std::string>>& headers,
                               const std::string& responseUrl)
{
    status_ = status;
    responseUrl_ = responseUrl;
    if (auto* request = request_ ? static_cast<URLRequestObject*>(request_->target()) : nullptr)
        request->noteFinalUrl(responseUrl.empty() ? url_ : responseUrl);
    std::string lines;
    for (const auto& [name, value] : headers)
        lines += name + ": " + value + "\r\n";
    notifyHttpStatus(status, url_.c_str(), responseUrl.empty() ? nullptr : responseUrl.c_str(), lines);
}

void URLStreamObject::finished(bool failed)
{
    vm::VMCore* core = this->core();
    if (status_ != 0)
        dispatchHTTPStatusEvent(core->internStringLatin1("httpStatus"), false, false, status_, url_.c_str(),
                                responseUrl_.empty() ? nullptr : responseUrl_.c_str());
    const uint64_t serial = loadSerial_;
    if (failed)
        dispatchIOErrorEvent(core->internStringLatin1("ioError"), false, false, kStreamError,
                             core->newStringUTF8(reinterpret_cast<const uint8_t*>(url_.data()), int32_t(url_.size())));
    else
        dispatchSimpleEvent(core->internStringLatin1("complete"), false, false);
    // A listener may have started the next load: only this one ends here.
    if (serial == loadSerial_)
        endLoad();
}

} // namespace api
