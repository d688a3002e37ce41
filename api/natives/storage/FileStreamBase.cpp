#include "api/natives/storage/FileStreamBase.h"

#include "api/natives/storage/FileStreamObject.h"

#include "player/core/CorePlayer.h"

#include "gc/GCRoot.h"
#include "vm/types/Toplevel.h"

namespace api {

FileStreamBase::FileStreamBase(FileStreamObject& owner, player::CorePlayer& player, uint32_t mode)
    : NetworkASync(player.asyncManager(), &player), mode_(mode), owner_(&owner)
{
}

FileStreamBase::~FileStreamBase()
{
    detach();
}

vm::Toplevel* FileStreamBase::toplevel() const
{
    return owner_ ? owner_->toplevel() : nullptr;
}

void FileStreamBase::detach()
{
    holdOwner(false);
    if (FileStreamObject* owner = owner_) {
        owner_ = nullptr;
        owner->streamDetached(this);
    }
}

void FileStreamBase::shutDown()
{
    detach();
    closeStream();
    if (!targetClosed_) {
        targetClosed_ = true;
        close();
    }
}

void FileStreamBase::holdOwner(bool hold)
{
    FileStreamObject* wanted = hold ? owner_ : nullptr;
    if (wanted == keptOwner_)
        return;
    if (FileStreamObject* released = keptOwner_) {
        keptOwner_ = nullptr;
        keepAlive_.reset();
        released->decrementRef();
    }
    if (wanted) {
        wanted->incrementRef();
        keptOwner_ = wanted;
        keepAlive_ = std::make_unique<gc::GCRoot>(wanted->collector(), &keptOwner_, sizeof keptOwner_);
    }
}

void FileStreamBase::raise(int32_t classId, int32_t errorId) const
{
    toplevel()->throwError(classId, errorId);
}

} // namespace api
