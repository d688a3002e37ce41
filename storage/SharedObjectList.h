#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace storage {

class SharedObjectCore;
class SharedObjectFileSystem;
struct SharedObjectOrigin;
struct SharedObjectPaths;
struct SharedObjectSandbox;

// The player's shared objects, newest first, and the operations of the store on them.
class SharedObjectList
{
public:
    enum class RootKind { legacy, store };
    // A storage limit that never refuses a flush.
    static constexpr int64_t kNoLimit = -2;

    static constexpr const char* kFailedCode = "SharedObject.Failed";
    static constexpr const char* kErrorLevel = "error";
    static constexpr const char* kFailedDescription = "Could not create shared object.";

    SharedObjectList(SharedObjectFileSystem& files, std::string vendorDomain);
    // Objects still registered are left alone but no longer point back at the list.
    ~SharedObjectList();
    SharedObjectList(const SharedObjectList&) = delete;
    SharedObjectList& operator=(const SharedObjectList&) = delete;

    SharedObjectFileSystem& fileSystem() { return files_; }
    const std::string& vendorDomain() const { return vendorDomain_; }
    SharedObjectCore* first() const { return first_; }

    // The legacy root is the documents directory; the store root "#SharedObjects/<8 letters>"
    // under it, made on first use and reused by later runs. Empty when it cannot be made.
    std::string root(RootKind kind);
    // <application support>/<application id>[.<publisher id>]/Local Store.
    std::string sandboxRoot(const SharedObjectSandbox& sandbox);

    // The registered local object of that name, or null (also when the request is refused).
    SharedObjectCore* findLocal(const SharedObjectOrigin& origin, std::string_view name,
                                const std::optional<std::string>& localPath, bool secure);
    // Fills, registers and loads a new local object; a refusal reports the creation failure.
    bool createLocal(SharedObjectCore& object, const SharedObjectOrigin& origin, std::string_view name,
                     const std::optional<std::string>& localPath, bool secure);

    // How a remote object keeps its data: a local path gives a local copy (and server
    // persistence), true asks the server to keep it, false keeps nothing.
    struct Persistence
    {
        std::optional<std::string> localPath;
        bool persistent = false;
    };
    // The registered remote object; one found with the other persistence gets "BadPersistence".
    SharedObjectCore* findRemote(const SharedObjectOrigin& origin, std::string_view name, std::string_view remoteUri,
                                 const Persistence& persistence, bool secure);
    SharedObjectCore* findRemote(std::string_view key, std::string_view reducedUri, bool persistent, bool secure) const;
    bool createRemote(SharedObjectCore& object, const SharedObjectOrigin& origin, std::string_view name,
                      std::string_view remoteUri, const Persistence& persistence, bool secure);

    // False when the object has no local copy, its folder or file cannot be written, or the
    // storage limit is exceeded; the object then stays dirty.
    bool flush(SharedObjectCore& object, bool forced, int64_t minimumSize);
    // The length of the object's image, 0 without properties.
    int32_t size(SharedObjectCore& object);
    // Empties the data and removes the files (a remote object is closed first).
    void clear(SharedObjectCore& object);
    // Writes a local copy and leaves the server; deferred while a server message is handled.
    void close(SharedObjectCore& object);
    // Releases the object once more and unregisters it; subclasses call it on destruction.
    void detach(SharedObjectCore& object);
    // The player closes: every local copy is written.
    void flushAll();
    void unregister(SharedObjectCore& object);

    // Trusted callers only (nothing otherwise): delete a domain's objects, then answer what remains.
    std::optional<int32_t> deleteAll(const SharedObjectOrigin* caller, std::string_view url);
    std::optional<int32_t> diskUsage(const SharedObjectOrigin* caller, std::string_view url);

    // The player's clock and frame interval, in milliseconds, for paced sends.
    std::function<double()> clock;
    double frameInterval = 1000.0 / 24;
    // Bytes the objects of one domain may take; the settings store sets it.
    int64_t storageLimit = kNoLimit;
    // The movie that owns the player; its own placeholder directory is never deleted.
    const SharedObjectOrigin* playerOrigin = nullptr;
    // Receives the status of a failed creation (the script side's System.onStatus).
    std::function<void(const char* code, const char* level, const char* description)> reportCreateFailure;

private:
    SharedObjectCore* find(std::string_view key, bool secure) const;
    bool permitsLocal(const SharedObjectOrigin& origin, bool secure) const;
    bool permitsRemote(const SharedObjectOrigin& origin, const Persistence& persistence, bool secure) const;
    void registerObject(SharedObjectCore& object, SharedObjectPaths& paths, std::string_view name,
                        const SharedObjectOrigin& origin);
    void reportFailure();
    int32_t domainUsage(const SharedObjectOrigin* caller, std::string_view url, bool deleteFirst);
    std::optional<int32_t> trustedDomainUsage(const SharedObjectOrigin* caller, std::string_view url, bool deleteFirst);

    SharedObjectFileSystem& files_;
    std::string vendorDomain_;
    SharedObjectCore* first_ = nullptr;
    uint32_t creationCounter_ = 0;
    std::string legacyRoot_;
    std::string storeRoot_;
};

} // namespace storage
