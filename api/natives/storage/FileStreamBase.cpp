#include "api/natives/storage/FileStreamBase.h"

#include "api/natives/storage/FileStreamObject.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/types/Toplevel.h"

namespace api {

FileStreamBase::FileStreamBase(FileStreamObject& owner, player::CorePlayer& player, uint32_t mode)
    : NetworkASync(player.asyncManager(), &player), mode_(mode), owner_(&owner)
{
    setMovie(static_cast<player::PlayerToplevel*>(owner.toplevel())->playerCore()->runningMovie());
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

void FileStreamBase::cancel(int, int)
{
    shutDown();
}

void FileStreamBase::holdOwner(bool hold)
{
    keptOwner_.hold(hold ? owner_ : nullptr);
}

void FileStreamBase::raise(int32_t classId, int32_t errorId) const
{
    toplevel()->throwError(classId, errorId);
}

} // namespace api
