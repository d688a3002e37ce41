#include "storage/SharedObjectRemote.h"

#include "storage/AsciiCase.h"
#include "storage/BigEndian.h"
#include "storage/SharedObjectConnection.h"
#include "storage/SharedObjectCore.h"
#include "storage/SharedObjectList.h"
#include "storage/SharedObjectPaths.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace storage {

namespace {

constexpr double kNeverSend = std::numeric_limits<double>::infinity();

// The path of an absolute URL ("/" when it has none); the whole text when it is not absolute.
std::string_view pathOf(std::string_view url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return url;
    size_t slash = url.find('/', scheme + 3);
    return slash == std::string_view::npos ? std::string_view("/") : url.substr(slash);
}

} // namespace

std::vector<uint8_t> beginSharedObjectMessage(const SharedObjectCore& object, std::string_view nameSuffix)
{
    std::vector<uint8_t> message;
    if (object.objectEncoding() > 2)
        message.push_back(0);
    size_t nameLength = std::min<size_t>(object.name.size() + nameSuffix.size(), 0xFFFF);
    putU16(message, uint32_t(nameLength));
    std::string name = object.name + std::string(nameSuffix);
    message.insert(message.end(), name.begin(), name.begin() + std::ptrdiff_t(nameLength));
    putU32(message, object.version);
    putU32(message, object.flags);
    putU32(message, object.secondFlags);
    return message;
}

void appendSharedObjectEvent(std::vector<uint8_t>& message, uint8_t type, const uint8_t* data, size_t count)
{
    message.push_back(type);
    putU32(message, uint32_t(count));
    if (count)
        message.insert(message.end(), data, data + count);
}

void sendSharedObjectMessage(SharedObjectCore& object, std::vector<uint8_t> message)
{
    if (!object.connection)
        return;
    int type = object.objectEncoding() > 2 ? SharedObjectConnection::kAmf3Message : SharedObjectConnection::kAmf0Message;
    object.connection->sendSharedObjectMessage(type, std::move(message));
}

bool connectSharedObject(SharedObjectList& list, SharedObjectCore& object, SharedObjectConnection& connection,
                         const std::optional<std::string>& parameter)
{
    releaseSharedObject(list, object);
    if (object.flags & SharedObjectCore::kLocalObject)
        return false;
    std::string own = reduceRemoteSharedObjectUri(object.remoteUri);
    std::string theirs = reduceRemoteSharedObjectUri(connection.uri());
    if (!own.empty() && !equalsIgnoringAsciiCase(pathOf(own), pathOf(theirs))) {
        object.onStatus("SharedObject.UriMismatch", "error", nullptr);
        return false;
    }
    object.connection = &connection;
    connection.attach(object);
    std::vector<uint8_t> message = beginSharedObjectMessage(object, parameter ? "?" + *parameter : std::string());
    appendSharedObjectEvent(message, kUseEvent, nullptr, 0);
    sendSharedObjectMessage(object, std::move(message));
    object.awaitingAcknowledgement = true;
    object.initialSyncPending = true;
    return true;
}

void sendSharedObjectHandlerCall(SharedObjectCore& object, const std::vector<uint8_t>& values)
{
    if (!object.connection || object.closePending)
        return;
    std::vector<uint8_t> message = beginSharedObjectMessage(object);
    appendSharedObjectEvent(message, kSendMessageEvent, values.data(), values.size());
    sendSharedObjectMessage(object, std::move(message));
}

void sendSharedObjectChanges(SharedObjectList& list, SharedObjectCore& object, bool forced)
{
    if (!object.changesToSend || !object.connection || object.awaitingAcknowledgement)
        return;
    if (!forced) {
        double now = list.clock ? list.clock() : 0;
        if (object.sendInterval == kNeverSend || object.lastSendTime + object.sendInterval > now)
            return;
        object.lastSendTime = now;
    }
    std::vector<uint8_t> message = beginSharedObjectMessage(object);
    bool wrote = object.writeChangeEvents(message, object.objectEncoding() > 2);
    object.changesToSend = false;
    if (wrote) {
        sendSharedObjectMessage(object, std::move(message));
        object.awaitingAcknowledgement = true;
    }
}

void setSharedObjectFps(SharedObjectList& list, SharedObjectCore& object, double fps)
{
    if (fps < 0)
        object.sendInterval = list.frameInterval;
    else if (fps > 0)
        object.sendInterval = 1000 / fps;
    else
        object.sendInterval = kNeverSend;
    sendSharedObjectChanges(list, object, true);
}

void releaseSharedObject(SharedObjectList& list, SharedObjectCore& object)
{
    if (object.flags & SharedObjectCore::kLocalCopy)
        list.flush(object, false, 0);
    if (object.flags & SharedObjectCore::kLocalObject)
        return;
    sendSharedObjectChanges(list, object, true);
    if (!object.connection)
        return;
    std::vector<uint8_t> message = beginSharedObjectMessage(object);
    appendSharedObjectEvent(message, kReleaseEvent, nullptr, 0);
    sendSharedObjectMessage(object, std::move(message));
    disconnectSharedObject(object);
}

void disconnectSharedObject(SharedObjectCore& object)
{
    if (SharedObjectConnection* connection = object.connection) {
        object.connection = nullptr;
        connection->detach(object);
    }
    object.markSentChangesUnsent();
    object.changesToSend = true;
    object.awaitingAcknowledgement = false;
}

void handleIncomingSharedObjectMessage(SharedObjectList& list, SharedObjectConnection& connection,
                                       const SharedObjectOrigin& connectionOrigin, int type, const uint8_t* bytes,
                                       size_t count)
{
    if (!bytes || count == 0)
        return;
    size_t at = 0;
    if (type == SharedObjectConnection::kAmf3Message || type == 15) {
        if (bytes[0] != 0 || connection.objectEncoding() < 3)
            return;
        at = 1;
    } else if (type != SharedObjectConnection::kAmf0Message) {
        return;
    }
    if (count - at < 2)
        return;
    size_t nameLength = size_t(bytes[at]) << 8 | bytes[at + 1];
    at += 2;
    if (count - at < nameLength + 12)
        return;
    std::string name(reinterpret_cast<const char*>(bytes + at), nameLength);
    at += nameLength;
    uint32_t version = getU32(bytes + at);
    uint32_t flags = getU32(bytes + at + 4);
    uint32_t secondFlags = getU32(bytes + at + 8);
    at += 12;

    std::string uri = reduceRemoteSharedObjectUri(connection.uri());
    SharedObjectRequest request;
    request.origin = &connectionOrigin;
    request.remoteUri = uri;
    request.name = name;
    SharedObjectPaths paths;
    if (!buildSharedObjectPaths(request, list, paths))
        return;
    SharedObjectCore* object = list.findRemote(paths.registryKey, uri, flags & SharedObjectCore::kServerPersistent,
                                               flags & SharedObjectCore::kSecure);
    if (!object || object->connection != &connection)
        return;
    object->version = version;
    object->secondFlags = secondFlags;
    object->handleEvents(bytes + at, count - at);
}

void serviceSharedObjects(SharedObjectList& list)
{
    for (SharedObjectCore* object = list.first(); object; object = object->next) {
        if (object->closePending && !object->inCallback) {
            object->closePending = false;
            releaseSharedObject(list, *object);
            continue;
        }
        sendSharedObjectChanges(list, *object, false);
    }
}

} // namespace storage
