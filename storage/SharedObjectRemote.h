#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

class SharedObjectConnection;
class SharedObjectCore;
class SharedObjectList;
struct SharedObjectOrigin;

// Event types of shared-object messages.
enum SharedObjectEvent : uint8_t {
    kUseEvent = 1,
    kReleaseEvent = 2,
    kRequestChangeEvent = 3,
    kChangeEvent = 4,
    kSuccessEvent = 5,
    kSendMessageEvent = 6,
    kStatusEvent = 7,
    kClearEvent = 8,
    kRemoveEvent = 9,
    kRequestRemoveEvent = 10,
    kUseSuccessEvent = 11,
};

// The header of a message to the server: [0 for AMF3], name (and "?parameter" at connect),
// version, flags and second flags word.
std::vector<uint8_t> beginSharedObjectMessage(const SharedObjectCore& object, std::string_view nameSuffix = {});
void appendSharedObjectEvent(std::vector<uint8_t>& message, uint8_t type, const uint8_t* data, size_t count);
// Queues a message on the object's connection.
void sendSharedObjectMessage(SharedObjectCore& object, std::vector<uint8_t> message);

// Releases the object first; false for local objects and when the URIs differ (then the object
// gets "SharedObject.UriMismatch").
bool connectSharedObject(SharedObjectList& list, SharedObjectCore& object, SharedObjectConnection& connection,
                         const std::optional<std::string>& parameter);
// A handler call to the other clients: the handler name and its arguments, already written as
// values of the object's encoding. Only while connected and no close is pending.
void sendSharedObjectHandlerCall(SharedObjectCore& object, const std::vector<uint8_t>& values);
// Sends the properties changed since the last send, paced by the send interval unless forced.
void sendSharedObjectChanges(SharedObjectList& list, SharedObjectCore& object, bool forced);
// Negative: the frame interval; 0: no automatic sends; then pending changes go out at once.
void setSharedObjectFps(SharedObjectList& list, SharedObjectCore& object, double fps);
// Writes a local copy, sends what is pending and leaves the server.
void releaseSharedObject(SharedObjectList& list, SharedObjectCore& object);
// The connection is gone; unconfirmed changes are sent again after the next connect.
void disconnectSharedObject(SharedObjectCore& object);
// A shared-object message (type 19, or 16 and 15 on AMF3 connections) for the object it names.
void handleIncomingSharedObjectMessage(SharedObjectList& list, SharedObjectConnection& connection,
                                       const SharedObjectOrigin& connectionOrigin, int type, const uint8_t* bytes,
                                       size_t count);
// The player's network service: paced sends and deferred closes.
void serviceSharedObjects(SharedObjectList& list);

} // namespace storage
