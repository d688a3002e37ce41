#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storage {

class SharedObjectConnection;
class SharedObjectList;

// One shared object's native record: its identity, its files and its state. The script side
// (the object's data and how it is encoded) belongs to a subclass of a higher library.
class SharedObjectCore
{
public:
    enum Flags : uint16_t {
        kLocalCopy = 1,
        kServerPersistent = 2,
        kLocalObject = 4,
        kSecure = 8,
    };

    SharedObjectCore() = default;
    virtual ~SharedObjectCore();
    SharedObjectCore(const SharedObjectCore&) = delete;
    SharedObjectCore& operator=(const SharedObjectCore&) = delete;

    // Replaces the data by an empty object.
    virtual void clearData() = 0;
    enum class BodyResult { kEmpty, kWritten, kFailed };
    // Appends the body word and one record per stored property: kEmpty when no record was written,
    // kFailed when a value could not be written (the body is then incomplete and must not be kept).
    virtual BodyResult writeBody(std::vector<uint8_t>& out) = 0;
    // Reads the body word and the records of a file (bytes up to the end of its object tag).
    virtual void readBody(const uint8_t* bytes, size_t count) = 0;
    virtual void afterRead() {}
    virtual void onStatus(const char* code, const char* level, const char* description);
    // The script side's objects carry a script peer; the first-generation ones do not.
    virtual bool hasScriptPeer() const { return false; }
    // Objects that keep the image of their last write decide on flush whether anything changed.
    virtual bool keepsSavedImage() const { return true; }

    // 3 and above: messages to the server carry AMF3 values.
    virtual int objectEncoding() const { return 0; }
    // Remote objects. Appends a request-change or request-remove event for every property changed
    // and not yet sent, and marks those sent; false when there was none.
    virtual bool writeChangeEvents(std::vector<uint8_t>& out, bool amf3);
    // The events of a server message (after its header).
    virtual void handleEvents(const uint8_t* events, size_t count);
    // The connection is gone: every property sent and not confirmed counts as changed again.
    virtual void markSentChangesUnsent() {}

    // Identity and files.
    std::string registryKey;
    std::string name;
    std::string remoteUri;
    std::string longRelativePath;
    std::string legacyFilePath;
    std::string filePath;
    std::string readPath;
    std::string legacyDomainDir;
    std::string domainDir;
    std::string contextUrl;
    // Trusted contexts write to the legacy file.
    bool trustedContext = false;

    uint32_t version = 0;
    uint32_t secondFlags = 0;
    uint16_t flags = 0;
    uint32_t creationIndex = 0;
    bool dirty = false;

    // The bytes of the last image computed by a flush or after a read.
    std::vector<uint8_t> savedImage;
    bool hasSavedImage = false;

    // Synchronisation with the server.
    std::string connectParameter;
    SharedObjectConnection* connection = nullptr;
    double lastSendTime = 0;
    // Milliseconds between automatic sends; infinite stops them.
    double sendInterval = 0;
    bool awaitingAcknowledgement = false;
    bool initialSyncPending = true;
    bool changesToSend = false;
    bool inCallback = false;
    bool closePending = false;

    // Set while the object is registered.
    SharedObjectList* list = nullptr;
    SharedObjectCore* next = nullptr;
};

// A change of the object's data: a local copy has data to write, a remote object changes to send.
void markSharedObjectModified(SharedObjectCore& object);

} // namespace storage
