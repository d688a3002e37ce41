#include "storage/AsciiCase.h"
#include "storage/SharedObjectList.h"

#include "storage/SharedObjectCore.h"
#include "storage/SharedObjectFile.h"
#include "storage/SharedObjectFileSystem.h"
#include "storage/SharedObjectMaintenance.h"
#include "storage/SharedObjectOrigin.h"
#include "storage/SharedObjectPaths.h"
#include "storage/SharedObjectRemote.h"
#include "storage/SkellanFileString.h"

#include <vector>

namespace storage {

namespace {

bool isHttps(std::string_view url)
{
    return url.size() >= 6 && equalsIgnoringAsciiCase(url.substr(0, 6), "https:");
}

constexpr char kStoreAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

} // namespace

SharedObjectList::SharedObjectList(SharedObjectFileSystem& files, std::string vendorDomain)
    : files_(files), vendorDomain_(std::move(vendorDomain))
{
}

SharedObjectList::~SharedObjectList()
{
    for (SharedObjectCore* object = first_; object;) {
        SharedObjectCore* next = object->next;
        object->list = nullptr;
        object->next = nullptr;
        object = next;
    }
}

std::string SharedObjectList::root(RootKind kind)
{
    std::string& cached = kind == RootKind::legacy ? legacyRoot_ : storeRoot_;
    if (!cached.empty())
        return cached;
    std::string documents;
    if (!files_.documentsDirectory(documents) || documents.empty())
        return std::string();
    if (kind == RootKind::legacy) {
        cached = documents;
        return cached;
    }
    std::string store = documents + "/#SharedObjects";
    if (!files_.createDirectories(store))
        return std::string();
    std::vector<SharedObjectFileSystem::Entry> entries;
    files_.listDirectory(store, entries);
    for (const SharedObjectFileSystem::Entry& entry : entries) {
        if (entry.isDirectory && SkellanFileString(entry.name).utf16().size() == 8) {
            cached = store + "/" + entry.name;
            return cached;
        }
    }
    uint8_t random[8];
    if (!files_.randomBytes(random, sizeof random))
        return std::string();
    std::string name;
    for (uint8_t byte : random)
        name += kStoreAlphabet[byte & 31];
    std::string folder = store + "/" + name;
    if (!files_.createDirectories(folder))
        return std::string();
    cached = folder;
    return cached;
}

std::string SharedObjectList::sandboxRoot(const SharedObjectSandbox& sandbox)
{
    std::string support;
    if (sandbox.applicationId.empty() || !files_.applicationSupportDirectory(support) || support.empty())
        return std::string();
    std::string folder = sandbox.applicationId;
    if (!sandbox.publisherId.empty())
        folder += "." + sandbox.publisherId;
    return support + "/" + folder + "/Local Store";
}

bool SharedObjectList::permitsLocal(const SharedObjectOrigin& origin, bool secure) const
{
    if (!origin.trusted && !origin.networkingAllowed)
        return false;
    if (!origin.thirdPartyStorageAllowed)
        return false;
    return !secure || isHttps(origin.url);
}

SharedObjectCore* SharedObjectList::find(std::string_view key, bool secure) const
{
    for (SharedObjectCore* object = first_; object; object = object->next) {
        if (!(object->flags & SharedObjectCore::kLocalObject) || !equalsIgnoringAsciiCase(object->registryKey, key))
            continue;
        if (bool(object->flags & SharedObjectCore::kSecure) == secure)
            return object;
    }
    return nullptr;
}

namespace {

// A local object's request: its name and optional local path under the caller's origin.
SharedObjectRequest localRequest(const SharedObjectOrigin& origin, std::string_view name,
                                 const std::optional<std::string>& localPath, bool secure)
{
    SharedObjectRequest request;
    request.origin = &origin;
    request.name = name;
    request.hasLocalPath = localPath.has_value();
    if (localPath)
        request.localPath = *localPath;
    request.secure = secure;
    return request;
}

} // namespace

SharedObjectCore* SharedObjectList::findLocal(const SharedObjectOrigin& origin, std::string_view name,
                                              const std::optional<std::string>& localPath, bool secure)
{
    if (!permitsLocal(origin, secure))
        return nullptr;
    SharedObjectRequest request = localRequest(origin, name, localPath, secure);
    SharedObjectPaths paths;
    if (!buildSharedObjectPaths(request, *this, paths))
        return nullptr;
    return find(paths.registryKey, secure);
}

void SharedObjectList::reportFailure()
{
    if (reportCreateFailure)
        reportCreateFailure(kFailedCode, kErrorLevel, kFailedDescription);
}

void SharedObjectList::registerObject(SharedObjectCore& object, SharedObjectPaths& paths, std::string_view name,
                                      const SharedObjectOrigin& origin)
{
    if (object.list)
        object.list->unregister(object);
    object.registryKey = std::move(paths.registryKey);
    object.name = name.starts_with('/') ? name.substr(1) : name;
    object.longRelativePath = std::move(paths.longRelativePath);
    object.legacyFilePath = std::move(paths.legacyFilePath);
    object.filePath = std::move(paths.filePath);
    object.readPath = std::move(paths.readPath);
    object.legacyDomainDir = std::move(paths.legacyDomainDir);
    object.domainDir = std::move(paths.domainDir);
    object.contextUrl = origin.url;
    object.trustedContext = origin.trusted;
    object.creationIndex = creationCounter_++;
    object.lastSendTime = clock ? clock() : 0;
    object.sendInterval = frameInterval;
    object.list = this;
    object.next = first_;
    first_ = &object;
    object.clearData();
}

bool SharedObjectList::createLocal(SharedObjectCore& object, const SharedObjectOrigin& origin, std::string_view name,
                                   const std::optional<std::string>& localPath, bool secure)
{
    SharedObjectRequest request = localRequest(origin, name, localPath, secure);
    request.persistent = true;
    SharedObjectPaths paths;
    if (!permitsLocal(origin, secure) || !buildSharedObjectPaths(request, *this, paths)) {
        reportFailure();
        return false;
    }
    std::string oldFilePath = std::move(paths.oldFilePath);
    object.flags = SharedObjectCore::kLocalCopy | SharedObjectCore::kLocalObject | (secure ? SharedObjectCore::kSecure : 0);
    registerObject(object, paths, name, origin);
    readSharedObjectFile(*this, object, oldFilePath);
    return true;
}

bool SharedObjectList::permitsRemote(const SharedObjectOrigin& origin, const Persistence& persistence, bool secure) const
{
    if (!origin.networkingAllowed || (persistence.localPath && !origin.thirdPartyStorageAllowed))
        return false;
    return !secure || isHttps(origin.url);
}

SharedObjectCore* SharedObjectList::findRemote(std::string_view key, std::string_view reducedUri, bool persistent,
                                               bool secure) const
{
    for (SharedObjectCore* object = first_; object; object = object->next) {
        if ((object->flags & SharedObjectCore::kLocalObject) || !equalsIgnoringAsciiCase(object->registryKey, key)
            || !equalsIgnoringAsciiCase(object->remoteUri, reducedUri))
            continue;
        if (bool(object->flags & SharedObjectCore::kServerPersistent) != persistent)
            continue;
        if (bool(object->flags & SharedObjectCore::kSecure) == secure)
            return object;
    }
    return nullptr;
}

SharedObjectCore* SharedObjectList::findRemote(const SharedObjectOrigin& origin, std::string_view name,
                                               std::string_view remoteUri, const Persistence& persistence, bool secure)
{
    if (!permitsRemote(origin, persistence, secure))
        return nullptr;
    std::string uri = reduceRemoteSharedObjectUri(remoteUri);
    SharedObjectRequest request;
    request.origin = &origin;
    request.name = name;
    request.remoteUri = uri;
    request.secure = secure;
    SharedObjectPaths paths;
    if (!buildSharedObjectPaths(request, *this, paths))
        return nullptr;
    bool persistent = persistence.localPath || persistence.persistent;
    SharedObjectCore* found = findRemote(paths.registryKey, uri, persistent, secure);
    if (found && bool(found->flags & SharedObjectCore::kLocalCopy) != persistence.localPath.has_value())
        found->onStatus("SharedObject.BadPersistence", kErrorLevel, nullptr);
    return found;
}

bool SharedObjectList::createRemote(SharedObjectCore& object, const SharedObjectOrigin& origin, std::string_view name,
                                    std::string_view remoteUri, const Persistence& persistence, bool secure)
{
    std::string uri = reduceRemoteSharedObjectUri(remoteUri);
    SharedObjectRequest request;
    request.origin = &origin;
    request.name = name;
    request.remoteUri = uri;
    request.secure = secure;
    request.persistent = persistence.localPath.has_value();
    if (persistence.localPath) {
        request.localPath = *persistence.localPath;
        request.hasLocalPath = true;
    }
    SharedObjectPaths paths;
    if (name.empty() || uri.empty() || !permitsRemote(origin, persistence, secure)
        || !buildSharedObjectPaths(request, *this, paths)) {
        reportFailure();
        return false;
    }
    std::string oldFilePath = std::move(paths.oldFilePath);
    uint16_t flags = 0;
    if (persistence.localPath)
        flags = SharedObjectCore::kLocalCopy | SharedObjectCore::kServerPersistent | (secure ? SharedObjectCore::kSecure : 0);
    else if (persistence.persistent)
        flags = SharedObjectCore::kServerPersistent;
    object.flags = flags;
    object.remoteUri = uri;
    registerObject(object, paths, name, origin);
    if (flags & SharedObjectCore::kLocalCopy)
        readSharedObjectFile(*this, object, oldFilePath);
    return true;
}

bool SharedObjectList::flush(SharedObjectCore& object, bool forced, int64_t minimumSize)
{
    if (!(object.flags & SharedObjectCore::kLocalCopy))
        return false;
    bool empty = false;
    bool failed = false;
    std::vector<uint8_t> image = writeSharedObjectImage(object, empty, failed);
    // A value that could not be written fails the flush: the file keeps the last complete data.
    if (failed)
        return false;
    if (object.keepsSavedImage() && (!object.hasSavedImage || image != object.savedImage)) {
        object.savedImage = image;
        object.hasSavedImage = true;
        object.dirty = true;
    }
    if (!object.dirty && minimumSize <= 0)
        return true;
    int64_t limit = forced ? kNoLimit : storageLimit;
    if (!object.dirty && (limit == kNoLimit || minimumSize < limit))
        return true;
    if (object.filePath.empty())
        return false;
    if (limit != kNoLimit) {
        int64_t used = sharedObjectTreeSize(*this, object.domainDir, object.readPath.empty() ? nullptr : &object.readPath, true);
        int64_t required = std::max<int64_t>(int64_t(image.size()), minimumSize);
        if (required > (limit == -1 ? 0 : limit) - used)
            return false;
    }
    if (!writeSharedObjectFile(files_, object, image, empty))
        return false;
    object.dirty = false;
    return true;
}

int32_t SharedObjectList::size(SharedObjectCore& object)
{
    bool empty = false;
    bool failed = false;
    std::vector<uint8_t> image = writeSharedObjectImage(object, empty, failed);
    return empty ? 0 : int32_t(image.size());
}

void SharedObjectList::clear(SharedObjectCore& object)
{
    if (!(object.flags & SharedObjectCore::kLocalObject))
        close(object);
    object.clearData();
    object.version = 0;
    object.dirty = true;
    flush(object, true, 0);
}

void SharedObjectList::close(SharedObjectCore& object)
{
    if (object.inCallback)
        object.closePending = true;
    else
        releaseSharedObject(*this, object);
}

void SharedObjectList::detach(SharedObjectCore& object)
{
    if (object.list != this)
        return;
    releaseSharedObject(*this, object);
    unregister(object);
}

void SharedObjectList::flushAll()
{
    for (SharedObjectCore* object = first_; object; object = object->next) {
        if (object->flags & SharedObjectCore::kLocalCopy)
            flush(*object, false, 0);
    }
}

void SharedObjectList::unregister(SharedObjectCore& object)
{
    for (SharedObjectCore** link = &first_; *link; link = &(*link)->next) {
        if (*link == &object) {
            *link = object.next;
            break;
        }
    }
    object.next = nullptr;
    object.list = nullptr;
}

int32_t SharedObjectList::domainUsage(const SharedObjectOrigin* caller, std::string_view url, bool deleteFirst)
{
    if (url == "file:///" || (caller && caller->sandbox != SharedObjectOrigin::Sandbox::remote)) {
        int64_t total = int64_t(domainUsage(nullptr, "file:///local", deleteFirst))
                        + domainUsage(nullptr, "file:///localWithNet", deleteFirst);
        return total > 2147483647 ? 2147483647 : int32_t(total);
    }
    SharedObjectRequest request;
    request.overrideUrl = url;
    request.name = "dummy";
    request.persistent = true;
    SharedObjectPaths paths;
    if (!buildSharedObjectPaths(request, *this, paths))
        return 0;
    if (deleteFirst) {
        deleteSharedObjectTree(*this, paths.legacyDomainDir, true);
        deleteSharedObjectTree(*this, paths.domainDir, true);
        // Live objects of the domain write their data again at their next flush.
        for (SharedObjectCore* object = first_; object; object = object->next) {
            if (equalsIgnoringAsciiCase(object->domainDir, paths.domainDir))
                object->dirty = true;
        }
    }
    return sharedObjectTreeSize(*this, paths.domainDir, nullptr, true);
}

std::optional<int32_t> SharedObjectList::trustedDomainUsage(const SharedObjectOrigin* caller, std::string_view url, bool deleteFirst)
{
    if (!caller || !caller->trusted)
        return std::nullopt;
    std::string text(url);
    if (text.starts_with("http://a."))
        text.erase(7, 2);
    return domainUsage(caller, text, deleteFirst);
}

std::optional<int32_t> SharedObjectList::deleteAll(const SharedObjectOrigin* caller, std::string_view url)
{
    return trustedDomainUsage(caller, url, true);
}

std::optional<int32_t> SharedObjectList::diskUsage(const SharedObjectOrigin* caller, std::string_view url)
{
    return trustedDomainUsage(caller, url, false);
}

} // namespace storage
