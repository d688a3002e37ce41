#include "render/soft/bitmapdata/BitmapDataRef.h"

#include "render/soft/bitmapdata/PlayerBitmapData.h"

#include <algorithm>

namespace render {

BitmapDataRef::BitmapDataRef(PlayerBitmapData* bitmap, display::SObject* user, display::SCharacter* character)
    : bitmap(bitmap), user(user), character(character)
{
    // The reference always holds one count, with or without a user, so that the destructor's release balances.
    if (bitmap)
        bitmap->addUser(user, this);
}

BitmapDataRef::~BitmapDataRef()
{
    if (bitmap)
        bitmap->removeUser(user, this);
}

void BitmapDataRef::setUser(display::SObject* newUser)
{
    display::SObject* old = user;
    user = newUser;
    if (!bitmap)
        return;
    bitmap->addUser(newUser, this);
    bitmap->removeUser(old, this);
}

void BitmapDataRef::addDirty(const display::SRECT& changed)
{
    if (changed.isEmpty())
        return;
    display::SRECT widened{changed.xmin - 1, changed.xmax + 1, changed.ymin - 1, changed.ymax + 1};
    if (dirty.isEmpty()) {
        dirty = widened;
        return;
    }
    dirty.xmin = std::min(dirty.xmin, widened.xmin);
    dirty.xmax = std::max(dirty.xmax, widened.xmax);
    dirty.ymin = std::min(dirty.ymin, widened.ymin);
    dirty.ymax = std::max(dirty.ymax, widened.ymax);
}

} // namespace render
