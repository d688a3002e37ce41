#include "storage/SharedObjectCore.h"

#include "storage/SharedObjectConnection.h"
#include "storage/SharedObjectList.h"

namespace storage {

SharedObjectCore::~SharedObjectCore()
{
    // The connection must not reach a record that is gone.
    if (connection)
        connection->detach(*this);
    if (list)
        list->unregister(*this);
}

void SharedObjectCore::onStatus(const char*, const char*, const char*) {}

bool SharedObjectCore::writeChangeEvents(std::vector<uint8_t>&, bool)
{
    return false;
}

void SharedObjectCore::handleEvents(const uint8_t*, size_t) {}

void markSharedObjectModified(SharedObjectCore& object)
{
    if (object.flags & SharedObjectCore::kLocalCopy)
        object.dirty = true;
    if (!(object.flags & SharedObjectCore::kLocalObject))
        object.changesToSend = true;
}

} // namespace storage
