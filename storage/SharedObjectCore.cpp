#include "storage/SharedObjectCore.h"

#include "storage/SharedObjectList.h"

namespace storage {

SharedObjectCore::~SharedObjectCore()
{
    if (list)
        list->unregister(*this);
}

void SharedObjectCore::onStatus(const char*, const char*, const char*) {}

} // namespace storage
