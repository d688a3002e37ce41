#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace api {

class ScriptSharedObjectData;

// A script shared object: the data it stores, its encoding, the names changed by script and
// the receiver of remote calls. Its store record is made by getLocal or getRemote. Its script class
// extends EventDispatcher, so it is a dispatcher too: it sends its own sync and status events.
class SharedObjectObject : public EventDispatcherObject {
public:
    // The operations of the script half's invoke.
    enum Operation : uint32_t { kConnect, kSend, kFlush, kClose, kGetSize, kSetFps, kClear };
    // Flag words of pendingChanges.
    enum PendingFlags : uint32_t { kChangedByScript = 1, kSentUnconfirmed = 2 };

    SharedObjectObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~SharedObjectObject() override;

    vm::VMObject* data() const { return data_; }
    // The data getter of script: the same object as a tagged value.
    vm::Atom dataAtom() const { return data_->toAtom(); }
    // A new plain Object.
    void resetData();

    vm::Atom client();
    void setClient(vm::Atom client);
    uint32_t objectEncoding();
    void setObjectEncoding(uint32_t encoding);
    void setDirty(vm::String* propertyName);
    vm::Atom invoke(uint32_t operation, vm::Atom* arguments, int32_t count);
    vm::Atom invokeWithArgsArray(uint32_t operation, vm::VMObject* arguments);
    // What script's flush reports for the flush operation's answer: "flushed" for an answer equal
    // to true, "pending" for one equal to "pending" (the write was deferred), else null (a failure).
    static vm::String* flushStatus(vm::VMCore* core, vm::Atom answer);

    // The store record; null until getLocal or getRemote made one.
    ScriptSharedObjectData* record() const { return record_.get(); }
    ScriptSharedObjectData& createSharedObjectData();
    // The record failed to register: the object stays without one.
    void dropRecord();
    bool isRemote() const;

    uint32_t encodingField() const { return objectEncoding_; }
    void initializeEncoding(uint32_t encoding) { objectEncoding_ = encoding; }
    // The low byte of a name's flag word; 0 when the name has none.
    uint8_t pendingFlags(const std::string& name) const;
    void setPendingFlags(const std::string& name, uint32_t flags);
    void removePending(const std::string& name) { pendingChanges_.erase(name); }
    std::unordered_map<std::string, uint32_t>& pendingChanges() { return pendingChanges_; }

    // A status event on this object: an info Object {code, level, description}.
    void dispatchStatus(const char* code, const char* level, const char* description);
    // A sync event with the list of changes the server reported.
    void dispatchSync(vm::VMObject* changeList);
    // A server's remote call: only a client script set explicitly receives it.
    void callClientMethod(vm::String* name, const vm::Atom* arguments, int32_t count);

private:
    [[noreturn]] void throwInvalid();
    // Connects the remote object through a script NetConnection; false for anything else.
    bool connect(vm::Atom connection, vm::Atom parameter);
    // A handler call to the object's other clients.
    void send(const vm::Atom* arguments, int32_t count);
    // Constructs the player API event class (when the block has it) with the payload as its
    // fourth argument and dispatches it on this object; a listener's failure stays with it.
    void dispatchPlayerEvent(const char* className, const char* type, vm::Atom payload);

    uint32_t objectEncoding_ = 3;
    vm::VMObject* data_ = nullptr;
    vm::VMObject* client_ = nullptr;
    std::unordered_map<std::string, uint32_t> pendingChanges_;
    std::unique_ptr<ScriptSharedObjectData> record_;
};

} // namespace api
