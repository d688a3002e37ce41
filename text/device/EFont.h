#pragma once

#include "player/SkellanString.h"

#include <cstdint>

namespace text {

class ECharFormat;

// The font of a character format: its name, kept apart for content of version 5 or earlier
// (bytes of the movie's encoding) and for later content (UTF-8). Subclasses hold what the
// platform resolves the name to.
class EFont
{
public:
    static constexpr int32_t kMaxNameLength = 127;

    explicit EFont(ECharFormat* owner) : owner_(owner) {}
    EFont(const EFont&) = delete;
    EFont& operator=(const EFont&) = delete;

    // Destroys the font.
    virtual void release() = 0;
    virtual ~EFont() = default;
    // Empties both names and stores the name in the slot of the version: at most 127 bytes, cut on
    // a UTF-8 character boundary for later content.
    virtual void setName(const char* name, int32_t contentVersion) = 0;
    virtual void copyFrom(const EFont& other) = 0;
    // Drops what the platform resolved.
    virtual void invalidate() = 0;

    void copyNames(const EFont& other);
    // Both names equal as counted strings.
    bool equals(const EFont& other) const;

    ECharFormat* owner() const { return owner_; }
    const player::SkellanString& oldContentName() const { return oldContentName_; }
    const player::SkellanString& name() const { return name_; }
    // The name that content of this version uses.
    const player::SkellanString& nameFor(int32_t contentVersion) const
    {
        return contentVersion >= 6 ? name_ : oldContentName_;
    }

private:
    ECharFormat* owner_;
    player::SkellanString oldContentName_;
    player::SkellanString name_;
};

} // namespace text
