#include "text/device/EFont.h"

#include "text/device/CountedText.h"

namespace text {

void EFont::setName(const char* name, int32_t contentVersion)
{
    oldContentName_.clear();
    name_.clear();
    player::SkellanString& slot = contentVersion <= 5 ? oldContentName_ : name_;
    slot.assignCString(name ? name : "");
    if (contentVersion <= 5) {
        if (slot.length() > kMaxNameLength)
            slot.truncate(kMaxNameLength);
        return;
    }
    truncateUtf8(slot, kMaxNameLength);
}

void EFont::copyNames(const EFont& other)
{
    oldContentName_.assignString(other.oldContentName_);
    name_.assignString(other.name_);
}

bool EFont::equals(const EFont& other) const
{
    return countedEquals(oldContentName_, other.oldContentName_) && countedEquals(name_, other.name_);
}

} // namespace text
