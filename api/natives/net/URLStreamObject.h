#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/net/RedirectPolicyGate.h"
#include "api/natives/net/URLTransport.h"

#include <memory>
#include <string>

namespace vm {
class ByteArrayObject;
}

namespace gc {
class GCWeakRef;
}

namespace api {

// The native half of a script URLStream: one load at a time through the player's transport, its
// events raised on the stream, and the received bytes read as they arrive. Reads and close
// throw IOError 2029 while no load is open; the bytes stay readable while the ending event is
// dispatched.
class URLStreamObject : public EventDispatcherObject, private URLTransportClient {
public:
    URLStreamObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~URLStreamObject() override;

    // --- natives of URLStream ---
    // Closes a running load first; a null request throws TypeError 2007, a refused URL its
    // SecurityError; with no transport the load fails at once with IOError 2032.
    void load(vm::VMObject* request);
    void close();
    bool get_connected() const { return open_; }
    uint32_t get_bytesAvailable();
    void readBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length);
    int32_t readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    vm::String* readMultiByte(uint32_t length, vm::String* charSet);
    vm::String* readUTF();
    vm::String* readUTFBytes(uint32_t length);
    vm::Atom readObject();
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t encoding);
    vm::String* get_endian();
    void set_endian(vm::String* name);

private:
    void opened() override;
    void received(const uint8_t* bytes, size_t count, uint64_t expectedTotal) override;
    void response(int32_t status, const std::vector<std::pair<std::string, std::string>>& headers,
                  const std::string& responseUrl) override;
    void finished(bool failed) override;
    void headersRefused(const std::string& url) override;

    // The received bytes of the open load; IOError 2029 without one.
    vm::ByteArrayObject* openBuffer();
    vm::ByteArrayObject* ensureBuffer();
    void endLoad();
    // Ends the load with "securityError" code naming the requester and the url.
    void refuseLoad(int32_t code, const std::string& url);
    // The "securityError" alone.
    void dispatchRefusal(int32_t code, const std::string& url);

    std::unique_ptr<URLTransportLoad> load_;
    // Lets a policy answer know whether its load is still the current one.
    std::shared_ptr<bool> policyToken_;
    std::string requesterUrl_;
    // A response from another origin waits for its policy files; a refusal ends the load.
    RedirectPolicyGate gate_;
    vm::ByteArrayObject* buffer_ = nullptr;
    std::string url_;
    std::string responseUrl_;
    // The request of the load, which learns the URL the load ended on.
    gc::GCWeakRef* request_ = nullptr;
    int32_t status_ = 0;
    uint64_t received_ = 0;
    uint64_t expected_ = 0;
    // Counts loads, so that the end of one is not taken for the end of the next.
    uint64_t loadSerial_ = 0;
    bool open_ = false;
};

} // namespace api
